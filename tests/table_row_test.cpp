#include <gtest/gtest.h>

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <string>

#include "attrfile/TableRow.h"
#include "tests/Capture.h"

namespace {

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
    char size[table::kSizeTextSize];
    table::sizeText(c.size, size);
    std::string ours = captureStdout([&] {
      table::Rows rows;
      rows.add(c.type, size, c.name, c.origin);
    });
    std::string theirs = captureStdout([&] {
      printf("%10.10s  ", c.type);
      printf("% 9" PRId64 "   ", c.size);
      printf("%31.31s  ", c.name);
      printf("%9s\n", c.origin);
    });
    EXPECT_EQ(ours, theirs) << c.size;
  }
  std::string unknown = captureStdout([] { table::Rows().add("unknown", "unknown", "n", "BeOS"); });
  EXPECT_EQ(unknown, "   unknown    unknown                                 n       BeOS\n");
  // More rows than the room for them: every one arrives, in order.
  std::string many = captureStdout([] {
    table::Rows rows;
    for (int i = 0; i < 100; ++i) {
      rows.add("Raw", std::to_string(i).c_str(), "n", "foreign");
    }
  });
  std::string expected;
  for (int i = 0; i < 100; ++i) {
    std::string size = std::to_string(i);
    expected += "       Raw  " + std::string(9 - size.size(), ' ') + size +
                "                                 n    foreign\n";
  }
  EXPECT_EQ(many, expected);
}

}  // namespace
