#pragma once

#include <cstddef>
#include <cstdint>

// The rows of the attribute table, formatted by hand: a table may have hundreds of thousands of
// rows, and the formats' own work would be most of the time spent on each.
namespace sorv::codec {

/// Longest text of sizeText with its terminating NUL.
constexpr int kSizeTextSize = 24;

/// Longest row with its newline: the origin word is cut to 63 bytes.
constexpr size_t kLongestRow = 10 + 2 + kSizeTextSize + 3 + 31 + 2 + 64 + 1;

/// The size as the format "% 9ld" gives it before its padding: a blank or a minus sign, then
/// the digits.
void sizeText(int64_t size, char* text);

/// Writes one row into a buffer of at least kLongestRow bytes and gives its length: the type
/// name right-aligned in 10 bytes and cut to them, two blanks, the size text right-aligned in 9,
/// three blanks, the name right-aligned in 31 bytes and cut to them, two blanks, the origin word
/// right-aligned in 9, and the newline.
size_t formatRow(char* row, const char* type, const char* size, const char* name,
                 const char* origin);

}  // namespace sorv::codec
