#pragma once

#include <string>
#include <string_view>

// Byte encodings that values and names are read and written in: hexadecimal and base64. The
// append functions may throw std::bad_alloc.
namespace sorv::codec {

/// The value of a hexadecimal digit of either case, or -1 for any other character.
int hexDigitValue(char c);

/// Appends the backslash escape of a quote, a backslash, a newline, a tab or a carriage return,
/// which quoted texts and JSON write alike; false for any other byte, which is left to the
/// caller.
bool appendCommonEscape(std::string* out, char c);

/// Appends a backslash and the byte as three octal digits.
void appendOctalEscape(std::string* out, unsigned char c);

/// Appends the bytes as lower-case hexadecimal digits, two for each byte.
void appendHex(std::string* out, std::string_view bytes);

/// Appends the bytes in base64 with padding (RFC 4648).
void appendBase64(std::string* out, std::string_view bytes);

/// Decodes an even number of hexadecimal digits of either case; false for anything else.
bool decodeHex(std::string_view digits, std::string* bytes);

/// Decodes base64 whose length is a multiple of four, padding included; false for anything
/// else.
bool decodeBase64(std::string_view text, std::string* bytes);

}  // namespace sorv::codec
