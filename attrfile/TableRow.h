#pragma once

#include <cstddef>
#include <cstdint>

// The rows of the attribute table, formatted by hand: a table may have hundreds of thousands of
// rows, and the formats' own work would be most of the time spent on each.
namespace table {

/// Longest text of sizeText with its terminating NUL.
constexpr int kSizeTextSize = 24;

/// The size as the format "% 9ld" gives it before its padding: a blank or a minus sign, then
/// the digits.
void sizeText(int64_t size, char* text);

/// The rows of one table, written to standard output in few large pieces: when the room for
/// them is full, at flush and at the end.
class Rows {
 public:
  Rows() = default;
  ~Rows() { flush(); }
  Rows(const Rows&) = delete;
  Rows& operator=(const Rows&) = delete;

  /// Adds one row: the type name right-aligned in 10 bytes and cut to them, two blanks, the size
  /// text right-aligned in 9, three blanks, the name right-aligned in 31 bytes and cut to them,
  /// two blanks, the origin word right-aligned in 9, and the newline.
  void add(const char* type, const char* size, const char* name, const char* origin);

  /// Writes the rows added so far.
  void flush();

 private:
  static constexpr size_t kLongestRow = 10 + 2 + kSizeTextSize + 3 + 31 + 2 + 64 + 1;
  char fBuffer[2048];
  size_t fUsed = 0;
};

}  // namespace table
