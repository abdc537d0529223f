// End to end: sorv_attr in the conventions of getfattr, setfattr, find and xargs: the attribute
// first and the paths last, file names as grep names them, values from files and in raw
// bytes, typed JSON, times that a zone's clocks repeat or skip, copy and clear.

#include <gtest/gtest.h>
#include <locale.h>
#include <regex.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "sorv_attr/tests/ToolFixture.h"

namespace {

// Fixes the time zone at UTC for each test, so that a time written or shown without an offset
// means the same on whatever machine runs it. The zone goes into the environment of the test
// process, which the tool and the shell commands inherit. A test that needs another zone calls
// setenv again, and the next SetUp puts UTC back.
class ConventionsTest : public ToolFixture {
 protected:
  void SetUp() override {
    ToolFixture::SetUp();
    setenv("TZ", "UTC0", 1);
  }
};

TEST_F(ConventionsTest, FindExecPlusAndXargsHandThePathsLast) {
  for (const char* name : {"a", "b c", "d\nnewline"}) {
    makeFile(name);
  }
  int status;
  // The name first, so that find's {} + ends the command and xargs adds paths at the end.
  shell("printf 'a\\0b c\\0d\\nnewline\\0' | xargs -0 $A set Count LONG -5", &status);
  EXPECT_EQ(status, 0);
  for (const char* name : {"a", "b c", "d\nnewline"}) {
    // The kernel value is the four bytes of the type and then the number, lowest byte first: -5 is
    // 0xfffffffb, stored as fb ff ff ff. The length 8 is the four of LONG and these four.
    EXPECT_EQ(stored(name, "user.beos.Count"), std::string("LONG\xfb\xff\xff\xff", 8)) << name;
  }
  // With -0 each record ends in a NUL, so the newline in the third name cannot split its record.
  // find gives no fixed order, hence sort -z, which takes the same NUL-ended records; tr then
  // makes the ends visible as '|'.
  EXPECT_EQ(shell("find . -type f -exec $A get -H -0 Count {} + | sort -z | tr '\\0' '|'", &status),
            "./a\t-5|./b c\t-5|./d\nnewline\t-5|");
  EXPECT_EQ(status, 0);
  // The hex form shows the bytes of the value without the four of its type.
  EXPECT_EQ(shell("printf 'a\\0b c\\0' | xargs -0 $A get -e hex Count"),
            "a\t0xfbffffff\nb c\t0xfbffffff\n");
  shell("find . -type f -exec $A rename Count Pages {} +", &status);
  EXPECT_EQ(status, 0);
  // Only two of the three files are handed to rm. The third keeps Pages, which shows both that rm
  // stays with the paths it is given and that rename kept type and bytes.
  shell("printf 'a\\0b c\\0' | xargs -0 $A rm Pages", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(stored("a", "user.beos.Pages"), "<none>");
  EXPECT_EQ(stored("d\nnewline", "user.beos.Pages"), std::string("LONG\xfb\xff\xff\xff", 8));
}

TEST_F(ConventionsTest, FileNamesAsGrepNamesThemAndRawBytesAlone) {
  makeFile("f");
  makeFile("g");
  // The length is given because a string built from the bare literal would end at its first NUL.
  // This value has a NUL inside and none at its end; the text form stops at that NUL and gives
  // "two", while raw gives all nine bytes.
  setTyped("f", "T", "CSTR", std::string("two\0parts", 9));
  setTyped("g", "T", "CSTR", std::string("one\0", 4));
  // One path prints without its name and several print with it, unless -H or --no-filename says
  // otherwise. Raw output adds no name, separator or newline. "--no-f" tries a shortened long
  // option.
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"get", "T", "f"}, "two\n"},
      {{"get", "-H", "T", "f"}, "f\ttwo\n"},
      {{"get", "--with-filename", "T", "f"}, "f\ttwo\n"},
      {{"get", "T", "f", "g"}, "f\ttwo\ng\tone\n"},
      {{"get", "--no-filename", "T", "f", "g"}, "two\none\n"},
      {{"get", "--no-f", "-0", "T", "f", "g"}, std::string("two\0one\0", 8)},
      {{"get", "-e", "raw", "T", "f"}, std::string("two\0parts", 9)},
      {{"get", "-eraw", "T", "g"}, std::string("one\0", 4)},
      // The last of -H and --no-filename counts.
      {{"get", "-H", "--no-filename", "-e", "raw", "T", "g"}, std::string("one\0", 4)},
  };
  for (const Case& c : cases) {
    ToolRun run = tool(c.args);
    EXPECT_EQ(run.out, c.out) << c.args[1];
    EXPECT_EQ(run.status, 0) << run.err;
  }
}

TEST_F(ConventionsTest, ValuesComeFromFilesAndStandardInput) {
  makeFile("f");
  makeFile("g");
  std::ofstream(at("text")) << "line one\nline two\n";
  // The four bytes of the LONG -5, as they are stored.
  std::ofstream(at("bytes")) << std::string("\xfb\xff\xff\xff", 4);
  std::ofstream(at("nul")) << std::string("no closing nul\0inside", 21);
  int status;
  // The cases run in order on the same two files, and the last one reads the S of f that the third
  // one stored. In the first, the file's 18 bytes lose their newline and gain a closing NUL, so
  // with CSTR the stored value is 4 + 17 + 1 = 22 bytes. Where 42 comes through the pipe, it is
  // stored as the byte 0x2a, which is '*', and three zeros.
  struct Case {
    std::string command;
    std::string kernelName;
    std::string stored;
  } cases[] = {
      // A text file's last newline is no part of its text.
      {"$A set --value-file text Note CSTR f g", "user.beos.Note",
       std::string("CSTRline one\nline two\0", 22)},
      {"$A set --value-file=bytes -e raw N LONG f g", "user.beos.N", "LONG\xfb\xff\xff\xff"},
      {"$A set --value-file nul -e raw S CSTR f g", "user.beos.S",
       "CSTR" + std::string("no closing nul\0inside", 21)},
      {"printf 42 | $A set --value-file - N LONG f g", "user.beos.N",
       std::string("LONG*\0\0\0", 8)},
      // A type without a text form takes the file's bytes.
      {"$A set --value-file bytes R RECT f g", "user.beos.R", "RECT\xfb\xff\xff\xff"},
      {"$A get -e raw S f | $A set --value-file - -e raw Copy CSTR g", "user.beos.Copy",
       "CSTR" + std::string("no closing nul\0inside", 21)},
  };
  for (const Case& c : cases) {
    shell(c.command, &status);
    EXPECT_EQ(status, 0) << c.command;
    // g is the last path of each command. For the cases that read standard input together with f
    // and g, this shows that the value, which a pipe gives only once, reaches the later path too.
    EXPECT_EQ(stored("g", c.kernelName), c.stored) << c.command;
  }
  // A value that does not fit its type is a usage error, with status 2 and the hint to --help. A
  // value file that cannot be opened, below, is a failure at run time: status 1 and no hint.
  ToolRun wrongWidth = tool({"set", "--value-file", "text", "-e", "raw", "N", "LONG", "f"});
  EXPECT_EQ(wrongWidth.err,
            "sorv_attr: set: a LONG value is 4 bytes, not the 18 of 'text'\n"
            "Try 'sorv_attr set --help'.\n");
  EXPECT_EQ(wrongWidth.status, 2);
  ToolRun missing = tool({"set", "--value-file", "absent", "N", "LONG", "f"});
  EXPECT_EQ(missing.err, "sorv_attr: absent: No such file or directory\n");
  EXPECT_EQ(missing.status, 1);
}

TEST_F(ConventionsTest, LocalTimesThatRepeatOrSkipAndLeapSeconds) {
  makeFile("f");
  // Berlin's clocks went from 03:00 back to 02:00 on 2024-10-27, so 02:30 came first at +02:00 and
  // an hour later at +01:00. On 2024-03-31 they went from 02:00 to 03:00, so 02:30 did not occur.
  setenv("TZ", "Europe/Berlin", 1);
  ToolRun twice = tool({"set", "W", "TIME", "2024/10/27, 02:30:00", "f"});
  EXPECT_EQ(twice.err,
            "sorv_attr: set: invalid TIME value '2024/10/27, 02:30:00': a local time that occurs "
            "twice in this time zone, as 2024-10-27T02:30:00+02:00 and as "
            "2024-10-27T02:30:00+01:00: give it with its offset\nTry 'sorv_attr set --help'.\n");
  EXPECT_EQ(twice.status, 2);
  // The refused value must leave nothing behind, not even an empty attribute.
  EXPECT_EQ(stored("f", "user.beos.W"), "<none>");
  for (const char* offset : {"+02:00", "+01:00"}) {
    std::string text = std::string("2024-10-27T02:30:00") + offset;
    ASSERT_EQ(tool({"set", "W", "TIME", text, "f"}).status, 0);
    // The plain form has no offset, so both moments print alike here. The JSON form checked next
    // carries the offset and tells them apart.
    EXPECT_EQ(tool({"get", "W", "f"}).out, "2024/10/27, 02:30:00\n");
    EXPECT_NE(tool({"list", "-l", "--json", "f"}).out.find("\"value\":\"" + text + "\""),
              std::string::npos);
  }
  ToolRun skipped = tool({"set", "W", "TIME", "2024-03-31T02:30:00", "f"});
  EXPECT_EQ(skipped.err,
            "sorv_attr: set: invalid TIME value '2024-03-31T02:30:00': a local time that the "
            "clocks of this time zone skip\nTry 'sorv_attr set --help'.\n");
  // Every other time that get prints, set reads back to the same bytes.
  ASSERT_EQ(tool({"set", "W", "TIME", "2024-10-27T03:30:00", "f"}).status, 0);
  // The output ends with a newline that is no part of the time, so it is cut off before the text
  // goes back to set. 03:30 comes after the repeated hour and is unambiguous.
  std::string shown = tool({"get", "W", "f"}).out;
  std::string bytes = stored("f", "user.beos.W");
  ASSERT_EQ(tool({"set", "W", "TIME", shown.substr(0, shown.size() - 1), "f"}).status, 0);
  EXPECT_EQ(stored("f", "user.beos.W"), bytes);

  // The zones under right/ count leap seconds, and not every system installs them. GTEST_SKIP
  // leaves the test here, so the checks that do without such a zone come before it.
  if (access("/usr/share/zoneinfo/right/UTC", R_OK) != 0) {
    GTEST_SKIP() << "no zone with leap seconds (right/UTC) here";
  }
  setenv("TZ", "right/UTC", 1);
  ASSERT_EQ(tool({"set", "W", "TIME", "2016-12-31T23:59:60", "f"}).status, 0);
  EXPECT_EQ(tool({"get", "W", "f"}).out, "2016/12/31, 23:59:60\n");
  ASSERT_EQ(tool({"set", "W", "TIME", "2016/12/31, 23:59:60", "f"}).status, 0);
  EXPECT_EQ(tool({"get", "W", "f"}).out, "2016/12/31, 23:59:60\n");
  // A second of 60 is taken only where the zone's table has a leap second: the end of 2016 had
  // one, the end of June 2016 had none.
  ToolRun noLeap = tool({"set", "W", "TIME", "2016-06-30T23:59:60", "f"});
  EXPECT_EQ(noLeap.err,
            "sorv_attr: set: invalid TIME value '2016-06-30T23:59:60': no leap second in the "
            "rules of this time zone ends that minute\nTry 'sorv_attr set --help'.\n");
}

TEST_F(ConventionsTest, JsonValuesByTypeAndAlwaysTheirBytes) {
  // The value is null where the bytes do not fit the type: two bytes for a LONG, 2 for a BOOL, a
  // NUL inside a CSTR, or raw bytes that are not UTF-8. The bytes, in base64 and without the type,
  // are given even then. A closing NUL is left out of the value but kept in the bytes, so "hello
  // world" encodes 12 bytes. The 64-bit numbers must appear with every digit, which a detour
  // through a double would lose.
  struct Case {
    const char* type;
    std::string bytes;
    std::string json;
  } cases[] = {
      {"LONG", std::string("\xfb\xff\xff\xff", 4), "\"value\":-5,\"bytes\":\"+////w==\""},
      {"LLNG", std::string("\xff\xff\xff\xff\xff\xff\xff\x7f", 8),
       "\"value\":9223372036854775807,\"bytes\":\"/////////38=\""},
      {"ULLG", std::string(8, '\xff'), "\"value\":18446744073709551615,\"bytes\":\"//////////8=\""},
      {"UBYT", "\xff", "\"value\":255,\"bytes\":\"/w==\""},
      {"BOOL", std::string("\x01", 1), "\"value\":true,\"bytes\":\"AQ==\""},
      {"BOOL", std::string("\0", 1), "\"value\":false,\"bytes\":\"AA==\""},
      {"BOOL", "\x02", "\"value\":null,\"bytes\":\"Ag==\""},
      {"TIME", "\x80\x1a\xe1\x65", "\"value\":\"2024-03-01T00:00:00Z\",\"bytes\":\"gBrhZQ==\""},
      {"CSTR", std::string("hello world\0", 12),
       "\"value\":\"hello world\",\"bytes\":\"aGVsbG8gd29ybGQA\""},
      {"CSTR", "no nul", "\"value\":\"no nul\",\"bytes\":\"bm8gbnVs\""},
      {"CSTR", std::string("a\0b", 3), "\"value\":null,\"bytes\":\"YQBi\""},
      {"LONG", "\x01\x02", "\"value\":null,\"bytes\":\"AQI=\""},
      {"RAWT", "https://x/", "\"value\":\"https://x/\",\"bytes\":\"aHR0cHM6Ly94Lw==\""},
      {"RAWT", "\xff\xfe", "\"value\":null,\"bytes\":\"//4=\""},
  };
  for (const Case& c : cases) {
    makeFile("f");
    setTyped("f", "V", c.type, c.bytes);
    std::string out = tool({"list", "-l", "--json", "f"}).out;
    // The leading origin and the closing brace with its newline pin value and bytes as the last
    // two members of the object, with nothing after them.
    EXPECT_NE(out.find(",\"origin\":\"foreign\"," + c.json + "}\n"), std::string::npos) << out;
    // The next case starts from a new file, so an attribute left by this one cannot satisfy its
    // check.
    ASSERT_EQ(unlink(at("f").c_str()), 0);
  }
}

TEST_F(ConventionsTest, JsonTimesCarryTheOffsetOfTheirZoneToTheMinute) {
  makeFile("f");
  setTyped("f", "When", "TIME", "\x80\x1a\xe1\x65");  // 2024-03-01T00:00:00Z
  // The sign in a POSIX zone is the reverse of the one shown: XYZ-5 lies east and prints +05:00.
  // XYZ3:30 lies west, so midnight of 1 March becomes 20:30 of the day before, which in 2024 is 29
  // February.
  struct Case {
    const char* zone;  // POSIX rules: the offset west of Greenwich
    std::string shown;
  } cases[] = {
      {"UTC0", "2024-03-01T00:00:00Z"},          {"XYZ-5", "2024-03-01T05:00:00+05:00"},
      {"XYZ-5:30", "2024-03-01T05:30:00+05:30"}, {"XYZ-5:45", "2024-03-01T05:45:00+05:45"},
      {"XYZ3:30", "2024-02-29T20:30:00-03:30"},  {"XYZ-14", "2024-03-01T14:00:00+14:00"},
  };
  for (const Case& c : cases) {
    setenv("TZ", c.zone, 1);
    std::string out = tool({"list", "-l", "--json", "f"}).out;
    EXPECT_NE(out.find("\"value\":\"" + c.shown + "\""), std::string::npos) << c.zone << out;
    // set reads it back to the same moment.
    ToolRun set = tool({"set", "Again", "TIME", c.shown, "f"});
    EXPECT_EQ(set.err, "") << c.zone;
    // The bytes are the same for each zone, since what is stored is the moment and not the zone it
    // was written in.
    EXPECT_EQ(stored("f", "user.beos.Again"), "TIME\x80\x1a\xe1\x65") << c.zone;
  }
}

TEST_F(ConventionsTest, NullEndsTheRecordsOfListAndTheFileLinesOfDump) {
  makeFile("a\nb");
  setTyped("a\nb", "N", "LONG", std::string("\x2a\0\0\0", 4));
  // list leaves the newline in the name as it is, because the NUL marks the end of the record.
  // dump, below, still writes it as \012 and uses the NUL only after the "# file:" line; the
  // attribute line and the blank line keep their newlines.
  EXPECT_EQ(tool({"list", "-0", "a\nb"}).out,
            std::string("a\nb\tN\tInt-32 (LONG)\t4\tforeign\0", 30));
  EXPECT_EQ(tool({"dump", "--null", "a\nb"}).out,
            std::string("# file: a\\012b\0user.beos.N=0x4c4f4e472a000000\n\n", 47));
  // restore reads both ends of a "# file:" line.
  int status;
  shell("$A dump -0 . \"$(printf 'a\\nb')\" > dump", &status);
  // Without this removal the last check would hold even if restore did nothing.
  ASSERT_EQ(removexattr(at("a\nb").c_str(), "user.beos.N"), 0);
  shell("$A restore dump", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(stored("a\nb", "user.beos.N"), std::string("LONG\x2a\0\0\0", 8));
}

TEST_F(ConventionsTest, CopyAndClearLeaveAccessListsAlone) {
  makeFile("src");
  makeFile("dst");
  makeFile("other");
  setTyped("src", "T", "CSTR", std::string("x\0", 2));
  setAttr("src", "user.raw", std::string("\0\xff", 2));
  setAttr("src", "trusted.mark", "t");
  setAttr("dst", "user.kept", "k");
  // setfacl may be absent or the file system may refuse access lists, so its success is remembered
  // and decides whether the last check runs.
  bool acl = system(("setfacl -m u:nobody:r '" + at("src") + "' 2>/dev/null").c_str()) == 0;
  ToolRun copied = tool({"copy", "src", "dst", "other"});
  EXPECT_EQ(copied.out + copied.err, "");
  EXPECT_EQ(copied.status, 0);
  for (const char* name : {"dst", "other"}) {
    EXPECT_EQ(stored(name, "user.beos.T"), std::string("CSTRx\0", 6));
    EXPECT_EQ(stored(name, "user.raw"), std::string("\0\xff", 2));
    EXPECT_EQ(stored(name, "trusted.mark"), "t");
    EXPECT_EQ(stored(name, "system.posix_acl_access"), "<none>");
  }
  // copy adds to what the target has; an attribute that the source lacks stays.
  EXPECT_EQ(stored("dst", "user.kept"), "k");
  ASSERT_EQ(tool({"copy", "-m", "^trusted\\.", "src", "dst"}).status, 0);

  // The missing path is reported and sets the status to 1, but does not keep dst from being
  // cleared.
  ToolRun cleared = tool({"clear", "dst", "missing"});
  EXPECT_EQ(cleared.err, "sorv_attr: missing: No such file or directory\n");
  EXPECT_EQ(cleared.status, 1);
  // With no buffer and size 0, llistxattr gives the length of the list of names, each with its
  // closing NUL. sizeof counts that NUL as well, so equality, here at 13, means that this one name
  // is left.
  EXPECT_EQ(llistxattr(at("dst").c_str(), nullptr, 0), ssize_t(sizeof "trusted.mark"));
  // The pattern also matches the name of the access list, yet src must still have it below: clear
  // leaves it alone even when asked by name.
  ASSERT_EQ(tool({"clear", "-m", "^trusted\\.|acl", "dst", "src"}).status, 0);
  EXPECT_EQ(llistxattr(at("dst").c_str(), nullptr, 0), 0);
  EXPECT_EQ(stored("src", "trusted.mark"), "<none>");
  EXPECT_EQ(stored("src", "user.raw"), std::string("\0\xff", 2));
  if (acl) {
    EXPECT_NE(stored("src", "system.posix_acl_access"), "<none>");
  }
}

TEST_F(ConventionsTest, ClearWithoutAPatternRemovesTheUserNamespaceAlone) {
  makeFile("f");
  setAttr("f", "user.gone", "1");
  // A typed attribute lies under user.beos., so it belongs to the user namespace and has to go
  // too.
  setTyped("f", "Gone", "LONG", std::string(4, '\0'));
  // "user." further in is no namespace of its own.
  setAttr("f", "trusted.user.keep", "k");
  ToolRun cleared = tool({"clear", "f"});
  EXPECT_EQ(cleared.out + cleared.err, "");
  EXPECT_EQ(cleared.status, 0);
  EXPECT_EQ(llistxattr(at("f").c_str(), nullptr, 0), ssize_t(sizeof "trusted.user.keep"));
}

// Gives each test a file f whose names both match and nearly match the patterns tried, so that the
// tool's choice can be held against getfattr's on the same file. makeNames also serves to build f
// anew after a test has changed it.
class PatternTest : public ConventionsTest {
 protected:
  void SetUp() override {
    ConventionsTest::SetUp();
    makeNames("f");
  }

  // Runs that almost match, on which a matcher that backtracks takes time exponential in their
  // length: 25 and 200 bytes.
  void makeNames(const std::string& file) {
    makeFile(file);
    for (const std::string& name :
         {"user." + std::string(20, 'a'), "user." + std::string(195, 'a'),
          "user." + repeat("ab", 97) + "c", "user." + repeat("ab", 97) + "a",
          std::string("user.aac"), std::string("user.b"), std::string("trusted.ab")}) {
      setAttr(file, name, "v");
    }
  }

  static std::string repeat(const std::string& text, int times) {
    std::string repeated;
    for (int i = 0; i < times; ++i) {
      repeated += text;
    }
    return repeated;
  }

  // The attribute lines of getfattr's dump of a path, without its "# file:" line.
  std::string attributesOf(const std::string& path) {
    // The first line holds the path, so it is dropped to let the dumps of two files be compared. A
    // file without attributes gives an empty string.
    return shell("getfattr -h -d -m - -e hex '" + path + "' | sed 1d");
  }

  // A shell command that runs with a limit on the processor time it may take.
  static std::string limited(const std::string& command) { return "ulimit -t 10; " + command; }
};

TEST_F(PatternTest, DumpCopyAndClearChooseTheNamesThatGetfattrChooses) {
  for (const char* pattern :
       {"(a*)*b", "(a|aa)*c", "^user\\.(a|b|ab)*$", "^trusted\\.", "[[:alpha:]]b$", "-"}) {
    SCOPED_TRACE(pattern);
    // Single quotes keep the shell from touching the pattern, which works as long as no pattern
    // contains one.
    std::string quoted = std::string("'") + pattern + "'";
    int status;
    std::string expected = shell("getfattr -d -m " + quoted + " -e hex f", &status);
    ASSERT_EQ(status, 0);
    // An empty expectation would let a tool that selects nothing pass, so each pattern has to
    // match at least one name. Of the names set by makeNames, "(a|aa)*c" picks two: user.aac and
    // the long one that ends in c.
    ASSERT_NE(expected, "");
    // The limit is set in the shell that popen starts and passes to the tool. A matcher that runs
    // away is killed after ten seconds of processor time, and the status check below fails instead
    // of the test hanging.
    EXPECT_EQ(shell(limited("$A dump -m " + quoted + " f"), &status), expected);
    EXPECT_EQ(status, 0);

    makeFile("copy");
    shell(limited("$A copy -m " + quoted + " f copy"), &status);
    EXPECT_EQ(status, 0);
    // Cutting the expectation after its first newline removes "# file: f", as attributesOf does
    // for the copy, so only the attributes are compared.
    EXPECT_EQ(attributesOf("copy"), expected.substr(expected.find('\n') + 1));
    ASSERT_EQ(unlink(at("copy").c_str()), 0);

    // What clear leaves is what is left once each name that getfattr lists is removed.
    makeFile("g");
    // Makes g a twin of f by renaming the file in getfattr's dump, then removes each name that
    // getfattr lists for the pattern. The sed drops the "# file:" line and the blank one, leaving
    // one name a line, which is enough because none of these names contains a newline.
    shell(
        "getfattr -d -m - -e hex f | sed 's/^# file: f$/# file: g/' | setfattr --restore=- && "
        "getfattr -m " +
        quoted +
        " g | sed '1d;/^$/d' | while read -r name; do "
        "setfattr -x \"$name\" g; done");
    shell(limited("$A clear -m " + quoted + " f"), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(attributesOf("f"), attributesOf("g"));
    ASSERT_EQ(unlink(at("g").c_str()), 0);
    // clear has changed f, so it is built again in full for the next pattern.
    ASSERT_EQ(unlink(at("f").c_str()), 0);
    makeNames("f");
  }
}

TEST_F(PatternTest, AnExpressionThatDoesNotCompileOrAsksTooMuchIsAUsageError) {
  // Only a marker in the table: the loop below replaces it with what the C library says about the
  // pattern, so that its wording need not be written here.
  const std::string regerrorText = "the C library's text";
  const std::string backReference =
      "back-references are no part of extended regular expressions and can take time "
      "exponential in a name's length";
  const std::string tooLarge = "more than 512 parts once each repetition is written out";
  const std::string tooDeep = "groups nested more than 32 deep";
  const std::string tooEmpty = "more than 12 repetitions of what can match nothing";
  // The bounds are tried on both sides: 512 plain letters pass and 513 do not, and a{511} passes
  // where a{512} does not. Repetitions multiply when nested, so the short (a{0,255}){0,255} stands
  // for 255 times 255, or 65025, letters.
  struct Case {
    std::string pattern;
    std::string reason;  // empty: taken
  } cases[] = {
      {"(", regerrorText},
      {"a{2", regerrorText},
      {"(a)\\1", backReference},
      {"^user\\.(.*)(.*)\\1\\2x", backReference},
      // A backslash in a bracket expression is a character of its own, and one before a
      // backslash escapes it.
      {"[\\1]", ""},
      {"[]\\1]", ""},
      {"[[:alpha:]\\1]", ""},
      {"a\\\\1", ""},
      // What the C library's regcomp would take the stack or minutes for, at each bound.
      {repeat("a", 512), ""},
      {repeat("a", 513), tooLarge},
      {"a{511}", ""},
      {"a{512}", tooLarge},
      {"(){32767}", tooLarge},
      {"(a{0,255}){0,255}", tooLarge},
      {"a{,511}", ""},
      {"a{,512}", tooLarge},
      {repeat("(", 32) + repeat(")", 32), ""},
      {repeat("(", 33) + repeat(")", 33), tooDeep},
      {"^" + repeat("(b*)*", 12), ""},
      {"^" + repeat("(b*)*", 13), tooEmpty},
      {"^a?++++", tooEmpty},
      {"a??????+++++()", tooEmpty},
  };
  for (const Case& c : cases) {
    std::string reason = c.reason;
    if (reason == regerrorText) {
      regex_t compiled;
      // The pattern is compiled here only to learn the error. There is nothing to free, as the
      // assertion below ends the test if it compiles after all.
      int refused = regcomp(&compiled, c.pattern.c_str(), REG_EXTENDED | REG_NOSUB);
      ASSERT_NE(refused, 0) << c.pattern;
      char text[256];
      regerror(refused, &compiled, text, sizeof text);
      reason = text;
    }
    // The same pattern goes through each command that takes -m, since each must refuse it under
    // its own name. copy has f as both source and target, so it needs no second file.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"dump", "-m", c.pattern, "f"},
                                               {"copy", "-m", c.pattern, "f", "f"},
                                               {"clear", "-m", c.pattern, "f"}}) {
      ToolRun run = tool(args);
      if (reason.empty()) {
        EXPECT_EQ(run.err, "") << args[0] << " " << c.pattern;
        EXPECT_EQ(run.status, 0) << args[0] << " " << c.pattern;
        // A pattern that was taken may match every name, as "^" followed by (b*)* does, and clear
        // then removes what makeNames set. Putting one attribute back gives the next command a
        // name to match.
        setAttr("f", "user.b", "v");
      } else {
        EXPECT_EQ(run.err, "sorv_attr: " + args[0] + ": invalid REGEX '" + c.pattern +
                               "': " + reason + "\nTry 'sorv_attr " + args[0] + " --help'.\n");
        EXPECT_EQ(run.status, 2) << args[0] << " " << c.pattern;
      }
    }
  }
}

TEST_F(PatternTest, CharactersAreThoseOfTheUsersLocaleAsForGetfattr) {
  // Opened only to learn whether the locale exists, and freed at once. The runs below choose their
  // locale through LC_ALL in their own environment.
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  if (utf8 == locale_t(0)) {
    GTEST_SKIP() << "no C.UTF-8 locale here";
  }
  freelocale(utf8);
  // A byte that is no part of a character, and a character of two bytes.
  setAttr("f", "user.x\xffy", "1");
  // In C.UTF-8 these two bytes are one character, so "x.y" fits the name; in C each byte is a
  // character and it takes "x..y". The test writes down neither result but asks getfattr under the
  // same locale.
  setAttr("f", "user.x\xc3\xa9y", "2");
  for (const char* locale : {"C", "C.UTF-8"}) {
    for (const char* pattern : {"^user\\.x.y$", "^user\\.x..y$", "^user\\.x[^a]y$"}) {
      SCOPED_TRACE(std::string(locale) + " " + pattern);
      std::string environment = std::string("LC_ALL=") + locale + " ";
      std::string quoted = std::string(" '") + pattern + "' ";
      std::string expected = shell(environment + "getfattr -d -e hex -m" + quoted + "f");
      EXPECT_EQ(shell(environment + "$A dump -m" + quoted + "f"), expected);
    }
  }
}

TEST_F(ConventionsTest, ProgressCountsTheWalkOnStandardErrorAndErasesItself) {
  ASSERT_EQ(mkdir(at("tree").c_str(), 0755), 0);
  makeFile("tree/a");
  setAttr("tree/a", "user.x", "1");
  ToolRun shown = tool({"list", "-R", "--progress", "tree"});
  EXPECT_EQ(shown.out, "tree/a\tuser.x\tRaw (RAWT)\t1\tforeign\n");
  // The first entry draws the line; the end erases it.
  EXPECT_EQ(shown.err.rfind("\r1 entries, 0 attributes\033[K", 0), 0u) << shown.err;
  // The last four bytes are a carriage return and the three of the sequence that erases to the end
  // of the line, so no remnant of the count stays on the terminal.
  EXPECT_EQ(shown.err.substr(shown.err.size() - 4), "\r\033[K");
  EXPECT_EQ(shown.status, 0);
  // Standard error is no terminal here: nothing by default.
  EXPECT_EQ(tool({"dump", "-R", "tree"}).err, "");
  // Of the two opposite options the later one counts.
  EXPECT_EQ(tool({"dump", "-R", "--progress", "--no-progress", "tree"}).err, "");
}

}  // namespace
