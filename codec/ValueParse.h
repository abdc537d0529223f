#pragma once

#include <string>
#include <string_view>

#include "platform/SupportDefs.h"

// How a value given as text is read by its type. The functions may throw std::bad_alloc.
namespace sorv::codec {

/// Reads the value by its type into the bytes to store, in the machine's byte order for
/// numbers; false with the reason in problem when the text does not parse or does not fit.
bool parseValue(type_code type, std::string_view text, std::string* bytes, std::string* problem);

}  // namespace sorv::codec
