#pragma once

#include <string>
#include <string_view>

namespace sorv::codec {

/// Appends the bytes as a JSON string. Valid UTF-8 passes as it is, with the quote, the
/// backslash and every control character (U+0000 to U+001F, U+007F) escaped. Each byte that is
/// not part of valid UTF-8 is written as the escaped lone surrogate U+DC80 + its value (U+DC80
/// to U+DCFF), which no valid UTF-8 text can give, so that such texts are told apart and the
/// bytes come back, as with Python's "surrogateescape" error handler. May throw std::bad_alloc.
void appendJsonString(std::string* out, std::string_view bytes);

}  // namespace sorv::codec
