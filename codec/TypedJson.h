#pragma once

#include <string>
#include <string_view>

#include "platform/SupportDefs.h"

namespace sorv::codec {

/// Appends a value as JSON by its type: an integer type of exactly its width as a JSON number
/// (64-bit values exact), BOOL 0 and 1 as false and true, TIME of four bytes as ISO 8601 local
/// time with its offset, a string type's text without its closing NUL when that is its only
/// NUL, any other type's bytes as a string when they are UTF-8 without NUL; null for bytes that
/// fit none of these. Strings are written as appendJsonString writes them. May throw
/// std::bad_alloc.
void appendJsonValue(std::string* out, type_code type, std::string_view bytes);

}  // namespace sorv::codec
