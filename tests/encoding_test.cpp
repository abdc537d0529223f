// Hexadecimal digits read back to bytes, sixteen at a time and one pair at a time after them:
// every length and every place of a bad digit on both sides of a round of sixteen.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "codec/AttrDump.h"
#include "codec/Encoding.h"

namespace {

// The digits' bytes read one digit at a time, or nothing for digits that are no bytes.
bool byDigits(const std::string& digits, std::string* bytes) {
  bytes->clear();
  if (digits.size() % 2 != 0) {
    return false;
  }
  for (size_t i = 0; i < digits.size(); i += 2) {
    int high = sorv::codec::hexDigitValue(digits[i]);
    int low = sorv::codec::hexDigitValue(digits[i + 1]);
    if (high < 0 || low < 0) {
      return false;
    }
    bytes->push_back(char(high * 16 + low));
  }
  return true;
}

TEST(DecodeHexTest, EveryLengthAndEveryPlaceOfABadDigitAsDigitByDigit) {
  std::mt19937 random(7);
  // Each byte that lies next to a digit's range, and the digits of both cases.
  const std::string near = "/09:@AFG`afg \x80\xc1\xe1\xff";
  for (size_t length = 0; length <= 50; ++length) {
    std::string digits;
    for (size_t i = 0; i < length; ++i) {
      digits.push_back("0123456789abcdefABCDEF"[random() % 22]);
    }
    std::string want;
    std::string got = "left over";
    ASSERT_EQ(sorv::codec::decodeHex(digits, &got), byDigits(digits, &want)) << digits;
    if (length % 2 == 0) {
      EXPECT_EQ(got, want) << digits;
    }
    for (size_t at = 0; at < length; ++at) {
      for (char c : near) {
        std::string changed = digits;
        changed[at] = c;
        bool valid = byDigits(changed, &want);
        ASSERT_EQ(sorv::codec::decodeHex(changed, &got), valid) << changed;
        if (valid) {
          EXPECT_EQ(got, want) << changed;
        }
      }
    }
  }
}

TEST(DecodeHexTest, ADumpValueTakesBlanksBetweenItsDigits) {
  sorv::codec::DumpLine line;
  sorv::codec::parseDumpLine("user.a=0x00112233445566778899aabbccddeeff ff", &line);
  ASSERT_EQ(line.kind, sorv::codec::DumpLine::kAttribute);
  EXPECT_EQ(line.value, std::string("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd"
                                    "\xee\xff\xff",
                                    17));
  sorv::codec::parseDumpLine("user.a=0x0011223344556677 8899aabbccddeeXf", &line);
  EXPECT_EQ(line.kind, sorv::codec::DumpLine::kInvalid);
}

}  // namespace
