#pragma once

#include <string>
#include <string_view>

namespace sorv::codec {

/// Appends the bytes as a JSON string. Valid UTF-8 passes as it is, with the quote, the
/// backslash and every control character (U+0000 to U+001F, U+007F, U+0080 to U+009F and the
/// bidirectional controls) escaped. Each byte that is not part of valid UTF-8 is written as
/// U+FFFD, the replacement character, so that every JSON reader takes the string; the bytes
/// themselves come in a field of their own (appendJsonTextField). May throw std::bad_alloc.
void appendJsonString(std::string* out, std::string_view bytes);

/// Appends "KEY":STRING, the bytes as appendJsonString writes them, and where they are not
/// valid UTF-8 also ,"KEY_bytes":"BASE64" with the exact bytes, as a path or a name of a file
/// system may be any bytes. May throw std::bad_alloc.
///
///     {"path":"caf\ufffd.txt","path_bytes":"Y2Fm6S50eHQ="}  (U+FFFD written as it is)
void appendJsonTextField(std::string* out, std::string_view key, std::string_view bytes);

}  // namespace sorv::codec
