// End to end: sorv_attr in the conventions of getfattr, setfattr, find and xargs: the attribute
// first and the paths last, file names as grep names them, values from files and in raw
// bytes, typed JSON, times that a zone's clocks repeat or skip, copy and clear.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "sorv_attr/tests/ToolFixture.h"

namespace {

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
    EXPECT_EQ(stored(name, "user.beos.Count"), std::string("LONG\xfb\xff\xff\xff", 8)) << name;
  }
  EXPECT_EQ(shell("find . -type f -exec $A get -H -0 Count {} + | sort -z | tr '\\0' '|'", &status),
            "./a\t-5|./b c\t-5|./d\nnewline\t-5|");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(shell("printf 'a\\0b c\\0' | xargs -0 $A get -e hex Count"),
            "a\t0xfbffffff\nb c\t0xfbffffff\n");
  shell("find . -type f -exec $A rename Count Pages {} +", &status);
  EXPECT_EQ(status, 0);
  shell("printf 'a\\0b c\\0' | xargs -0 $A rm Pages", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(stored("a", "user.beos.Pages"), "<none>");
  EXPECT_EQ(stored("d\nnewline", "user.beos.Pages"), std::string("LONG\xfb\xff\xff\xff", 8));
}

TEST_F(ConventionsTest, FileNamesAsGrepNamesThemAndRawBytesAlone) {
  makeFile("f");
  makeFile("g");
  setTyped("f", "T", "CSTR", std::string("two\0parts", 9));
  setTyped("g", "T", "CSTR", std::string("one\0", 4));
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
  std::ofstream(at("bytes")) << std::string("\xfb\xff\xff\xff", 4);
  std::ofstream(at("nul")) << std::string("no closing nul\0inside", 21);
  int status;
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
      {"$A set --value-file bytes R DBLE f g", "user.beos.R", "DBLE\xfb\xff\xff\xff"},
      {"$A get -e raw S f | $A set --value-file - -e raw Copy CSTR g", "user.beos.Copy",
       "CSTR" + std::string("no closing nul\0inside", 21)},
  };
  for (const Case& c : cases) {
    shell(c.command, &status);
    EXPECT_EQ(status, 0) << c.command;
    EXPECT_EQ(stored("g", c.kernelName), c.stored) << c.command;
  }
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
  setenv("TZ", "Europe/Berlin", 1);
  ToolRun twice = tool({"set", "W", "TIME", "2024/10/27, 02:30:00", "f"});
  EXPECT_EQ(twice.err,
            "sorv_attr: set: invalid TIME value '2024/10/27, 02:30:00': a local time that occurs "
            "twice in this time zone, as 2024-10-27T02:30:00+02:00 and as "
            "2024-10-27T02:30:00+01:00: give it with its offset\nTry 'sorv_attr set --help'.\n");
  EXPECT_EQ(twice.status, 2);
  EXPECT_EQ(stored("f", "user.beos.W"), "<none>");
  for (const char* offset : {"+02:00", "+01:00"}) {
    std::string text = std::string("2024-10-27T02:30:00") + offset;
    ASSERT_EQ(tool({"set", "W", "TIME", text, "f"}).status, 0);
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
  std::string shown = tool({"get", "W", "f"}).out;
  std::string bytes = stored("f", "user.beos.W");
  ASSERT_EQ(tool({"set", "W", "TIME", shown.substr(0, shown.size() - 1), "f"}).status, 0);
  EXPECT_EQ(stored("f", "user.beos.W"), bytes);

  if (access("/usr/share/zoneinfo/right/UTC", R_OK) != 0) {
    GTEST_SKIP() << "no zone with leap seconds (right/UTC) here";
  }
  setenv("TZ", "right/UTC", 1);
  ASSERT_EQ(tool({"set", "W", "TIME", "2016-12-31T23:59:60", "f"}).status, 0);
  EXPECT_EQ(tool({"get", "W", "f"}).out, "2016/12/31, 23:59:60\n");
  ASSERT_EQ(tool({"set", "W", "TIME", "2016/12/31, 23:59:60", "f"}).status, 0);
  EXPECT_EQ(tool({"get", "W", "f"}).out, "2016/12/31, 23:59:60\n");
  ToolRun noLeap = tool({"set", "W", "TIME", "2016-06-30T23:59:60", "f"});
  EXPECT_EQ(noLeap.err,
            "sorv_attr: set: invalid TIME value '2016-06-30T23:59:60': no leap second in the "
            "rules of this time zone ends that minute\nTry 'sorv_attr set --help'.\n");
}

TEST_F(ConventionsTest, JsonValuesByTypeAndAlwaysTheirBytes) {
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
    EXPECT_NE(out.find(",\"origin\":\"foreign\"," + c.json + "}\n"), std::string::npos) << out;
    ASSERT_EQ(unlink(at("f").c_str()), 0);
  }
}

TEST_F(ConventionsTest, NullEndsTheRecordsOfListAndTheFileLinesOfDump) {
  makeFile("a\nb");
  setTyped("a\nb", "N", "LONG", std::string("\x2a\0\0\0", 4));
  EXPECT_EQ(tool({"list", "-0", "a\nb"}).out,
            std::string("a\nb\tN\tInt-32 (LONG)\t4\tforeign\0", 30));
  EXPECT_EQ(tool({"dump", "--null", "a\nb"}).out,
            std::string("# file: a\\012b\0user.beos.N=0x4c4f4e472a000000\n\n", 47));
  // restore reads both ends of a "# file:" line.
  int status;
  shell("$A dump -0 . \"$(printf 'a\\nb')\" > dump", &status);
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
  EXPECT_EQ(stored("dst", "user.kept"), "k");
  ASSERT_EQ(tool({"copy", "-m", "^trusted\\.", "src", "dst"}).status, 0);

  ToolRun cleared = tool({"clear", "dst", "missing"});
  EXPECT_EQ(cleared.err, "sorv_attr: missing: No such file or directory\n");
  EXPECT_EQ(cleared.status, 1);
  EXPECT_EQ(llistxattr(at("dst").c_str(), nullptr, 0), ssize_t(sizeof "trusted.mark"));
  ASSERT_EQ(tool({"clear", "-m", "^trusted\\.|acl", "dst", "src"}).status, 0);
  EXPECT_EQ(llistxattr(at("dst").c_str(), nullptr, 0), 0);
  EXPECT_EQ(stored("src", "trusted.mark"), "<none>");
  EXPECT_EQ(stored("src", "user.raw"), std::string("\0\xff", 2));
  if (acl) {
    EXPECT_NE(stored("src", "system.posix_acl_access"), "<none>");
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
  EXPECT_EQ(shown.err.substr(shown.err.size() - 4), "\r\033[K");
  EXPECT_EQ(shown.status, 0);
  // Standard error is no terminal here: nothing by default.
  EXPECT_EQ(tool({"dump", "-R", "tree"}).err, "");
  EXPECT_EQ(tool({"dump", "-R", "--progress", "--no-progress", "tree"}).err, "");
}

}  // namespace
