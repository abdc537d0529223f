#pragma once

#include <string>
#include <string_view>

// Byte encodings that the command reads and writes: hexadecimal, base64 and UTF-8. The append
// functions may throw std::bad_alloc.
namespace attrtool {

/// The length of the valid UTF-8 sequence that starts the text (1 to 4), or 0 when it starts
/// with a byte that no valid sequence has there: overlong forms, surrogates and code points
/// past U+10FFFF are not valid.
size_t utf8SequenceLength(std::string_view text);

/// Whether every byte belongs to a valid UTF-8 sequence.
bool isUtf8(std::string_view text);

/// Appends the backslash escape of a quote, a backslash, a newline, a tab or a carriage return,
/// which quoted texts and JSON write alike; false for any other byte, which is left to the
/// caller.
bool appendCommonEscape(std::string* out, char c);

/// Appends the bytes as lower-case hexadecimal digits, two for each byte.
void appendHex(std::string* out, std::string_view bytes);

/// Appends the bytes in base64 with padding (RFC 4648).
void appendBase64(std::string* out, std::string_view bytes);

/// Decodes an even number of hexadecimal digits of either case; false for anything else.
bool decodeHex(std::string_view digits, std::string* bytes);

/// Decodes base64 whose length is a multiple of four, padding included; false for anything
/// else.
bool decodeBase64(std::string_view text, std::string* bytes);

}  // namespace attrtool
