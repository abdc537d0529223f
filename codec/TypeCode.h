#pragma once

#include <string>
#include <string_view>

#include "platform/SupportDefs.h"

// Type codes written as text, in schema files and on the command line.
namespace sorv::codec {

/// Reads a type code: exactly four printable ASCII characters, or "0x" and 1 to 8 hexadecimal
/// digits of either case.
bool parseTypeCode(std::string_view text, type_code* type);

/// The type code as four characters when they are printable ASCII, else "0x" and 8 hex digits.
/// May throw std::bad_alloc.
std::string typeCodeText(type_code type);

}  // namespace sorv::codec
