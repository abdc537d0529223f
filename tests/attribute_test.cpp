/*
 * Checks how an attribute record turns its raw value, type code and name into text. The value
 * tests go through valueText, which puts the bytes in a record of the given type and returns the
 * rendered string, with littleEndian building the numeric input. They share a fixture that pins
 * the time zone, since TIME values are shown in local time. The remaining tests need no zone and
 * cover empty records, schema lookups and type names.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "attribute/Attribute.h"
#include "platform/Message.h"
#include "tests/Capture.h"
#include "tests/FakeStorage.h"

namespace {

std::string valueText(type_code type, const std::string& bytes, int64_t size = -1) {
  // The extra byte keeps the request above zero for an empty value; it stays unset, so no
  // terminator is promised after the bytes.
  void* block = malloc(bytes.size() + 1);
  memcpy(block, bytes.data(), bytes.size());
  // A negative size means the length of the bytes; zero is a real size and is passed on.
  Attribute record("a", type, size >= 0 ? size : int64_t(bytes.size()), block);
  char* text = record.getString();
  std::string result(text);
  free(text);
  return result;
}

// Puts the lowest byte first: 300 is 0x012c, so two bytes give 0x2c, 0x01.
std::string littleEndian(uint64_t value, size_t bytes) {
  std::string text;
  for (size_t i = 0; i < bytes; ++i) {
    text.push_back(char((value >> (8 * i)) & 0xff));
  }
  return text;
}

class ValueTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied before setenv, which may invalidate the pointer; hadZone tells an unset
    // TZ from an empty one.
    const char* zone = getenv("TZ");
    savedZone = zone != nullptr ? zone : "";
    hadZone = zone != nullptr;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (hadZone) {
      setenv("TZ", savedZone.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  std::string savedZone;
  bool hadZone = false;
};

TEST_F(ValueTextTest, RendersEachTypeByItsRule) {
  // All bits set read as -1 when signed and 18446744073709551615 when unsigned.
  const std::string ff(8, '\xff');
  struct Case {
    const char* code;
    std::string bytes;
    const char* text;
  } cases[] = {
      {"BOOL", "\x01", "1"},
      {"BOOL", "\xff", "255"},
      {"BYTE", "\xff", "-1"},
      {"BYTE", "\x7f", "127"},
      {"UBYT", "\xff", "255"},
      {"SHRT", "\xff\xff", "-1"},
      {"USHT", "\xff\xff", "65535"},
      {"SHRT", littleEndian(300, 2), "300"},
      {"LONG", "\xff\xff\xff\xff", "-1"},
      {"LONG", littleEndian(123456, 4), "123456"},
      {"ULNG", "\xff\xff\xff\xff", "4294967295"},
      {"LLNG", littleEndian(4294967296, 8), "4294967296"},
      {"LLNG", ff, "-1"},
      {"ULLG", ff, "18446744073709551615"},
      {"LONG", littleEndian(7, 4) + "trailing", "7"},
      {"TIME", littleEndian(0, 4), "1970/01/01, 00:00:00"},
      {"TIME", littleEndian(62, 4), "1970/01/01, 00:01:02"},
      {"TIME", littleEndian(uint32_t(-86400), 4), "1969/12/31, 00:00:00"},
      {"TIME", littleEndian(1000000000, 4), "2001/09/09, 01:46:40"},
      {"CSTR", std::string("abc\0", 4), "abc"},
      {"CSTR", "abc", "abc"},
      {"CSTR", std::string("ab\0cd", 5), "ab"},
      {"CSTR", "", ""},
      {"MIME", "text/plain", "text/plain"},
      {"MIMS", std::string("text/plain\0", 11), "text/plain"},
      {"RAWT", "abc", "..."},
      {"CHAR", "a", "..."},
      {"TEXT", "abc", "..."},
      // Shorter than the type reads: nothing past the value is read.
      {"LONG", "\x01\x02", "..."},
      {"LLNG", "\x01\x02\x03\x04", "..."},
      {"SHRT", "\x01", "..."},
      {"BOOL", "", "..."},
      {"TIME", "\x01\x02\x03", "..."},
  };
  for (const Case& c : cases) {
    type_code code = makeTypeCode(c.code[0], c.code[1], c.code[2], c.code[3]);
    EXPECT_EQ(valueText(code, c.bytes), c.text) << c.code << " " << c.bytes.size() << " bytes";
  }
}

TEST_F(ValueTextTest, LocalTimeFollowsTheZone) {
  // POSIX offsets count westward, so -9 is nine hours ahead of UTC and time 0 shows as 09:00.
  setenv("TZ", "JST-9", 1);
  tzset();
  EXPECT_EQ(valueText(makeTypeCode('T', 'I', 'M', 'E'), littleEndian(0, 4)),
            "1970/01/01, 09:00:00");
}

TEST_F(ValueTextTest, StringsAreCutAtTheirSizeAnd255Characters) {
  constexpr type_code kString = makeTypeCode('C', 'S', 'T', 'R');
  EXPECT_EQ(valueText(kString, std::string(300, 'x')), std::string(255, 'x'));
  // The block holds six bytes, but the size of 3 ends the text.
  EXPECT_EQ(valueText(kString, "abcdef", 3), "abc");
  EXPECT_EQ(valueText(kString, "abc", 0), "");
}

TEST(AttributeTest, EmptyRecordHasNoValue) {
  Attribute record;
  EXPECT_EQ(record.type, 0u);
  EXPECT_EQ(record.size, 0);
  EXPECT_EQ(record.data, nullptr);
  char* text = record.getString();
  EXPECT_STREQ(text, "...");
  free(text);
  char* name = record.getName();
  EXPECT_STREQ(name, "");
  free(name);
}

TEST(AttributeTest, NameCopyOutlivesTheRecord) {
  char buffer[] = "Title";
  auto* record = new Attribute(buffer, 0, 0, nullptr);
  // Changing the buffer after construction shows that the record holds its own copy of the name.
  buffer[0] = 'X';
  char* copy = record->getName();
  delete record;
  EXPECT_STREQ(copy, "Title");
  free(copy);
}

TEST(AttributeTest, PublicNameComesFromTheFirstMatchingSchemaEntry) {
  BMessage schema =
      makeSchema({"X", "Y", "W", "Y"}, {1, 1, 1, 1}, {"Name X", "Name Y", "Name W", "Second Y"});
  // Two names but one public name: "Y" matches at index 1, which has no public name, so the result
  // is null rather than "Y".
  BMessage partial = makeSchema({"X", "Y"}, {1, 1}, {"Name X"});
  BMessage none;
  struct Case {
    const BMessage& schema;
    const char* name;
    const char* publicName;
  } cases[] = {
      {schema, "Y", "Name Y"}, {schema, "Z", "Z"},      {schema, "y", "y"},
      {schema, "X", "Name X"}, {partial, "Y", nullptr}, {none, "X", "X"},
  };
  for (const Case& c : cases) {
    Attribute record(c.name, 0, 0, nullptr);
    const char* publicName = record.getName(c.schema);
    if (c.publicName == nullptr) {
      EXPECT_EQ(publicName, nullptr) << c.name;
    } else {
      ASSERT_NE(publicName, nullptr) << c.name;
      EXPECT_STREQ(publicName, c.publicName) << c.name;
    }
  }
  Attribute own("Z", 0, 0, nullptr);
  // Compares pointers, not text: without a match the record's own name comes back, so it must not
  // be freed or outlive the record.
  EXPECT_EQ(own.getName(schema), own.name);
}

// An unknown type also prints its code in hexadecimal and its lowest byte as a character: 'ABCD'
// gives 41424344, then D. A NUL there is printed too, hence the explicit lengths.
TEST(AttributeTest, TypeNameOrUnknownWithItsLine) {
  struct Case {
    type_code type;
    const char* name;
    std::string printed;
  } cases[] = {
      {makeTypeCode('L', 'O', 'N', 'G'), "Int-32", ""},
      {makeTypeCode('M', 'I', 'M', 'S'), "MIME str", ""},
      {makeTypeCode('A', 'B', 'C', 'D'), "unknown", "41424344 D\n"},
      {makeTypeCode('A', 'B', 'C', '\0'), "unknown", std::string("41424300 \0\n", 11)},
      {1, "unknown", std::string("1 \x01\n", 4)},
  };
  for (const Case& c : cases) {
    Attribute record("a", c.type, 0, nullptr);
    char* name = nullptr;
    std::string out = captureStdout([&] { name = record.getType(); });
    EXPECT_STREQ(name, c.name);
    EXPECT_EQ(out, c.printed);
    free(name);
  }
}

}  // namespace
