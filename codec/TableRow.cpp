#include "codec/TableRow.h"

#include <cstring>

namespace sorv::codec {
namespace {

// Writes the text right-aligned in the width of blanks that out holds, cut to at most cut
// bytes; gives the end of what it wrote.
char* column(char* out, const char* text, size_t width, size_t cut) {
  size_t length = strnlen(text, cut);
  if (length < width) {
    out += width - length;
  }
  memcpy(out, text, length);
  return out + length;
}

}  // namespace

void sizeText(int64_t size, char* text) {
  char digits[kSizeTextSize];
  char* end = digits + sizeof digits;
  char* at = end;
  // Digits from the lowest up, on the magnitude so that the least number has one too.
  uint64_t magnitude = size < 0 ? 0 - uint64_t(size) : uint64_t(size);
  do {
    *--at = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  *--at = size < 0 ? '-' : ' ';
  memcpy(text, at, size_t(end - at));
  text[end - at] = '\0';
}

size_t formatRow(char* row, const char* type, const char* size, const char* name,
                 const char* origin) {
  // The row starts as blanks and each text is copied to its place.
  memset(row, ' ', kLongestRow);
  char* out = column(row, type, 10, 10) + 2;
  out = column(out, size, 9, kSizeTextSize) + 3;
  out = column(out, name, 31, 31) + 2;
  out = column(out, origin, 9, 63);
  *out++ = '\n';
  return size_t(out - row);
}

}  // namespace sorv::codec
