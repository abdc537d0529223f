// Which characters a terminal takes for controls, at both ends of each range, and the forms that
// keep them off a terminal: the shown form, JSON and the dump's escapes, which read back as the
// same bytes.

#include <gtest/gtest.h>

#include <string>

#include "codec/AttrDump.h"
#include "codec/Json.h"
#include "codec/Utf8.h"

namespace {

using sorv::codec::controlLength;

TEST(Utf8Test, ControlCharactersAreTheC0AndC1OnesAndTheBidirectionalControls) {
  struct Case {
    const char* text;
    size_t control;
  } cases[] = {
      {"\x1f", 1},
      {" ", 0},
      {"~", 0},
      {"\x7f", 1},
      {"\xc2\x80", 2},
      {"\xc2\x9f", 2},
      {"\xc2\xa0", 0},
      {"\x9b", 1},
      {"\xa0", 0},
      // U+061B, U+061C (the Arabic letter mark), U+061D.
      {"\xd8\x9b", 0},
      {"\xd8\x9c", 2},
      {"\xd8\x9d", 0},
      // U+200D, U+200E, U+200F, U+2010.
      {"\xe2\x80\x8d", 0},
      {"\xe2\x80\x8e", 3},
      {"\xe2\x80\x8f", 3},
      {"\xe2\x80\x90", 0},
      // U+2029, U+202A to U+202E, U+202F.
      {"\xe2\x80\xa9", 0},
      {"\xe2\x80\xaa", 3},
      {"\xe2\x80\xae", 3},
      {"\xe2\x80\xaf", 0},
      // U+2065, U+2066 to U+2069, U+206A.
      {"\xe2\x81\xa5", 0},
      {"\xe2\x81\xa6", 3},
      {"\xe2\x81\xa9", 3},
      {"\xe2\x81\xaa", 0},
      // Cut short, a bidirectional control is no control: its bytes are stray ones.
      {"\xe2\x80", 0},
      {"\xd8", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(controlLength(c.text), c.control) << c.text;
  }
  char shown[32];
  std::string text =
      "a\xe2\x80\xae"
      "b\xd8\x9c"
      "c\xe2\x81\xa9";
  EXPECT_EQ(std::string(shown, sorv::codec::writeShownForm(text, shown)), "a?b?c?");
  EXPECT_TRUE(sorv::codec::hasControl("x\xe2\x80\x8f"));
  EXPECT_FALSE(sorv::codec::hasControl("x\xe2\x80\x90"));
}

TEST(Utf8Test, JsonEscapesBidirectionalControlsByTheirCodePoints) {
  std::string out;
  sorv::codec::appendJsonString(&out,
                                "a\xe2\x80\xae"
                                "b\xd8\x9c"
                                "c\xc2\x85\xe2\x80\xaf");
  EXPECT_EQ(out, "\"a\\u202eb\\u061cc\\u0085\xe2\x80\xaf\"");
}

TEST(Utf8Test, ADumpForATerminalEscapesControlsAndReadsBackTheSameBytes) {
  std::string path = "d\xe2\x80\xae/f\x1b]52;c;aGk=\x07 \\x";
  std::string name = "user.n\xe2\x81\xa6=\x9b";
  std::string value = std::string("v\x1b\xe2\x80\x8e\0w\n", 8);
  std::string piped;
  sorv::codec::appendDumpFile(&piped, path);
  EXPECT_EQ(piped, "# file: " + path.substr(0, path.find('\\')) + "\\134x\n");
  for (sorv::codec::DumpEncoding encoding :
       {sorv::codec::DumpEncoding::kHex, sorv::codec::DumpEncoding::kText}) {
    std::string shown;
    sorv::codec::appendDumpFile(&shown, path, '\n', true);
    sorv::codec::appendDumpAttribute(&shown, name, value, encoding, true);
    EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
    EXPECT_EQ(shown.find("\xe2\x80"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("\xe2\x81"), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\x9b'), std::string::npos) << shown;
    std::string first = shown.substr(0, shown.find('\n'));
    std::string second = shown.substr(first.size() + 1, shown.size() - first.size() - 2);
    sorv::codec::DumpLine line;
    sorv::codec::parseDumpLine(first, &line);
    EXPECT_EQ(line.kind, sorv::codec::DumpLine::kFile);
    EXPECT_EQ(line.path, path);
    sorv::codec::parseDumpLine(second, &line);
    EXPECT_EQ(line.kind, sorv::codec::DumpLine::kAttribute) << second;
    EXPECT_EQ(line.name, name);
    EXPECT_EQ(line.value, value);
  }
}

}  // namespace
