#pragma once

#include <string>
#include <string_view>

#include "platform/SupportDefs.h"

namespace sorv::codec {

/// Appends a value as JSON by its type: an integer type of exactly its width as a JSON number
/// (64-bit values exact), FLOT and DBLE as JSON numbers (the shortest that reads back to the
/// same bits; NaN and the infinities as the strings "nan", "inf" and "-inf"), BOOL 0 and 1 as
/// false and true, TIME of 4 or 8 bytes as ISO 8601 local time with its offset for the years 0
/// to 9999, a string type's text without its closing NUL when that is its only
/// NUL, any other type's bytes as a string when they are UTF-8 without NUL; null for bytes that
/// fit none of these. Strings are written as appendJsonString writes them. May throw
/// std::bad_alloc.
void appendJsonValue(std::string* out, type_code type, std::string_view bytes);

}  // namespace sorv::codec
