// End to end: each command of sorv_attr, its options, errors and exit statuses on real files.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "sorv_attr/tests/ToolFixture.h"
#include "tests/ReadOnlyBind.h"

namespace {

// The number 42 as four little-endian bytes. The length is given because the literal holds NUL
// bytes, at the first of which a plain C string would end, leaving one byte instead of four.
const std::string kLong42("\x2a\0\0\0", 4);

// Adds a fixed time zone and a ready document to the directory and helpers of ToolFixture.
// LinkTest derives from it, so a change to its SetUp reaches the link tests too.
class SorvAttrTest : public ToolFixture {
 protected:
  void SetUp() override {
    ToolFixture::SetUp();
    // The expected texts of TIME values are in UTC, and the tool's process inherits this
    // environment. With the zone of the machine, a date given without an offset, such as
    // 2024-03-01, could be stored as another count of seconds than the tables hold.
    setenv("TZ", "UTC0", 1);
  }

  // A file with typed and plain attributes, whose type's schema declares Title and Count.
  void makeDocument() {
    // The lengths passed with the strings count the closing NUL that a stored string carries:
    // "text/x-sorv" is 11 characters and takes 12 bytes, "Hello" takes 6. Those are the sizes that
    // the list test expects, so a changed text needs its length changed here and its size there.
    makeFile("doc");
    setTyped("doc", "BEOS:TYPE", "MIMS", std::string("text/x-sorv\0", 12));
    setTyped("doc", "Title", "CSTR", std::string("Hello\0", 6));
    setTyped("doc", "Count", "LONG", kLong42);
    setTyped("doc", "_trk/pinfo", "RAWT", std::string("\x01\x02", 2));
    // The URL holds a tab and quotes, which the long listing must escape to keep its columns
    // apart. Its size is 24: 20 characters up to the last slash, the tab, and the three of "x"
    // with its quotes.
    setAttr("doc", "user.xdg.origin.url", "https://example.org/\t\"x\"");
    // Title has a third field, the words to show for it, and Count has none. The scan test relies
    // on that gap: it expects the nice name of Count to be the attribute's own name.
    writeSchema("text/x-sorv", "Title\tCSTR\tThe title\nCount\tLONG\n");
  }
};

// The order in which a file's attributes are listed is the file system's affair, so the expected
// lines are keyed by kernel name and put in the order found on this file. The sizes leave out the
// four bytes of type code that stand before a typed value: Count is stored in 8 bytes and listed
// as 4.
TEST_F(SorvAttrTest, ListNamesTheFileTypeSizeAndOriginOfEveryAttribute) {
  makeDocument();
  ToolRun plain = tool({"list", "doc"});
  EXPECT_EQ(
      plain.out,
      inKernelOrder(
          "doc", {
                     {"user.beos.BEOS:TYPE", "doc\tBEOS:TYPE\tMIME str (MIMS)\t12\tBeOS\n"},
                     {"user.beos.Title", "doc\tTitle\tText (CSTR)\t6\tnative\n"},
                     {"user.beos.Count", "doc\tCount\tInt-32 (LONG)\t4\tnative\n"},
                     {"user.beos._trk/pinfo", "doc\t_trk/pinfo\tRaw (RAWT)\t2\tTracker\n"},
                     {"user.xdg.origin.url", "doc\tuser.xdg.origin.url\tRaw (RAWT)\t24\tforeign\n"},
                 }));
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(plain.status, 0);

  // With -l a value becomes the last column. A string loses its closing NUL, bytes that are no
  // text show as hex, and a text with a tab or quotes is quoted and escaped, so that the tab
  // inside the URL cannot pass for the start of another column.
  ToolRun values = tool({"list", "-l", "doc"});
  EXPECT_EQ(
      values.out,
      inKernelOrder(
          "doc",
          {
              {"user.beos.BEOS:TYPE", "doc\tBEOS:TYPE\tMIME str (MIMS)\t12\tBeOS\ttext/x-sorv\n"},
              {"user.beos.Title", "doc\tTitle\tText (CSTR)\t6\tnative\tHello\n"},
              {"user.beos.Count", "doc\tCount\tInt-32 (LONG)\t4\tnative\t42\n"},
              {"user.beos._trk/pinfo", "doc\t_trk/pinfo\tRaw (RAWT)\t2\tTracker\t0x0102\n"},
              {"user.xdg.origin.url",
               "doc\tuser.xdg.origin.url\tRaw (RAWT)\t24\tforeign\t"
               "\"https://example.org/\\t\\\"x\\\"\"\n"},
          }));
  EXPECT_EQ(values.status, 0);
}

// Each case pairs stored bytes with the text that list -l must show. A value whose length does not
// fit its type falls back to hex: a LONG of two bytes shows as 0x0102, not as a number. Under a
// type code without a reading of its own, valid UTF-8 shows as quoted text, and a stray 0xff or a
// NUL turns the whole value to hex.
TEST_F(SorvAttrTest, ValueTextOfEachKindOfValue) {
  struct Case {
    const char* type;
    std::string bytes;
    // The text of the last column, without the newline that ends the line.
    std::string shown;
  } cases[] = {
      {"LONG", std::string("\xff\xff\xff\xff", 4), "-1"},
      {"ULNG", std::string("\xff\xff\xff\xff", 4), "4294967295"},
      {"LONG", std::string("\x01\x02", 2), "0x0102"},        // shorter than its type
      {"SHRT", std::string("\x01\x00\x00", 3), "0x010000"},  // longer than its type
      {"TIME", std::string("\x00\x00\x00\x00", 4), "1970/01/01, 00:00:00"},
      {"CSTR", std::string("a\nb\0", 4), "\"a\\nb\""},  // control bytes get quoted
      {"CSTR", std::string("up to\0hidden", 12), "up to"},
      {"CSTR", std::string(300, 'x') + '\0', std::string(300, 'x')},  // never cut
      {"ABCD", "plain text", "\"plain text\""},
      {"ABCD", "caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"ABCD", "bad \xff utf-8", "0x62616420ff207574662d38"},
      {"ABCD", std::string("nul\0", 4), "0x6e756c00"},
      {"ABCD", "", "\"\""},
  };
  for (const Case& c : cases) {
    makeFile("f");
    setTyped("f", "V", c.type, c.bytes);
    ToolRun run = tool({"list", "-l", "f"});
    // The value is what follows the last tab, which holds because a tab inside a value would be
    // escaped. Were there no tab at all, rfind would give npos, npos + 1 is 0, and the whole
    // output would be compared and reported.
    EXPECT_EQ(run.out.substr(run.out.rfind('\t') + 1), c.shown + "\n") << c.type << " " << c.shown;
    EXPECT_EQ(run.status, 0);
    // get shows the same, but for the text of a string, which it gives as it is.
    run = tool({"get", "V", "f"});
    // A string ends at its first NUL, so "up to\0hidden" gives "up to". Bytes without a NUL are
    // taken whole, as find then gives npos as the length.
    std::string text = c.bytes.substr(0, c.bytes.find('\0'));
    EXPECT_EQ(run.out, (c.type == std::string("CSTR") ? text : c.shown) + "\n") << c.shown;
    // With two paths each value stands on a line behind its path, so even a string is shown in its
    // quoted form: a raw newline in "a\nb" would break the line in two. The same file given twice
    // is printed twice.
    EXPECT_EQ(tool({"get", "V", "f", "f"}).out, "f\t" + c.shown + "\nf\t" + c.shown + "\n");
    // The next case needs a file without attributes, so this one is removed and made anew.
    ASSERT_EQ(unlink(at("f").c_str()), 0);
  }
}

// Checks three forms of each value: the text given to set, the bytes in the kernel, and the text
// that get prints. TIME takes four bytes where the seconds fit a signed 32-bit number and eight
// where they do not: 2100-02-28 is 4107456000, past 2147483647, and 1900-02-28 is -2203977600,
// below -2147483648. An offset is taken off the time: 2024-03-01T23:59+23:59 is midnight UTC of
// that day.
TEST_F(SorvAttrTest, SetThenGetGivesBackTheValueForEveryType) {
  struct Case {
    std::vector<std::string> set;  // NAME TYPE VALUE
    std::string stored;            // the kernel value
    std::string got;
  } cases[] = {
      {{"T", "CSTR", "Hello world"}, std::string("CSTRHello world\0", 16), "Hello world"},
      {{"T", "MIME", "text/plain"}, std::string("MIMEtext/plain\0", 15), "text/plain"},
      {{"T", "MIMS", "image/png"}, std::string("MIMSimage/png\0", 14), "image/png"},
      {{"T", "BOOL", "true"}, std::string("BOOL\x01", 5), "1"},
      {{"T", "BOOL", "0"}, std::string("BOOL\0", 5), "0"},
      {{"T", "BOOL", "2"}, "BOOL\x02", "2"},
      {{"T", "RECT", "\"a\\tb\""}, "RECTa\tb", "\"a\\tb\""},
      {{"T", "BYTE", "-128"}, "BYTE\x80", "-128"},
      {{"T", "UBYT", "0xff"}, "UBYT\xff", "255"},
      {{"T", "SHRT", "-2"}, "SHRT\xfe\xff", "-2"},
      {{"T", "USHT", "65535"}, "USHT\xff\xff", "65535"},
      {{"T", "LONG", "42"}, "LONG" + kLong42, "42"},
      {{"T", "LONG", "-2147483648"}, std::string("LONG\0\0\0\x80", 8), "-2147483648"},
      {{"T", "ULNG", "0xdeadbeef"}, "ULNG\xef\xbe\xad\xde", "3735928559"},
      {{"T", "LLNG", "-9223372036854775808"},
       std::string("LLNG\0\0\0\0\0\0\0\x80", 12),
       "-9223372036854775808"},
      {{"T", "ULLG", "18446744073709551615"},
       "ULLG" + std::string(8, '\xff'),
       "18446744073709551615"},
      {{"T", "ULLG", "0xffffffffffffffff"},
       "ULLG" + std::string(8, '\xff'),
       "18446744073709551615"},
      {{"T", "TIME", "0"}, std::string("TIME\0\0\0\0", 8), "1970/01/01, 00:00:00"},
      {{"T", "TIME", "2024-02-29T23:59:58Z"}, "TIME\x7e\x1a\xe1\x65", "2024/02/29, 23:59:58"},
      {{"T", "TIME", "2024-03-01T01:00:00+01:00"}, "TIME\x80\x1a\xe1\x65", "2024/03/01, 00:00:00"},
      {{"T", "TIME", "2024-03-01"}, "TIME\x80\x1a\xe1\x65", "2024/03/01, 00:00:00"},
      {{"T", "TIME", "2024/03/01, 00:00:00"}, "TIME\x80\x1a\xe1\x65", "2024/03/01, 00:00:00"},
      {{"T", "TIME", "2100-02-28"},
       std::string("TIME\x00\xce\xd2\xf4\x00\x00\x00\x00", 12),
       "2100/02/28, 00:00:00"},
      {{"T", "time", "1900-02-28"},
       std::string("TIME\x80\xf8\xa1\x7c\xff\xff\xff\xff", 12),
       "1900/02/28, 00:00:00"},
      {{"T", "DBLE", "0.1"}, "DBLE\x9a\x99\x99\x99\x99\x99\xb9\x3f", "0.1"},
      {{"T", "float", "-inf"}, std::string("FLOT\0\0\x80\xff", 8), "-inf"},
      // Offsets up to 23:59 either way, the last second of a minute with one, and a day that
      // only the 400-year rule makes.
      {{"T", "TIME", "2024-03-01T23:59+23:59"}, "TIME\x80\x1a\xe1\x65", "2024/03/01, 00:00:00"},
      {{"T", "TIME", "2024-02-29T00:00-2359"}, "TIME\x44\x1a\xe1\x65", "2024/02/29, 23:59:00"},
      {{"T", "TIME", "2016-12-31T23:59:59Z"}, "TIME\x7f\x46\x68\x58", "2016/12/31, 23:59:59"},
      {{"T", "TIME", "2000-02-29"}, std::string("TIME\0\x0c\xbb\x38", 8), "2000/02/29, 00:00:00"},
      {{"T", "RAWT", "0x00ff"}, std::string("RAWT\0\xff", 6), "0x00ff"},
      {{"T", "RAWT", "0sAP8="}, std::string("RAWT\0\xff", 6), "0x00ff"},
      {{"T", "RAWT", "0xAbCdEf"}, "RAWT\xab\xcd\xef", "0xabcdef"},
      {{"T", "RAWT", "0sQQ=="}, "RAWTA", "\"A\""},
      {{"T", "RAWT", "0sQUJD"}, "RAWTABC", "\"ABC\""},
      {{"T", "RAWT", "\"a\\tb\\001\""}, "RAWTa\tb\x01", "0x61096201"},
      {{"T", "0x1", "0x74657874"}, std::string("\0\0\0\x01text", 8), "\"text\""},
      {{"--text", "T", "0x1", "0x74"},
       std::string("\0\0\0\x01"
                   "0x74",
                   8),
       "\"0x74\""},
      {{"--text", "T", "RAWT", "\"q\""}, "RAWT\"q\"", "\"\\\"q\\\"\""},
      {{"user.note", "RAWT", "a note"}, "a note", "\"a note\""},
  };
  // Every case writes to a new file, so a value left by one case cannot stand in for a write that
  // failed in the next.
  for (const Case& c : cases) {
    makeFile("f");
    std::vector<std::string> args = {"set"};
    args.insert(args.end(), c.set.begin(), c.set.end());
    args.push_back("f");
    ToolRun set = tool(args);
    const std::string& value = c.set.back();
    // The name is counted from the end because some cases put --text in front: of {"--text", "T",
    // "0x1", "0x74"} the entry at 4 - 3 = 1 is "T". NAME, TYPE and VALUE must therefore stay the
    // last three entries of a case.
    const std::string& name = c.set[c.set.size() - 3];
    EXPECT_EQ(set.err, "") << value;
    EXPECT_EQ(set.status, 0);
    // A name without a dot, such as T, is a typed name and lives under "user.beos."; user.note
    // carries its namespace and is the kernel's name as it stands. The dot is enough of a test for
    // the names in this table.
    std::string kernelName = name.find('.') == std::string::npos ? "user.beos." + name : name;
    // The stored bytes are checked apart from what get prints: a set and a get that shared the
    // same mistake would agree with each other and pass otherwise.
    EXPECT_EQ(stored("f", kernelName), c.stored) << value;
    ToolRun get = tool({"get", name, "f"});
    EXPECT_EQ(get.out, c.got + "\n") << value;
    ASSERT_EQ(unlink(at("f").c_str()), 0);
  }
}

// The same four bytes, 2a 00 00 00, are asked for as hex, base64 and text, with the option's value
// given apart, after an equals sign and joined to the letter.
TEST_F(SorvAttrTest, GetEncodingsAndSeveralPaths) {
  makeFile("a");
  makeFile("b");
  setTyped("a", "N", "LONG", kLong42);
  setTyped("b", "N", "LONG", std::string("\x07\0\0\0", 4));
  EXPECT_EQ(tool({"get", "-e", "hex", "N", "a"}).out, "0x2a000000\n");
  EXPECT_EQ(tool({"get", "--encoding=base64", "N", "a"}).out, "0sKgAAAA==\n");
  EXPECT_EQ(tool({"get", "-etext", "N", "a"}).out, "42\n");
  // A path that fails in the middle does not stop the ones after it. The values found go to
  // standard output, the failure to standard error, and the exit status is 1 although two of the
  // three paths were read.
  ToolRun both = tool({"get", "N", "a", "missing", "b"});
  EXPECT_EQ(both.out, "a\t42\nb\t7\n");
  EXPECT_EQ(both.err, "sorv_attr: missing: No such file or directory\n");
  EXPECT_EQ(both.status, 1);
}

// The stored bytes are read after the refusal as well as after the replacement, so a command that
// complained but had already written would be caught.
TEST_F(SorvAttrTest, SetCreateRefusesToReplaceAndPlainSetReplaces) {
  makeFile("f");
  ASSERT_EQ(tool({"set", "N", "LONG", "1", "f"}).status, 0);
  ToolRun refused = tool({"set", "--create", "N", "LONG", "2", "f"});
  EXPECT_EQ(refused.err, "sorv_attr: f: N: Attribute exists\n");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(stored("f", "user.beos.N"), std::string("LONG\x01\0\0\0", 8));
  EXPECT_EQ(tool({"set", "N", "LONG", "2", "f"}).status, 0);
  EXPECT_EQ(stored("f", "user.beos.N"), std::string("LONG\x02\0\0\0", 8));
}

TEST_F(SorvAttrTest, ATypedNameNeverReplacesTheRawAttributeThatSharesItsKernelName) {
  makeFile("f");
  // Under user.beos.N a value of fewer than four bytes is the raw attribute user.beos.N, a
  // longer one the typed attribute N: the two names share one kernel name.
  setAttr("f", "user.beos.short", "AB");
  // The two bytes "AB" are too few to hold a type code, so there is no typed attribute here that
  // set could replace. It refuses with "Attribute exists" even though --create was not given, and
  // the raw value stays.
  ToolRun run = tool({"set", "short", "CSTR", "new", "f"});
  EXPECT_EQ(run.err, "sorv_attr: f: short: Attribute exists\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(stored("f", "user.beos.short"), "AB");
  // The kernel name writes the extended attribute, whatever it holds, as setfattr does.
  EXPECT_EQ(tool({"set", "user.beos.short", "RAWT", "CD", "f"}).status, 0);
  EXPECT_EQ(stored("f", "user.beos.short"), "CD");
}

// Two rounds over the same file, first by kernel names and then by typed names, each of which
// reads, writes back and renames there and back. Every step undoes itself, so the dump taken
// before must come out again after each round.
TEST_F(SorvAttrTest, EveryNameThatDumpOrListPrintsIsTakenByGetSetRmAndRename) {
  makeFile("f");
  setTyped("f", "Pages", "LONG", kLong42);
  setTyped("f", "Title", "CSTR", std::string("Hi\0", 3));
  setAttr("f", "user.beos.ab", "ab");
  setAttr("f", "user.note", "a note");
  // The trusted namespace is open to privileged processes alone, so this attribute asks for root.
  // Its bytes, a NUL and 0xff, are no text and have to make the trip as hex.
  setAttr("f", "trusted.mark", std::string("\0\xff", 2));
  std::string before = shell("getfattr -d -m - -e hex f");
  // dump's names: get gives the value that getfattr gives for that name, and set takes it back.
  std::string kernelNames = shell("getfattr -m - f | sed '1d;/^$/d'");
  size_t count = 0;
  // Takes one line at a time; each name ends in a newline, so the loop stops when no newline is
  // left after start.
  for (size_t start = 0, end; (end = kernelNames.find('\n', start)) != std::string::npos;
       start = end + 1) {
    std::string name = kernelNames.substr(start, end - start);
    SCOPED_TRACE(name);
    // The sed command cuts everything up to the first equals sign and keeps the newline, so the
    // text can be compared with the output of get as it is.
    std::string value = shell("getfattr -n " + name + " -e hex f | sed -n 's/^[^=]*=//p'");
    ToolRun got = tool({"get", "-e", "hex", name, "f"});
    EXPECT_EQ(got.out, value);
    // Drops the newline, which belongs to the output and not to the value, before the text goes
    // back to set as an operand.
    value.pop_back();
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(tool({"set", name, "RAWT", value, "f"}).status, 0);
    // The detour over a second name proves that rename takes the kernel name both as the source
    // and as the target.
    EXPECT_EQ(tool({"rename", name, name + "x", "f"}).status, 0);
    EXPECT_EQ(tool({"rename", name + "x", name, "f"}).status, 0);
    ++count;
  }
  // Without the count an empty listing would run the loop no times and pass. Five is the number of
  // attributes set above, so one added there needs this raised.
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(shell("getfattr -d -m - -e hex f"), before);
  // list's names: get gives the value by its type, and set takes it back by its type.
  for (const char* line : {"Pages\tLONG", "Title\tCSTR", "user.beos.ab\tRAWT", "user.note\tRAWT",
                           "trusted.mark\tRAWT"}) {
    // Each entry joins a name and its type with a tab: the name runs up to the tab, and the type
    // handed to set starts one byte after it.
    std::string name(line, strchr(line, '\t'));
    SCOPED_TRACE(name);
    ToolRun got = tool({"get", name, "f"});
    EXPECT_EQ(got.status, 0);
    // The output of get, less its newline, must be a VALUE that set reads back to the same bytes.
    // For user.note that is "a note" with its quotes, which RAWT takes as quoted text, and for
    // trusted.mark it is 0x00ff.
    EXPECT_EQ(
        tool({"set", name, strchr(line, '\t') + 1, got.out.substr(0, got.out.size() - 1), "f"})
            .status,
        0);
    EXPECT_EQ(tool({"rename", name, name + "x", "f"}).status, 0);
    EXPECT_EQ(tool({"rename", name + "x", name, "f"}).status, 0);
  }
  EXPECT_EQ(shell("getfattr -d -m - -e hex f"), before);
  // The typed attribute by its kernel name: its stored bytes, as dump shows them.
  EXPECT_EQ(tool({"get", "user.beos.Pages", "f"}).out, "0x4c4f4e472a000000\n");
  EXPECT_EQ(tool({"get", "-e", "raw", "user.beos.Title", "f"}).out, std::string("CSTRHi\0", 7));
  // rm by the kernel name removes what setfattr -x removes; the typed name of a short raw
  // value is no name of it.
  shell(
      "cp f g && getfattr -d -m - -e hex f | sed 's/^# file: f$/# file: g/' | "
      "setfattr --restore=- && setfattr -x user.beos.Pages g");
  EXPECT_EQ(tool({"rm", "user.beos.Pages", "f"}).status, 0);
  // The first line of each dump names the file, which is the one difference expected, so it is cut
  // before the two are compared.
  EXPECT_EQ(shell("getfattr -d -m - -e hex f | sed 1d"),
            shell("getfattr -d -m - -e hex g | sed 1d"));
  ToolRun again = tool({"rm", "ab", "f"});
  EXPECT_EQ(again.err, "sorv_attr: f: ab: No such attribute\n");
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(stored("f", "user.beos.ab"), "ab");
}

// Values that set must turn down while it reads its command line, with status 2 and not the 1 of a
// path that failed. Too small a number is told apart from a malformed one: 2e-324 lies below half
// of the least DBLE, about 4.9e-324, and would round to zero, and 7e-46 does the same for FLOT.
TEST_F(SorvAttrTest, ValuesThatDoNotParseOrFitAreUsageErrorsAndWriteNothing) {
  struct Case {
    std::vector<std::string> args;
    // The middle of the message alone; the loop puts the command's name before it and the hint to
    // the help after it.
    std::string err;
  } cases[] = {
      {{"N", "LONG", "2147483648"},
       "invalid LONG value '2147483648': out of range (-2147483648 to 2147483647)"},
      {{"N", "UBYT", "-1"}, "invalid UBYT value '-1': out of range (0 to 255)"},
      // Past 64 bits as well as past the type's own width.
      {{"N", "ULLG", "18446744073709551616"},
       "invalid ULLG value '18446744073709551616': out of range (0 to 18446744073709551615)"},
      {{"N", "ULLG", "0x10000000000000000"},
       "invalid ULLG value '0x10000000000000000': out of range (0 to 18446744073709551615)"},
      {{"N", "LLNG", "9223372036854775808"},
       "invalid LLNG value '9223372036854775808': out of range (-9223372036854775808 to "
       "9223372036854775807)"},
      {{"N", "LLNG", "-99999999999999999999"},
       "invalid LLNG value '-99999999999999999999': out of range (-9223372036854775808 to "
       "9223372036854775807)"},
      {{"N", "LONG", "99999999999999999999"},
       "invalid LONG value '99999999999999999999': out of range (-2147483648 to 2147483647)"},
      {{"N", "ULLG", "99999999999999999999x"},
       "invalid ULLG value '99999999999999999999x': not a decimal or 0x number"},
      {{"N", "SHRT", "12abc"}, "invalid SHRT value '12abc': not a decimal or 0x number"},
      {{"N", "BOOL", "maybe"},
       "invalid BOOL value 'maybe': not true, false, yes, no, on, off or a number from 0 to 255"},
      {{"N", "TIME", "9223372036854775808"},
       "invalid TIME value '9223372036854775808': not now, seconds since 1970 nor a date and "
       "time YYYY-MM-DD[THH:MM[:SS]][Z|+HH:MM]"},
      {{"N", "DBLE", "1e400"},
       "invalid DBLE value '1e400': out of range of DBLE (-1.7976931348623157e+308 to "
       "1.7976931348623157e+308)"},
      {{"N", "double", "-1e400"},
       "invalid DBLE value '-1e400': out of range of DBLE (-1.7976931348623157e+308 to "
       "1.7976931348623157e+308)"},
      {{"N", "DBLE", "2e-324"},
       "invalid DBLE value '2e-324': too near zero for DBLE, whose least magnitude is 5e-324"},
      {{"N", "FLOT", "1e39"},
       "invalid FLOT value '1e39': out of range of FLOT (-3.4028235e+38 to 3.4028235e+38)"},
      {{"N", "float", "7e-46"},
       "invalid FLOT value '7e-46': too near zero for FLOT, whose least magnitude is 1e-45"},
      {{"N", "FLOT", "nan(1)"},
       "invalid FLOT value 'nan(1)': a NaN with a payload is given as 0x and the bytes that get "
       "-e hex shows"},
      {{"N", "DBLE", "0x0000"},
       "invalid DBLE value '0x0000': 0x takes the 16 hexadecimal digits of the stored bytes"},
      {{"N", "DBLE", "1.5x"}, "invalid DBLE value '1.5x': not a decimal number, inf or nan"},
      {{"N", "DBLE", "+-1"}, "invalid DBLE value '+-1': not a decimal number, inf or nan"},
      {{"N", "Int-33", "1"},
       "invalid TYPE 'Int-33': a name (bool, int8, int16, int32, int64, uint8, uint16, uint32, "
       "uint64, float, double, time, text, mime, raw, and the names that list shows: Bool, Char, "
       "Text, Time, Int-8, Int-16, Int-32, Int-64, MIME, MIME str, Raw, ascii, any, ref, "
       "pointer, object, message, messenger), a four-character code or 0x and 1 to 8 hex "
       "digits"},
      {{"N", "TIME", "2023-02-29"},
       "invalid TIME value '2023-02-29': not now, seconds since 1970 nor a date and time "
       "YYYY-MM-DD[THH:MM[:SS]][Z|+HH:MM]"},
      // The days that the 100-year rule leaves out, which are no dates at all (the days before
      // them are, in 8 bytes: see SetThenGetGivesBackTheValueForEveryType).
      {{"N", "TIME", "1900-02-29"},
       "invalid TIME value '1900-02-29': not now, seconds since 1970 nor a date and time "
       "YYYY-MM-DD[THH:MM[:SS]][Z|+HH:MM]"},
      {{"N", "TIME", "2100-02-29"},
       "invalid TIME value '2100-02-29': not now, seconds since 1970 nor a date and time "
       "YYYY-MM-DD[THH:MM[:SS]][Z|+HH:MM]"},
      // An offset of 24 hours or 60 minutes is none, and a count of seconds with an offset
      // has no leap seconds.
      {{"N", "TIME", "2024-03-01T00:00+24:00"},
       "invalid TIME value '2024-03-01T00:00+24:00': not now, seconds since 1970 nor a date and "
       "time "
       "YYYY-MM-DD[THH:MM[:SS]][Z|+HH:MM]"},
      {{"N", "TIME", "2024-03-01T00:00-24:00"},
       "invalid TIME value '2024-03-01T00:00-24:00': not now, seconds since 1970 nor a date and "
       "time "
       "YYYY-MM-DD[THH:MM[:SS]][Z|+HH:MM]"},
      {{"N", "TIME", "2024-03-01T00:00+05:60"},
       "invalid TIME value '2024-03-01T00:00+05:60': not now, seconds since 1970 nor a date and "
       "time "
       "YYYY-MM-DD[THH:MM[:SS]][Z|+HH:MM]"},
      {{"N", "TIME", "2016-12-31T23:59:60Z"},
       "invalid TIME value '2016-12-31T23:59:60Z': not now, seconds since 1970 nor a date and time "
       "YYYY-MM-DD[THH:MM[:SS]][Z|+HH:MM]"},
      {{"N", "TIME", "2016-12-31T23:59:60+00:00"},
       "invalid TIME value '2016-12-31T23:59:60+00:00': not now, seconds since 1970 nor a date and "
       "time "
       "YYYY-MM-DD[THH:MM[:SS]][Z|+HH:MM]"},
      {{"N", "RAWT", "0xabc"},
       "invalid RAWT value '0xabc': 0x takes an even number of hexadecimal digits"},
      {{"N", "RAWT", "0s!!!!"}, "invalid RAWT value '0s!!!!': 0s takes base64 with its padding"},
      {{"N", "RAWT", "0sQQ==QUJD"},
       "invalid RAWT value '0sQQ==QUJD': 0s takes base64 with its padding"},
      {{"N", "RAWT", "0xAG"},
       "invalid RAWT value '0xAG': 0x takes an even number of hexadecimal digits"},
      {{"N", "LONGER", "1"},
       "invalid TYPE 'LONGER': a name (bool, int8, int16, int32, int64, uint8, uint16, uint32, "
       "uint64, float, double, time, text, mime, raw, and the names that list shows: Bool, Char, "
       "Text, Time, Int-8, Int-16, Int-32, Int-64, MIME, MIME str, Raw, ascii, any, ref, "
       "pointer, object, message, messenger), a four-character code or 0x and 1 to 8 hex "
       "digits"},
      {{"user.note", "CSTR", "x"},
       "'user.note' has a namespace, so it is a kernel attribute and takes only the type RAWT"},
      {{std::string(246, 'n'), "CSTR", "x"},
       "'" + std::string(246, 'n') + "' is too long: a typed name takes at most 245 bytes"},
      {{"", "CSTR", "x"}, "NAME is empty"},
      {{"N", "CSTR"}, "missing operands: NAME TYPE VALUE PATH..."},
      // A type without a name has no text form: no text is stored where a number may belong.
      {{"Ratio", "RECT", "3.14"},
       "invalid RECT value '3.14': RECT has no text form: give 0x and hex digits, 0s and "
       "base64, \"quoted text\", --value-file, or --text for the text's bytes"},
      {{"--text", "N", "LONG", "1"},
       "--text is for types without a reading of their own, not LONG"},
      {{"-e", "raw", "N", "LONG", "1"}, "-e raw reads the bytes of --value-file FILE"},
  };
  makeFile("f");
  for (const Case& c : cases) {
    std::vector<std::string> args = {"set"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // A path follows each case, so the failure lies in the operands before it. The case {"N",
    // "CSTR"} becomes three operands, N CSTR f, which is one short.
    args.push_back("f");
    ToolRun run = tool(args);
    EXPECT_EQ(run.err, "sorv_attr: set: " + c.err + "\nTry 'sorv_attr set --help'.\n");
    EXPECT_EQ(run.status, 2);
  }
  // Called with a size of 0, llistxattr gives the bytes that the list of names would take. Zero
  // says that the file has no attribute at all, so none of the refused commands wrote one.
  EXPECT_EQ(llistxattr(at("f").c_str(), nullptr, 0), 0);
}

// The two limits are one: a kernel name takes at most 255 bytes, and the prefix "user.beos." uses
// 10 of them, which leaves 245 for a typed name. Likewise "user." and 250 more bytes make 255, and
// 251 make one too many.
TEST_F(SorvAttrTest, NamesUpToTheKernelsLengthAreTakenAndLongerOnesRefused) {
  makeFile("f");
  // A name that is taken is looked for; the file has none, so each ends "No such attribute".
  struct Case {
    std::string name;
    bool taken;
    std::string refusal;
  } cases[] = {
      {std::string(245, 'n'), true, ""},
      {std::string(246, 'n'), false, "a typed name takes at most 245 bytes"},
      {"user." + std::string(250, 'k'), true, ""},
      {"user." + std::string(251, 'k'), false, "a kernel name takes at most 255 bytes"},
  };
  for (const Case& c : cases) {
    for (const char* command : {"get", "rm"}) {
      ToolRun run = tool({command, c.name, "f"});
      // Status 1 and a message about the file show that the name passed the check and was looked
      // up. Status 2 and the hint to the help show that it was refused before the file came into
      // play.
      if (c.taken) {
        EXPECT_EQ(run.err, "sorv_attr: f: " + c.name + ": No such attribute\n") << command;
        EXPECT_EQ(run.status, 1) << command;
      } else {
        EXPECT_EQ(run.err, "sorv_attr: " + std::string(command) + ": '" + c.name +
                               "' is too long: " + c.refusal + "\nTry 'sorv_attr " + command +
                               " --help'.\n")
            << command;
        EXPECT_EQ(run.status, 2) << command;
      }
    }
  }
}

TEST_F(SorvAttrTest, RmAndRename) {
  makeFile("a");
  makeFile("b");
  setTyped("a", "N", "LONG", kLong42);
  setTyped("b", "N", "LONG", kLong42);
  // This string is stored without a closing NUL. After the rename it must still be "CSTRx", so
  // rename carries the bytes over and does not write the value anew by its type.
  setTyped("a", "Other", "CSTR", "x");
  ToolRun removed = tool({"rm", "N", "a", "missing", "b"});
  EXPECT_EQ(removed.err, "sorv_attr: missing: No such file or directory\n");
  EXPECT_EQ(removed.status, 1);
  EXPECT_EQ(stored("a", "user.beos.N"), "<none>");
  EXPECT_EQ(stored("b", "user.beos.N"), "<none>");
  ToolRun again = tool({"rm", "N", "a"});
  EXPECT_EQ(again.err, "sorv_attr: a: N: No such attribute\n");
  EXPECT_EQ(again.status, 1);

  ToolRun renamed = tool({"rename", "Other", "New", "a"});
  EXPECT_EQ(renamed.out + renamed.err, "");
  EXPECT_EQ(renamed.status, 0);
  EXPECT_EQ(stored("a", "user.beos.New"), "CSTRx");
  EXPECT_EQ(stored("a", "user.beos.Other"), "<none>");
  setTyped("a", "Taken", "CSTR", "y");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } failures[] = {
      {{"rename", "New", "Taken", "a"}, "sorv_attr: a: Taken: Attribute exists\n"},
      {{"rename", "Gone", "Fresh", "a"}, "sorv_attr: a: Gone: No such attribute\n"},
      {{"rename", "New", "system.posix_acl_access", "a"},
       "sorv_attr: a: New: POSIX access lists are never renamed\n"},
  };
  for (const Case& c : failures) {
    ToolRun run = tool(c.args);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, 1);
  }
  EXPECT_EQ(stored("a", "user.beos.New"), "CSTRx");
  EXPECT_EQ(stored("a", "user.beos.Taken"), "CSTRy");
}

// The report is searched for pieces instead of being compared whole, as its attributes come in the
// kernel's order. The number 1280265799 is the type code LONG read as one number, 0x4c4f4e47.
// Title and Count, which the schema declares, make up the two mime attributes, and the other
// attributes of the document are not counted as extra.
TEST_F(SorvAttrTest, ScanPrintsTheLibrarysReport) {
  makeDocument();
  ToolRun run = tool({"scan", "doc"});
  // The report names every attribute but the type in the kernel's order.
  EXPECT_NE(run.out.find("mime type is: text/x-sorv\nMIME type has 2 attribute(s)\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("> Attr name: Count - attr_info: 1280265799 and mime info: 1280265799\n"
                         "mime type\nis a mime type - int32\nattribute data: '42'\n"
                         "nice name: 'Count'\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\nfile has 2 mime attributes\nfile has 0 extra attributes\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.status, 0);

  makeFile("untyped");
  // Without a type there is nothing to scan against, but the first line of the report is still
  // printed, with an empty type, before the run fails.
  ToolRun untyped = tool({"scan", "untyped"});
  EXPECT_EQ(untyped.out, "mime type is: \n");
  EXPECT_EQ(untyped.err, "sorv_attr: untyped: no valid MIME type in BEOS:TYPE to scan against\n");
  EXPECT_EQ(untyped.status, 1);
}

// Separates a file system that has no attributes to list, which is no failure, from one that
// refuses a call, which is. Where f is given as well, its output shows that the run went on. It
// has no BEOS:TYPE, and its N is listed as foreign, unlike the native Count of the document whose
// schema declares it.
TEST_F(SorvAttrTest, WhatTheKernelListsOnAVolumeWithoutUserAttributesIsNoError) {
  makeFile("f");
  setTyped("f", "N", "LONG", kLong42);
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
  } cases[] = {
      // /proc lists no names: an empty list, as getfattr and Python find it.
      {{"list", "/proc/self/status", "f"}, "f\tN\tInt-32 (LONG)\t4\tforeign\n", "", 0},
      // A directory of /proc whose entries stay: those of /proc/self/fdinfo come and go with the
      // walk's own descriptors.
      {{"list", "-R", "-x", "/proc/sys/kernel/random", "f"},
       "f\tN\tInt-32 (LONG)\t4\tforeign\n",
       "",
       0},
      // No line of the dump leaves out a leading '/': getfattr's notice does not show.
      {{"dump", "/proc/self/status", "f"}, "# file: f\nuser.beos.N=0x4c4f4e472a000000\n\n", "", 0},
      {{"clear", "/proc/self/status"}, "", "", 0},
      // A call that the kernel refuses is an error of its path.
      {{"get", "N", "/proc/self/status", "f"},
       "f\t42\n",
       "sorv_attr: /proc/self/status: N: Operation not supported\n",
       1},
      {{"set", "N", "LONG", "1", "/proc/self/status"},
       "",
       "sorv_attr: /proc/self/status: N: Operation not supported\n",
       1},
  };
  for (const Case& c : cases) {
    ToolRun run = tool(c.args);
    EXPECT_EQ(run.out, c.out) << c.args[0];
    EXPECT_EQ(run.err, c.err) << c.args[0];
    EXPECT_EQ(run.status, c.status) << c.args[0];
  }
}

// Two kinds of failure stand between and before the good paths: a name that does not exist and a
// path that goes through a regular file. The file f is given twice and listed twice, so repeated
// paths are not merged.
TEST_F(SorvAttrTest, ListGoesOnAfterAPathThatFails) {
  makeFile("f");
  setTyped("f", "N", "LONG", kLong42);
  ToolRun run = tool({"list", "missing", "f", "f/x", "f"});
  EXPECT_EQ(run.out, "f\tN\tInt-32 (LONG)\t4\tforeign\nf\tN\tInt-32 (LONG)\t4\tforeign\n");
  EXPECT_EQ(run.err,
            "sorv_attr: missing: No such file or directory\nsorv_attr: f/x: Not a directory\n");
  EXPECT_EQ(run.status, 1);
}

// The wanted messages are taken from getfattr and setfattr on the same machine instead of being
// written out here, so the wording of each error is that of the system's own tools.
TEST_F(SorvAttrTest, APathThatLeadsNowhereIsReportedAsGetfattrAndSetfattrReportIt) {
  makeFile("f");
  setAttr("f", "user.x", "1");
  struct Case {
    std::string peer;  // getfattr's or setfattr's command line
    std::vector<std::string> args;
  } cases[] = {
      {"getfattr -d", {"list"}},
      {"getfattr -d", {"dump"}},
      {"getfattr -R -d", {"dump", "-R"}},
      {"getfattr -n user.x", {"get", "user.x"}},
      {"setfattr -n user.x -v 1", {"set", "user.x", "RAWT", "1"}},
      {"setfattr -x user.x", {"rm", "user.x"}},
      {"getfattr -d", {"clear"}},
  };
  for (const Case& c : cases) {
    for (const char* path : {"f/", "f/x", "missing", "missing/x"}) {
      // The order of the redirections matters: standard error is first sent to the captured
      // output, and then standard output alone is thrown away. The other way round both would be
      // lost.
      std::string expected = shell(c.peer + " " + path + " 2>&1 >/dev/null");
      // Puts the tool's name in place of the peer's, up to the first colon. If the peer printed
      // nothing, find gives npos and the text becomes a bare "sorv_attr", which matches no
      // message, so the case fails instead of passing on silence.
      expected.replace(0, expected.find(':'), "sorv_attr");
      std::vector<std::string> args = c.args;
      args.push_back(path);
      ToolRun run = tool(args);
      EXPECT_EQ(run.err, expected) << c.args[0] << " " << path;
      EXPECT_EQ(run.status, 1) << c.args[0] << " " << path;
    }
  }
}

// get, set and rm make the kernel's one call first and set a path up only where its answer does
// not tell the outcome: a file that holds no user attributes or may not be written still says
// why, as the file set up tells it, and says whether the path or the attribute failed.
TEST_F(SorvAttrTest, GetSetAndRmSayWhyOnFilesWithoutUserAttributesAndReadOnlyVolumes) {
  makeFile("f");
  setTyped("f", "N", "LONG", kLong42);
  // Linux allows user attributes on regular files and directories alone. On a FIFO a read is
  // answered with "no such attribute" and a write with "not permitted", which is why get and set
  // fail with different words below.
  ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(at("ro-source").c_str(), 0755), 0);
  makeFile("ro-source/f");
  setTyped("ro-source/f", "N", "LONG", kLong42);
  // The file and its attribute are made in ro-source first, because nothing can be created through
  // the read-only view. The same file is then reached as ro/f, where reading works and writing is
  // refused.
  ReadOnlyBind bind(at("ro-source"), at("ro"));
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  } cases[] = {
      // A read finds nothing on a FIFO, and the other paths go on.
      {{"get", "N", "fifo", "f"}, "f\t42\n", "sorv_attr: fifo: N: No such attribute\n"},
      {{"set", "N", "LONG", "1", "fifo"}, "", "sorv_attr: fifo: N: Operation not permitted\n"},
      {{"set", "user.x", "RAWT", "1", "fifo"},
       "",
       "sorv_attr: fifo: user.x: Operation not permitted\n"},
      {{"rm", "N", "fifo"}, "", "sorv_attr: fifo: N: No such attribute\n"},
      {{"rm", "user.x", "fifo"}, "", "sorv_attr: fifo: user.x: Operation not permitted\n"},
      {{"get", "N", "ro/f"}, "42\n", ""},
      {{"set", "N", "LONG", "1", "ro/f"}, "", "sorv_attr: ro/f: N: Read-only file system\n"},
      {{"set", "--create", "M", "LONG", "1", "ro/f"},
       "",
       "sorv_attr: ro/f: M: Read-only file system\n"},
      // The volume is refused before a missing attribute is.
      {{"rm", "N", "ro/f"}, "", "sorv_attr: ro/f: N: Read-only file system\n"},
      {{"rm", "M", "ro/f"}, "", "sorv_attr: ro/f: M: Read-only file system\n"},
      {{"rm", "user.x", "ro/f"}, "", "sorv_attr: ro/f: user.x: Read-only file system\n"},
  };
  for (const Case& c : cases) {
    // A bind mount needs rights that the test may lack. The cases on ro/f, known by their last
    // argument, are then passed over, while those on the FIFO still run.
    if (c.args.back() == "ro/f" && !bind.mounted()) {
      continue;
    }
    ToolRun run = tool(c.args);
    EXPECT_EQ(run.out, c.out) << c.args[0] << " " << c.args.back();
    EXPECT_EQ(run.err, c.err) << c.args[0] << " " << c.args.back();
    // The wanted status follows from the wanted message: a case that expects an error expects 1,
    // even where another path of the same run succeeded.
    EXPECT_EQ(run.status, c.err.empty() ? 0 : 1) << c.args[0] << " " << c.args.back();
  }
  // Read through the writable side: the refused set and rm commands must have left the value as it
  // was.
  EXPECT_EQ(stored("ro-source/f", "user.beos.N"), "LONG" + kLong42);
  // Returns instead of skipping, so that the checks already made above still count as a test that
  // ran.
  if (!canDropToNobody()) {
    return;
  }
  // Another user may not search a directory, or may not read a file.
  ASSERT_EQ(mkdir(at("closed").c_str(), 0700), 0);
  makeFile("closed/f");
  ASSERT_EQ(chmod(at("f").c_str(), 0600), 0);
  // In the first case the path itself cannot be reached, so the message names the path alone. In
  // the second the file is found but its value may not be read, so the message names the attribute
  // too.
  for (const auto& [path, err] : {std::pair{"closed/f", "sorv_attr: closed/f: Permission denied\n"},
                                  std::pair{"f", "sorv_attr: f: N: Permission denied\n"}}) {
    std::vector<std::string> command = kAsNobody;
    std::vector<std::string> line = toolLine({"get", "N", path});
    command.insert(command.end(), line.begin(), line.end());
    // The child's standard error goes into the descriptor whose text comes back as trace, apart
    // from its standard output. The 127 is reached only if the command could not be started, and
    // then fails the status check.
    ChildRun run = runInChild([&](int errorFd) {
      dup2(errorFd, 2);
      enterDirectory();
      execute(command);
      return 127;
    });
    EXPECT_EQ(run.trace, err);
    EXPECT_EQ(run.exitStatus, 1);
  }
}

TEST_F(SorvAttrTest, UnreadableValuesKeepTheirLinesAndFailTheRun) {
  // Root reads a file whatever its mode bits say, so the refusal can be seen only by a process
  // that gave up root.
  if (!canDropToNobody()) {
    GTEST_SKIP() << "needs root and setpriv to run as an unprivileged user";
  }
  makeFile("secret");
  setAttr("secret", "user.note", "n");
  // Mode 0 hides the values but not the names, as listing the names needs no right to read the
  // file. So the line stays, with "unknown" for the type and the size and an empty last column,
  // and the run ends with 1.
  chmod(at("secret").c_str(), 0);
  std::vector<std::string> command = kAsNobody;
  std::vector<std::string> line = toolLine({"list", "-l", "secret"});
  command.insert(command.end(), line.begin(), line.end());
  ChildRun run = runInChild([&](int errorFd) {
    dup2(errorFd, 2);
    enterDirectory();
    execute(command);
    return 127;
  });
  EXPECT_EQ(run.out, "secret\tuser.note\tunknown\tunknown\tforeign\t\n");
  EXPECT_EQ(run.trace, "sorv_attr: secret: user.note: Permission denied\n");
  EXPECT_EQ(run.exitStatus, 1);
}

// Status 0 goes with help or version on standard output, and 2 with a message and a hint on
// standard error. A long option may be shortened as far as it stays unique: --vers is taken, and
// --n is refused since it fits both --null and --no-progress. Help is given even where operands
// are missing or come first, as in "get f -h".
TEST_F(SorvAttrTest, HelpVersionAndUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    int status;
    // How the output begins, or empty where nothing may be printed on standard output.
    std::string outStart;
    std::string err;
  } cases[] = {
      {{"--help"}, 0, "usage: sorv_attr COMMAND", ""},
      {{"-h"}, 0, "usage: sorv_attr COMMAND", ""},
      {{"--version"}, 0, "sorv_attr (sorv_listattr) " SORV_VERSION "\nCopyright (C) 2026", ""},
      {{"--vers"}, 0, "sorv_attr (sorv_listattr) ", ""},
      {{"--he"}, 0, "usage: sorv_attr COMMAND", ""},
      {{"list", "--help"}, 0, "usage: sorv_attr list [-l]", ""},
      {{"list", "--he"}, 0, "usage: sorv_attr list [-l]", ""},
      {{"dump", "--help"}, 0, "usage: sorv_attr dump", ""},
      {{"restore", "--help"}, 0, "usage: sorv_attr restore", ""},
      {{"copy", "--help"}, 0, "usage: sorv_attr copy", ""},
      {{"clear", "--help"}, 0, "usage: sorv_attr clear", ""},
      {{"get", "f", "-h"}, 0, "usage: sorv_attr get", ""},
      {{"set", "--help"}, 0, "usage: sorv_attr set", ""},
      {{"rm", "--help"}, 0, "usage: sorv_attr rm", ""},
      {{"rename", "--help"}, 0, "usage: sorv_attr rename", ""},
      {{"scan", "--help"}, 0, "usage: sorv_attr scan", ""},
      {{"frobnicate"}, 2, "", "sorv_attr: unknown command 'frobnicate'\nTry 'sorv_attr --help'.\n"},
      {{"--frob"}, 2, "", "sorv_attr: unknown option '--frob'\nTry 'sorv_attr --help'.\n"},
      {{"list", "-q", "f"},
       2,
       "",
       "sorv_attr: list: unknown option '-q'\nTry 'sorv_attr list --help'.\n"},
      {{"list", "--jsn", "f"},
       2,
       "",
       "sorv_attr: list: unknown option '--jsn'\nTry 'sorv_attr list --help'.\n"},
      {{"list", "--n", "f"},
       2,
       "",
       "sorv_attr: list: option '--n' is ambiguous: --null --no-progress\n"
       "Try 'sorv_attr list --help'.\n"},
      {{"list"}, 2, "", "sorv_attr: list: missing PATH\nTry 'sorv_attr list --help'.\n"},
      {{"list", "--threads", "0", "f"},
       2,
       "",
       "sorv_attr: list: --threads takes a number from 1 to 1024, not '0'\n"
       "Try 'sorv_attr list --help'.\n"},
      {{"list", "f", "--threads"},
       2,
       "",
       "sorv_attr: list: option '--threads' needs a value\nTry 'sorv_attr list --help'.\n"},
      {{"list", "--json=1", "f"},
       2,
       "",
       "sorv_attr: list: option '--json' takes no value\nTry 'sorv_attr list --help'.\n"},
      {{"get", "-e", "octal", "N", "f"},
       2,
       "",
       "sorv_attr: get: -e takes text, hex, base64 or raw, not 'octal'\n"
       "Try 'sorv_attr get --help'.\n"},
      {{"get", "-e", "raw", "N", "f", "f"},
       2,
       "",
       "sorv_attr: get: -e raw writes the bytes of one value alone: one PATH, without -H\n"
       "Try 'sorv_attr get --help'.\n"},
      {{"get", "-e", "raw", "-H", "N", "f"},
       2,
       "",
       "sorv_attr: get: -e raw writes the bytes of one value alone: one PATH, without -H\n"
       "Try 'sorv_attr get --help'.\n"},
      {{"get", "N"}, 2, "", "sorv_attr: get: missing PATH\nTry 'sorv_attr get --help'.\n"},
      {{"get", "", "f"}, 2, "", "sorv_attr: get: NAME is empty\nTry 'sorv_attr get --help'.\n"},
      {{"rm", "", "f"}, 2, "", "sorv_attr: rm: NAME is empty\nTry 'sorv_attr rm --help'.\n"},
      {{"restore", "a", "b"},
       2,
       "",
       "sorv_attr: restore: too many operands: [FILE]\nTry 'sorv_attr restore --help'.\n"},
      {{"copy", "f"}, 2, "", "sorv_attr: copy: missing DEST\nTry 'sorv_attr copy --help'.\n"},
      {{"rename", "a", "", "f"},
       2,
       "",
       "sorv_attr: rename: NAME is empty\nTry 'sorv_attr rename --help'.\n"},
      {{"rename", "raw.user.a", "b", "f"},
       2,
       "",
       "sorv_attr: rename: 'raw.user.a' is no attribute name\nTry 'sorv_attr rename --help'.\n"},
      {{"rm"}, 2, "", "sorv_attr: rm: missing NAME and PATH\nTry 'sorv_attr rm --help'.\n"},
      {{"rename", "a", "b"},
       2,
       "",
       "sorv_attr: rename: missing operands: OLD NEW PATH...\nTry 'sorv_attr rename --help'.\n"},
      {{"scan", "f", "g"},
       2,
       "",
       "sorv_attr: scan: too many operands: PATH\nTry 'sorv_attr scan --help'.\n"},
  };
  // The file exists, so a failure in the table comes from the command line and not from a missing
  // path.
  makeFile("f");
  for (const Case& c : cases) {
    ToolRun run = tool(c.args);
    EXPECT_EQ(run.out.substr(0, c.outStart.size()), c.outStart) << c.args[0];
    // An empty outStart is a prefix of any text, so the check above would let stray output pass.
    // This one demands that there be output exactly where a beginning is given.
    EXPECT_EQ(run.out.empty(), c.outStart.empty()) << c.args[0];
    EXPECT_EQ(run.err, c.err) << c.args[0];
    EXPECT_EQ(run.status, c.status) << c.args[0];
  }
  EXPECT_EQ(tool({}).status, 2);
}

// The help is made from the command's table: each option in its order, its help beside it from
// one column on, or below it where the option reaches that far; the tool's from each command's
// synopsis.
TEST_F(SorvAttrTest, HelpListsTheOptionsOfTheTable) {
  // The help texts begin at column 25, after at least two blanks. "--files-from=FILE" ends at 6 +
  // 17 = 23 and just fits; "--files0-from=FILE" ends at 24, which leaves one blank, so its text
  // goes to the next line. A longer option name in the table can move this column and with it the
  // whole expected text.
  EXPECT_EQ(
      tool({"rm", "--help"}).out,
      "usage: sorv_attr rm [-L] [--] NAME PATH...\n"
      "   or: sorv_attr rm [-L] [-0] --files-from FILE [--] NAME [PATH...]\n"
      "\n"
      "Remove the attribute NAME from each path.\n"
      "\n"
      "  -L, --dereference      follow a symbolic link given as a path (never one below it)\n"
      "  -0, --null             the paths of --files-from end in NUL, not newline\n"
      "      --files-from=FILE  take more paths from FILE ('-' for standard input), one a\n"
      "                         line, after those of the command line; NUL ends each with -0\n"
      "      --files0-from=FILE\n"
      "                         as --files-from, each path ended by NUL (find -print0)\n"
      "  -h, --help             show this help\n");
  std::string help = tool({"--help"}).out;
  EXPECT_NE(help.find("Commands:\n"
                      "  list [-l] [-R] [-x] [-L] [-0] [--json] [--threads N] PATH...\n"
                      "                        list every attribute of each path\n"),
            std::string::npos);
  // In the tool's own help the column is 24. The line of rm takes 2 + 20 = 22 characters and still
  // has room for two blanks, so its text stays beside it, while the longer line of set has its
  // text below.
  EXPECT_NE(help.find("  set [--create] [-e raw] [-L] --value-file FILE NAME TYPE PATH...\n"
                      "                        write one typed attribute to each path\n"
                      "  rm [-L] NAME PATH...  remove one attribute from each path\n"),
            std::string::npos);
  EXPECT_NE(help.find("  restore [-P] [--threads N] [FILE|-]\n"
                      "                        write back"),
            std::string::npos);
  EXPECT_NE(help.find("Options:\n"
                      "  -h, --help            show this help; 'sorv_attr COMMAND --help' shows a "
                      "command's own\n"
                      "      --version         show the version\n"),
            std::string::npos);
}

TEST_F(SorvAttrTest, DoubleDashEndsTheOptionsAndNegativeNumbersAreValues) {
  makeFile("-f");
  // A negative number is taken as a VALUE without any mark, but a file whose name starts with a
  // dash needs "--" before it or "./" in front of its name.
  EXPECT_EQ(tool({"set", "N", "SHRT", "-5", "--", "-f"}).status, 0);
  EXPECT_EQ(tool({"set", "M", "SHRT", "-6", "./-f"}).status, 0);
  // After an early "--" every argument is an operand, so -0x7 is the value and -f the path.
  EXPECT_EQ(tool({"set", "--", "L", "LLNG", "-0x7", "-f"}).status, 0);
  // POSIXLY_CORRECT stops no option after an operand: they stay where GNU tools take them.
  setenv("POSIXLY_CORRECT", "1", 1);
  EXPECT_EQ(tool({"get", "N", "--", "-f"}).out, "-5\n");
  // The option stands after the operands and must still be read with the variable set. The number
  // -6 in 16 bits is 0xfffa, stored low byte first as fa ff.
  EXPECT_EQ(tool({"get", "M", "./-f", "-e", "hex"}).out, "0xfaff\n");
  // The environment belongs to the whole test process, so the variable is taken out again before
  // the next runs and tests.
  unsetenv("POSIXLY_CORRECT");
  EXPECT_EQ(tool({"get", "L", "./-f"}).out, "-7\n");
  // -0 is an option of the commands that have it.
  EXPECT_EQ(tool({"get", "-0", "N", "./-f"}).out, std::string("-5\0", 3));
}

TEST_F(SorvAttrTest, ControlBytesShowAsQuestionMarksOnATerminalOnlyAndJsonEscapesThem) {
  // Just a probe: where no pseudo-terminal can be opened the test is skipped, and this one is
  // closed at once because it is not used for the runs.
  int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  if (terminal < 0) {
    GTEST_SKIP() << "no pseudo-terminals here";
  }
  close(terminal);
  makeFile("f\x1b");
  setTyped("f\x1b", "ctl\x01\x7f", "CSTR", std::string("a\0", 2));
  std::string line = "\tctl\x01\x7f\tText (CSTR)\t2\tforeign\ta\n";
  EXPECT_EQ(tool({"list", "-l", "f\x1b"}).out, "f\x1b" + line);
  EXPECT_EQ(toolOnTerminal({"list", "-l", "f\x1b"}).out, "f?\tctl??\tText (CSTR)\t2\tforeign\ta\n");
  std::string json =
      "{\"path\":\"f\\u001b\",\"name\":\"ctl\\u0001\\u007f\",\"type\":\"CSTR\",\"type_name\":"
      "\"Text\",\"size\":2,\"origin\":\"foreign\"}\n";
  EXPECT_EQ(tool({"list", "--json", "f\x1b"}).out, json);
  // JSON is the same on a terminal as in a pipe: the escapes already keep control bytes out, 0x7f
  // included, so nothing is left to be replaced and no name loses a byte.
  EXPECT_EQ(toolOnTerminal({"list", "--json", "f\x1b"}).out, json);
}

TEST_F(SorvAttrTest, NoControlOrBidirectionalCharacterReachesATerminal) {
  int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  if (terminal < 0) {
    GTEST_SKIP() << "no pseudo-terminals here";
  }
  close(terminal);
  // A path that would set the clipboard (OSC 52) and names and values that reverse the text
  // after them (U+202E) or isolate it (U+2066), with the other bidirectional controls.
  const std::string rlo = "\xe2\x80\xae";
  // Both the directory and the file carry such characters, so they are met in a path given as an
  // operand as well as in the names that a walk with -R finds by itself.
  const std::string path = "d" + rlo + "/f\x1b]52;c;aGk=\x07" + rlo;
  ASSERT_EQ(mkdir(at("d" + rlo).c_str(), 0755), 0);
  makeFile(path);
  setTyped(path, "T" + rlo + "xt", "CSTR", "va\xe2\x81\xa6lue\xe2\x80\x8f\xd8\x9c");
  setAttr(path, "user.u" + rlo, "raw\xe2\x80\xaa" + rlo);
  // This path does not exist, which brings its bytes into the error messages and not only into the
  // listings.
  std::string missing = "gone" + rlo + "\x1b[2J";
  std::vector<std::vector<std::string>> commands = {
      {"list", path},
      {"list", "-l", path},
      {"list", "-l", "--json", path},
      {"list", "-R", "-l", "d" + rlo},
      {"get", "T" + rlo + "xt", path},
      {"get", "-H", "user.u" + rlo, path},
      {"get", "-e", "text", "T" + rlo + "xt", path},
      {"get", "Missing" + rlo, path, missing},
      {"set", "N", "LONG", "4" + rlo, path},
      {"set", "N" + rlo, "LONG", "4", missing},
      {"rm", "Missing" + rlo, path, missing},
      {"rename", "Missing" + rlo, "New" + rlo, path},
      {"dump", path},
      {"dump", "-e", "text", path},
      {"dump", "-R", "d" + rlo, missing},
      {"copy", path, missing},
      {"clear", missing},
      {"scan", path},
      {"list", "--bogus" + rlo},
      {"index", "query", "--db", "names.db", "true"},
      {"index", "query", "--db", "names.db", "--print", "T" + rlo + "xt", "true"},
      {"index", "query", "--db", "names.db", "true", missing},
      {"index", "stats", "--db", "names.db"},
  };
  // The index is built before the loop, as the index commands in the table read names.db.
  ASSERT_EQ(tool({"index", "build", "--db", "names.db", "d" + rlo}).status, 0);
  // Looks for the controls that this test puts into its names and values, the bidirectional ones
  // as their UTF-8 bytes. A new control used above must be added here as well, or its passing
  // would go unnoticed.
  auto clean = [](const std::string& out) {
    for (std::string_view control : {"\x1b", "\x07", "\xe2\x80\xaa", "\xe2\x80\xae", "\xe2\x80\x8f",
                                     "\xe2\x81\xa6", "\xd8\x9c"}) {
      if (out.find(control) != std::string::npos) {
        return false;
      }
    }
    return true;
  };
  for (const std::vector<std::string>& command : commands) {
    ToolRun run = toolOnTerminal(command);
    EXPECT_TRUE(clean(run.out)) << command[0] << " " << command[1] << ":\n" << run.out;
    // No output would hold no control byte either, so a command that printed nothing must not
    // count as a success. Commands that merely fail, such as set with a bad number, meet this
    // through the message that they write to the same terminal.
    EXPECT_NE(run.out, "") << command[0] << " " << command[1];
  }
  // The dump names the missing file, so restore has to print that name in its complaint. The
  // stream is a temporary and is closed at the end of the statement, before the tool opens the
  // file.
  std::ofstream(at("dump")) << "# file: " << missing << "\nuser.x=0x41\n";
  EXPECT_TRUE(clean(toolOnTerminal({"restore", "dump"}).out));
  // The separate listing program is held to the same rule, with one path that exists and one that
  // does not.
  ChildRun listed = runOnTerminal([&] {
    enterDirectory();
    execute({SORV_LISTATTR_PATH, path, missing});
    return 127;
  });
  EXPECT_TRUE(clean(listed.out)) << listed.out;
  // Into a pipe every byte passes; what the terminal shows of a dump restores the same bytes.
  ToolRun piped = tool({"dump", "-e", "text", path});
  // Replacing is a matter of the terminal alone: in a pipe the raw bytes of U+202E must still be
  // there, or a dump kept in a file would lose them.
  EXPECT_NE(piped.out.find(rlo), std::string::npos);
  // Keeps the dump as a terminal shows it, clears the file and restores from that text. The last
  // comparison, made through a pipe, proves that the escapes shown in place of the controls still
  // say which bytes they stand for.
  std::ofstream(at("shown")) << toolOnTerminal({"dump", "-e", "text", path}).out;
  ASSERT_EQ(tool({"clear", "-m", "-", path}).status, 0);
  ToolRun restored = tool({"restore", "shown"});
  EXPECT_EQ(restored.status, 0) << restored.err;
  EXPECT_EQ(tool({"dump", "-e", "text", path}).out, piped.out);
}

TEST_F(SorvAttrTest, OutputThatCannotBeWrittenFailsTheRun) {
  makeFile("f");
  setTyped("f", "N", "LONG", kLong42);
  std::vector<std::string> command = toolLine({"list", "f"});
  ChildRun run = runInChild([&](int errorFd) {
    // Every write to /dev/full fails with "no space left". A run whose lines were lost must say so
    // and end with 1, or a script would take the missing output for an empty listing.
    int full = open("/dev/full", O_WRONLY);
    if (full < 0 || dup2(full, 1) < 0) {
      // Differs from the 127 below, so a failed run tells whether the output could not be set up
      // or the tool could not be started.
      return 126;
    }
    dup2(errorFd, 2);
    enterDirectory();
    execute(command);
    return 127;
  });
  EXPECT_EQ(run.trace, "sorv_attr: write error: No space left on device\n");
  EXPECT_EQ(run.exitStatus, 1);
}

// A file, a directory with a file and a link in it, links to both, a link to a link and one to
// nothing.
class LinkTest : public SorvAttrTest {
 protected:
  void SetUp() override {
    SorvAttrTest::SetUp();
    makeFile("f");
    setTyped("f", "N", "LONG", kLong42);
    ASSERT_EQ(mkdir(at("d").c_str(), 0700), 0);
    makeFile("d/x");
    setTyped("d/x", "X", "BYTE", "\x01");
    setTyped("d", "D", "BYTE", "\x02");
    // A relative target is resolved from the directory that holds the link, so d/inner needs
    // "../f" to reach the file f. The targets are passed as they stand, and only the place of the
    // link goes through at().
    for (auto [target, link] : {std::pair{"f", "lf"},
                                {"lf", "llf"},
                                {"d", "ld"},
                                {"../f", "d/inner"},
                                {"nowhere", "dangling"}}) {
      ASSERT_EQ(symlink(target, at(link).c_str()), 0);
    }
  }
};

TEST_F(LinkTest, WithoutDereferenceARefusalOnALinkSaysSoAndNamesTheOption) {
  // Appended to the message where the path is itself a link. Linux keeps user attributes off
  // symbolic links, so a read finds none and a write is not permitted, which by itself would
  // puzzle someone who meant the target.
  const std::string hint = " (a symbolic link: -L follows it)\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"get", "N", "lf"}, "sorv_attr: lf: N: No such attribute" + hint},
      {{"set", "N", "LONG", "1", "lf"}, "sorv_attr: lf: N: Operation not permitted" + hint},
      {{"rm", "N", "lf"}, "sorv_attr: lf: N: No such attribute" + hint},
      {{"rename", "N", "M", "lf"}, "sorv_attr: lf: N: No such attribute" + hint},
      {{"copy", "f", "lf"}, "sorv_attr: lf: N: Operation not permitted" + hint},
      // A file that is no link has no such words.
      {{"get", "M", "f"}, "sorv_attr: f: M: No such attribute\n"},
  };
  for (const Case& c : cases) {
    ToolRun run = tool(c.args);
    EXPECT_EQ(run.err, c.err) << c.args[0];
    EXPECT_EQ(run.status, 1) << c.args[0];
  }
  // What a link itself has is listed and dumped: nothing.
  EXPECT_EQ(tool({"list", "lf", "ld"}).out, "");
  EXPECT_EQ(tool({"dump", "lf"}).out, "");
  // The commands above named lf, a link to f, with N as the attribute to set, remove and rename.
  // The value is still 42, so none of them went through the link.
  EXPECT_EQ(stored("f", "user.beos.N"), "LONG" + kLong42);
}

TEST_F(LinkTest, DereferenceFollowsLinksGivenAsPathsForEveryCommand) {
  // The link llf leads to lf and that to f, so the whole chain is followed. Each line carries the
  // path as it was typed, not the file that it ends at.
  EXPECT_EQ(tool({"get", "-L", "N", "lf", "llf", "f"}).out, "lf\t42\nllf\t42\nf\t42\n");
  ToolRun set = tool({"set", "--dereference", "M", "int8", "-5", "llf"});
  EXPECT_EQ(set.err, "");
  // Checked on f and not through the link, to show where the write landed. The number -5 in one
  // byte is 256 - 5 = 251, or 0xfb.
  EXPECT_EQ(stored("f", "user.beos.M"), "BYTE\xfb");
  EXPECT_EQ(tool({"rename", "-L", "M", "P", "lf"}).status, 0);
  EXPECT_EQ(stored("f", "user.beos.P"), "BYTE\xfb");
  EXPECT_EQ(tool({"rm", "-L", "P", "lf"}).status, 0);
  EXPECT_EQ(stored("f", "user.beos.P"), "<none>");
  // list and dump show the path as it was given, with the target's attributes.
  EXPECT_EQ(tool({"list", "-L", "-l", "lf"}).out, "lf\tN\tInt-32 (LONG)\t4\tforeign\t42\n");
  EXPECT_EQ(tool({"dump", "-L", "lf"}).out, "# file: lf\nuser.beos.N=0x4c4f4e472a000000\n\n");
  // -R follows the link of the command line, never one below it.
  EXPECT_EQ(tool({"list", "-L", "-R", "ld"}).out,
            "ld\tD\tInt-8 (BYTE)\t1\tforeign\nld/x\tX\tInt-8 (BYTE)\t1\tforeign\n");
  // Here the path given is the directory itself. The link d/inner below it leads to f; were it
  // followed, a line with f's attribute N would appear, so its absence is the point of the
  // comparison.
  EXPECT_EQ(tool({"list", "-R", "-L", "d"}).out,
            "d\tD\tInt-8 (BYTE)\t1\tforeign\nd/x\tX\tInt-8 (BYTE)\t1\tforeign\n");
  makeFile("g");
  ASSERT_EQ(symlink("g", at("lg").c_str()), 0);
  // Both ends are links: the attributes are read from f through llf and written to g through lg.
  EXPECT_EQ(tool({"copy", "-L", "llf", "lg"}).status, 0);
  EXPECT_EQ(stored("g", "user.beos.N"), "LONG" + kLong42);
  EXPECT_EQ(tool({"clear", "-L", "lg"}).status, 0);
  EXPECT_EQ(stored("g", "user.beos.N"), "<none>");
  // A link to nothing is a missing file; the other paths go on.
  ToolRun dangling = tool({"list", "-L", "dangling", "lf"});
  EXPECT_EQ(dangling.out, "lf\tN\tInt-32 (LONG)\t4\tforeign\n");
  EXPECT_EQ(dangling.err, "sorv_attr: dangling: No such file or directory\n");
  EXPECT_EQ(dangling.status, 1);
  ToolRun get = tool({"get", "-L", "N", "dangling"});
  EXPECT_EQ(get.err, "sorv_attr: dangling: No such file or directory\n");
  EXPECT_EQ(get.status, 1);
}

// The values are written as they are, without paths, quotes or escapes: the one of b holds a
// newline and a NUL, and both pass through before the newline that ends each value. A path without
// the attribute adds nothing to the output, and tells of itself by a message and the status.
TEST_F(SorvAttrTest, OnlyValuesWritesEachValueAloneForEveryPath) {
  makeFile("a");
  makeFile("b");
  makeFile("c");
  setAttr("a", "user.xdg.origin.url", "https://example.org/x");
  setAttr("b", "user.xdg.origin.url", std::string("two\nlines\0", 10));
  setAttr("c", "user.other", "o");
  ToolRun run = tool({"get", "--only-values", "user.xdg.origin.url", "a", "b", "c", "a"});
  EXPECT_EQ(run.out, "https://example.org/x\n" + std::string("two\nlines\0", 10) +
                         "\nhttps://example.org/x\n");
  EXPECT_EQ(run.err, "sorv_attr: c: user.xdg.origin.url: No such attribute\n");
  EXPECT_EQ(run.status, 1);
  // With -0 a NUL takes the place of the newline after each value: the URL has 21 characters, so
  // two of them make 2 * (21 + 1) = 44 bytes.
  EXPECT_EQ(tool({"get", "--only-values", "-0", "user.xdg.origin.url", "a", "a"}).out,
            std::string("https://example.org/x\0https://example.org/x\0", 44));
  // The use in a script: the shell drops the last newline from $(...), so the variable holds the
  // URL and nothing else.
  EXPECT_EQ(shell("url=$($A get --only-values user.xdg.origin.url a) && echo \"[$url]\""),
            "[https://example.org/x]\n");
  // A terminal is shown no control character of a value.
  setAttr("c", "user.xdg.origin.url", std::string("\x1b]0;title\x07\0end", 14));
  // Even here the terminal gets one question mark for each control byte, the NUL included: the
  // 0x07 and the NUL after the title give the two that stand before "end".
  EXPECT_EQ(toolOnTerminal({"get", "--only-values", "user.xdg.origin.url", "c"}).out,
            "?]0;title??end\n");
  for (std::vector<std::string> args : {std::vector<std::string>{"-H"}, {"-e", "hex"}}) {
    // Puts the command in front of the options of each round and the operands behind them, which
    // makes "get --only-values -H NAME a" and "get --only-values -e hex NAME a". Both ask for a
    // form that bare bytes cannot have, so they are refused as usage errors.
    args.insert(args.begin(), {"get", "--only-values"});
    args.insert(args.end(), {"user.xdg.origin.url", "a"});
    ToolRun refused = tool(args);
    EXPECT_EQ(refused.err,
              "sorv_attr: get: --only-values writes the bytes of each value alone: no -H, no -e\n"
              "Try 'sorv_attr get --help'.\n");
    EXPECT_EQ(refused.status, 2);
  }
}

}  // namespace
