#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/SupportDefs.h"

// How a value shows as text: the attribute record's rendering, and the forms of the command line
// built on it. The append functions may throw std::bad_alloc.
namespace sorv::codec {

/// Room for the record's rendering of a value with its terminating NUL.
constexpr size_t kValueTextSize = 256;

/// Writes the value as the attribute record renders it into a buffer of kValueTextSize bytes:
/// numbers read in the machine's byte order from the start of the value, as decimal; TIME as
/// local "YYYY/MM/DD, HH:MM:SS"; the string types' text up to the first NUL, at most 255 bytes;
/// "..." for any other type and for a number whose value is shorter than its type's width.
void renderValue(type_code type, const void* data, int64_t size, char* text);

/// Whether the bytes read as text: valid UTF-8 without NUL and without control characters but
/// tab, newline and carriage return; C1 controls (U+0080 to U+009F) count as control characters.
bool isPrintable(std::string_view bytes);

/// Appends the bytes in double quotes, with the quote and the backslash escaped, \n, \t and \r
/// for those three, and \ooo in octal for every other byte below 0x20 and for 0x7f.
void appendQuoted(std::string* out, std::string_view bytes);

/// Appends "0x" and the bytes in hexadecimal.
void appendHexValue(std::string* out, std::string_view bytes);

/// Appends the number of a value whose size is one of its number type's (isNumberSize) as text:
/// an integer in decimal (BOOL its byte), FLOT and DBLE as the shortest decimal text that reads
/// back to the same bits ("0.1", "1e+300"), "inf", "-inf" or "nan" (whatever the NaN's sign and
/// payload), and TIME, of 4 or 8 bytes, as local "YYYY/MM/DD, HH:MM:SS" for the years 0 to 9999,
/// and else, where no such date can be written, as its count of seconds, which set reads back.
void appendNumberText(std::string* out, type_code type, std::string_view bytes);

/// About how many bytes appendValueText writes for a value of the type and size, for a buffer
/// reserved ahead: a number's longest text, a string's size, and for other bytes their
/// hexadecimal form (a quoted text with many escapes may take more).
size_t valueTextSizeHint(type_code type, size_t size);

/// Appends the value as text: a number or a date of one of its type's sizes as
/// appendNumberText writes it; a string type's text up to its first NUL, quoted when it holds
/// control characters; any other value quoted when it is printable, else in hexadecimal.
void appendValueText(std::string* out, type_code type, std::string_view bytes);

}  // namespace sorv::codec
