/*
 * Checks the names given to type codes, and the hexadecimal text given to codes without one, then
 * walks the description table to see that looking up each row's code finds that row's name.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "attribute/TypeNames.h"

namespace {

std::string typeName(long code) {
  // The text belongs to the caller and is released with free, so it is copied first.
  char* text = getType(code);
  std::string result(text);
  free(text);
  return result;
}

TEST(TypeNamesTest, NamesKnownCodesAndHexForTheRest) {
  struct Case {
    long code;
    const char* name;
  } cases[] = {
      {long(makeTypeCode('C', 'S', 'T', 'R')), "Text"},
      {long(makeTypeCode('M', 'I', 'M', 'E')), "MIME"},
      {long(makeTypeCode('M', 'I', 'M', 'S')), "MIME str"},
      {long(makeTypeCode('T', 'X', 'T', ' ')), "ascii"},
      {long(makeTypeCode('M', 'S', 'N', 'G')), "messenger"},
      {long(makeTypeCode('U', 'L', 'L', 'G')), "uint64"},
      {0, "0x0"},
      {-1, "0xffffffff"},
      {long(0xffffffffu), "0xffffffff"},
      {long(makeTypeCode('T', 'E', 'X', 'T')), "0x54455854"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(typeName(c.code), c.name) << std::hex << c.code;
  }
}

TEST(TypeNamesTest, TableHasTwentyTwoDistinctCodes) {
  std::set<type_code> codes;
  for (const sorv::TypeDescription& row : descriptions) {
    codes.insert(row.type);
    EXPECT_STREQ(sorv::lookupType(row.type), row.name);
  }
  // The set keeps one of each code, so two of 22 rows sharing a code would give 21.
  EXPECT_EQ(codes.size(), 22u);
}

}  // namespace
