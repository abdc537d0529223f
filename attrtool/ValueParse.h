#pragma once

#include <string>
#include <string_view>

#include "platform/SupportDefs.h"

// How `set` reads its TYPE and VALUE operands. The functions may throw std::bad_alloc.
namespace attrtool {

/// Reads a type code: "0x" and 1 to 8 hexadecimal digits, or else exactly four characters.
bool parseTypeCode(std::string_view text, type_code* type);

/// The type code as four characters when they are printable ASCII, else "0x" and 8 hex digits.
std::string typeCodeText(type_code type);

/// Reads the value by its type into the bytes to store, in the machine's byte order for
/// numbers; false with the reason in problem when the text does not parse or does not fit.
bool parseValue(type_code type, std::string_view text, std::string* bytes, std::string* problem);

}  // namespace attrtool
