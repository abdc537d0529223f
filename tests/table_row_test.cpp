/*
 * Compares table rows built by the codec, byte for byte, with what printf prints for the same
 * fields. Each case goes both ways, with printf's output captured from stdout; a last row with a
 * textual size is compared with a literal.
 */
#include <gtest/gtest.h>

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <string>

#include "codec/TableRow.h"
#include "tests/Capture.h"

namespace {

namespace codec = sorv::codec;

TEST(TableRowTest, RowsAreWhatTheFourFormatsPrint) {
  const std::string exactName(31, 'n');
  struct Case {
    const char* type;
    int64_t size;
    const char* name;
    const char* origin;
  } cases[] = {
      {"Text", 0, "Title", "native"},
      {"0xffffffff", 123456789, exactName.c_str(), "foreign"},
      {"a type name longer than ten", 4294967296, "a name that is longer than thirty-one bytes",
       "BeOS"},
      {"", -1, "", "Tracker"},
      {"Raw", INT64_MAX, "x", "an origin word longer than nine"},
      {"Raw", INT64_MIN, "x", ""},
  };
  for (const Case& c : cases) {
    char size[codec::kSizeTextSize];
    codec::sizeText(c.size, size);
    char row[codec::kLongestRow];
    // formatRow's return value gives the row's length, so no closing NUL is relied on.
    std::string ours(row, codec::formatRow(row, c.type, size, c.name, c.origin));
    std::string theirs = captureStdout([&] {
      printf("%10.10s  ", c.type);
      // The space flag takes a column before a non-negative number: 123456789 fills ten, one more
      // than the width.
      printf("% 9" PRId64 "   ", c.size);
      printf("%31.31s  ", c.name);
      // Without a precision, a longer origin is printed whole.
      printf("%9s\n", c.origin);
    });
    EXPECT_EQ(ours, theirs) << c.size;
  }
  char row[codec::kLongestRow];
  EXPECT_EQ(std::string(row, codec::formatRow(row, "unknown", "unknown", "n", "BeOS")),
            "   unknown    unknown                                 n       BeOS\n");
}

}  // namespace
