// End to end: sorv_attr find over real trees: whole outputs in the walk's order from any number
// of threads, each output form, exit statuses as find and grep give them, the error caret, links
// never followed, other mounts left out with -x, and no file opened.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sorv_attr/tests/ToolFixture.h"

namespace {

class FindTest : public ToolFixture {
 protected:
  void SetUp() override {
    ToolFixture::SetUp();
    makeDirectory("t");
    makeDirectory("t/docs");
    makeDirectory("t/docs/old");
    makeFile("t/docs/a.txt");
    makeFile("t/docs/b.pdf");
    makeFile("t/docs/old/c.txt");
    makeFile("t/plain");
    setTyped("t/docs/a.txt", "Pages", "LONG", int32(12));
    setTyped("t/docs/a.txt", "Title", "CSTR", std::string("Quarterly Report\0", 17));
    setTyped("t/docs/b.pdf", "Pages", "LONG", int32(3));
    setTyped("t/docs/old/c.txt", "Pages", "LLNG", int64(-9223372036854775807 - 1));
    setAttr("t/docs/old/c.txt", "user.xdg.tags", "work, urgent");
    setTyped("t/docs", "Pages", "ULLG", std::string(8, '\xff'));
  }

  void makeDirectory(const std::string& name) { ASSERT_EQ(mkdir(at(name).c_str(), 0755), 0); }

  static std::string int32(int32_t value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
  }
  static std::string int64(int64_t value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
  }
};

TEST_F(FindTest, QueriesGiveTheMatchingPathsInTheWalksOrder) {
  struct Case {
    const char* query;
    const char* out;
  };
  const Case cases[] = {
      {"Pages", "t/docs\nt/docs/a.txt\nt/docs/b.pdf\nt/docs/old/c.txt\n"},
      {"Pages >= 10", "t/docs\nt/docs/a.txt\n"},
      // Exact across signed and unsigned 64 bits, never through a double.
      {"Pages == 18446744073709551615", "t/docs\n"},
      {"Pages < -9223372036854775807", "t/docs/old/c.txt\n"},
      // A missing attribute makes a comparison false, and its negation true.
      {"!(Pages >= 10)", "t\nt/docs/b.pdf\nt/docs/old\nt/docs/old/c.txt\nt/plain\n"},
      {"Pages != 3 && @type == f", "t/docs/a.txt\nt/docs/old/c.txt\n"},
      {"Title ~ \"report\" && Pages in [12, 13]", "t/docs/a.txt\n"},
      {"Title ==[cw] \"quarterly\"", "t/docs/a.txt\n"},
      {"has(user.xdg.tags, \"urgent\")", "t/docs/old/c.txt\n"},
      {"{P*} && @name ==[c] \"*.TXT\"", "t/docs/a.txt\nt/docs/old/c.txt\n"},
      {"@path ~ \"/old\" || type(Pages) == LONG",
       "t/docs/a.txt\nt/docs/b.pdf\nt/docs/old\n"
       "t/docs/old/c.txt\n"},
      {"@size == 7 && !Pages", "t/plain\n"},
      {"false", ""},
      // A name that the kernel refuses is one that no file has.
      {"user. || `user.` == 1", ""},
      {"!user.", "t\nt/docs\nt/docs/a.txt\nt/docs/b.pdf\nt/docs/old\nt/docs/old/c.txt\nt/plain\n"},
  };
  for (const Case& test : cases) {
    for (const char* threads : {"1", "3", "16"}) {
      ToolRun run = tool({"find", "--threads", threads, test.query, "t"});
      EXPECT_EQ(run.out, test.out) << test.query << " on " << threads << " threads";
      EXPECT_EQ(run.err, "") << test.query;
      EXPECT_EQ(run.status, 0) << test.query;
    }
  }
}

TEST_F(FindTest, NulEndedPathsGoToXargs) {
  makeFile("t/docs/new\nline");
  setTyped("t/docs/new\nline", "Pages", "LONG", int32(40));
  int status = -1;
  std::string out = shell("\"$A\" find -0 'Pages >= 10' t | xargs -0 -n1 printf '<%s>'", &status);
  EXPECT_EQ(out, "<t/docs><t/docs/a.txt><t/docs/new\nline>");
  EXPECT_EQ(status, 0);
  // The paths may come from a list too, the query still first.
  out = shell("printf 't/docs/old\\0t/plain\\0' | \"$A\" find -0 --files-from - Pages | tr '\\0' ,",
              &status);
  EXPECT_EQ(out, "t/docs/old/c.txt,");
  EXPECT_EQ(status, 0);
}

TEST_F(FindTest, RowsCountsAndQuietRuns) {
  ToolRun json = tool({"find", "--json", "Pages >= 10 && Title", "t/docs"});
  EXPECT_EQ(json.out,
            "{\"path\":\"t/docs/a.txt\",\"name\":\"Pages\",\"type\":\"LONG\",\"type_name\":"
            "\"Int-32\",\"size\":4,\"value\":12,\"bytes\":\"DAAAAA==\"}\n"
            "{\"path\":\"t/docs/a.txt\",\"name\":\"Title\",\"type\":\"CSTR\",\"type_name\":"
            "\"Text\",\"size\":17,\"value\":\"Quarterly Report\",\"bytes\":"
            "\"UXVhcnRlcmx5IFJlcG9ydAA=\"}\n");
  // --print names what is written; a match without any of them is its path alone.
  ToolRun print = tool({"find", "--print", "user.xdg.tags,Title", "@type == f", "t"});
  EXPECT_EQ(print.out,
            "t/docs/a.txt\tTitle\tText (CSTR)\t17\tQuarterly Report\n"
            "t/docs/b.pdf\n"
            "t/docs/old/c.txt\tuser.xdg.tags\tRaw (RAWT)\t12\t\"work, urgent\"\n"
            "t/plain\n");
  // A path that is no UTF-8 comes with its bytes, as in list --json.
  makeFile("t/caf\xe9");
  setTyped("t/caf\xe9", "Pages", "LONG", int32(1));
  EXPECT_EQ(tool({"find", "--json", "Pages == 1", "t"}).out,
            "{\"path\":\"t/caf\xef\xbf\xbd\",\"path_bytes\":\"dC9jYWbp\",\"name\":\"Pages\","
            "\"type\":\"LONG\",\"type_name\":\"Int-32\",\"size\":4,\"value\":1,\"bytes\":"
            "\"AQAAAA==\"}\n");
  ASSERT_EQ(unlink(at("t/caf\xe9").c_str()), 0);
  ToolRun count = tool({"find", "--count", "Pages", "t"});
  EXPECT_EQ(count.out, "4\n");
  ToolRun none = tool({"find", "--count", "Nothing", "t"});
  EXPECT_EQ(none.out, "0\n");
  EXPECT_EQ(none.status, 0);
  ToolRun quiet = tool({"find", "-q", "Pages", "t"});
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.status, 0);
  ToolRun quietNone = tool({"find", "-q", "Nothing", "t"});
  EXPECT_EQ(quietNone.status, 1);
}

TEST_F(FindTest, ExitStatusesAreFindsAndGreps) {
  ToolRun missing = tool({"find", "Pages", "t/docs/b.pdf", "nowhere", "t/docs/a.txt"});
  EXPECT_EQ(missing.out, "t/docs/b.pdf\nt/docs/a.txt\n");
  EXPECT_EQ(missing.err, "sorv_attr: nowhere: No such file or directory\n");
  EXPECT_EQ(missing.status, 1);
  // Nothing that matches is no failure, as for find.
  EXPECT_EQ(tool({"find", "Nothing", "t"}).status, 0);
  // A match is success with -q, also after a path that failed, as for grep -q.
  EXPECT_EQ(tool({"find", "-q", "Pages", "nowhere", "t"}).status, 0);
  EXPECT_EQ(tool({"find", "-q", "Nothing", "nowhere", "t"}).status, 1);
  ToolRun noPath = tool({"find", "Pages"});
  EXPECT_EQ(noPath.err, "sorv_attr: find: missing PATH\nTry 'sorv_attr find --help'.\n");
  EXPECT_EQ(noPath.status, 2);
  EXPECT_EQ(tool({"find"}).status, 2);
  EXPECT_EQ(tool({"find", "--threads", "0", "Pages", "t"}).status, 2);
  EXPECT_EQ(tool({"find", "--print", "", "Pages", "t"}).status, 2);
}

TEST_F(FindTest, AQueryThatDoesNotParseShowsWhereItStopped) {
  ToolRun run = tool({"find", "Pages >= 10 && Titel ~ ", "t"});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "sorv_attr: find: the query does not parse: expected a quoted text after ~\n"
            "  Pages >= 10 && Titel ~ \n"
            "                         ^\n"
            "Try 'sorv_attr find --help'.\n");
  EXPECT_EQ(run.status, 2);
  // The caret counts characters, and a control byte shows as '?'.
  ToolRun wide = tool({"find", "Títel\t== 'x", "t"});
  EXPECT_EQ(wide.err.substr(wide.err.find('\n') + 1),
            "  Títel?== 'x\n"
            "             ^\n"
            "Try 'sorv_attr find --help'.\n");
  EXPECT_EQ(wide.status, 2);
}

TEST_F(FindTest, ReadsThatFailAreReportedAndTheWalkGoesOn) {
  if (!canDropToNobody()) {
    GTEST_SKIP() << "needs root and setpriv to run as an unprivileged user";
  }
  ASSERT_EQ(chmod(at("t/docs/old").c_str(), 0), 0);
  ChildRun run = runInChild([&](int errorFd) {
    dup2(errorFd, 2);
    enterDirectory();
    std::vector<std::string> command = kAsNobody;
    command.insert(command.end(), {SORV_ATTR_PATH, "find", "Pages", "t"});
    execute(command);
    return 127;
  });
  chmod(at("t/docs/old").c_str(), 0755);
  EXPECT_EQ(run.out, "t/docs\nt/docs/a.txt\nt/docs/b.pdf\n");
  // Its attribute cannot be read without the right to read it, and its entries cannot be listed.
  EXPECT_EQ(run.trace,
            "sorv_attr: t/docs/old: Pages: Permission denied\n"
            "sorv_attr: t/docs/old: Permission denied\n");
  EXPECT_EQ(run.exitStatus, 1);
}

TEST_F(FindTest, LinksAreNeverFollowed) {
  ASSERT_EQ(symlink("docs", at("t/to-docs").c_str()), 0);
  ASSERT_EQ(symlink("docs/a.txt", at("t/to-a").c_str()), 0);
  EXPECT_EQ(tool({"find", "Pages >= 10", "t"}).out, "t/docs\nt/docs/a.txt\n");
  EXPECT_EQ(tool({"find", "@type == l", "t"}).out, "t/to-a\nt/to-docs\n");
  // A link given as a path is the link, as find -P has it.
  EXPECT_EQ(tool({"find", "-P", "@type", "t/to-docs"}).out, "");
  EXPECT_EQ(tool({"find", "@type == l", "t/to-docs"}).out, "t/to-docs\n");
  // -L follows a link given as a path, shown as given, and never one below it.
  EXPECT_EQ(tool({"find", "-L", "Pages >= 10", "t/to-a", "t/to-docs"}).out,
            "t/to-a\nt/to-docs\nt/to-docs/a.txt\n");
  EXPECT_EQ(tool({"find", "-L", "@type == l", "t"}).out, "t/to-a\nt/to-docs\n");
  // The last of -L and -P counts, as for find.
  EXPECT_EQ(tool({"find", "-L", "-P", "Pages", "t/to-a"}).out, "");
  ToolRun nowhere = tool({"find", "-L", "Pages", "t/docs/a.txt", "t/missing"});
  EXPECT_EQ(nowhere.out, "t/docs/a.txt\n");
  EXPECT_EQ(nowhere.status, 1);
}

TEST_F(FindTest, OneFileSystemLeavesOtherMountsOut) {
  makeDirectory("t/mnt");
  if (mount("tmpfs", at("t/mnt").c_str(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  makeFile("t/mnt/inner");
  ToolRun all = tool({"find", "@name == \"*inner*\" || @name == \"mnt\"", "t"});
  ToolRun one = tool({"find", "-x", "@name == \"*inner*\" || @name == \"mnt\"", "t"});
  umount2(at("t/mnt").c_str(), MNT_DETACH);
  EXPECT_EQ(all.out, "t/mnt\nt/mnt/inner\n");
  EXPECT_EQ(one.out, "");
  EXPECT_EQ(one.status, 0);
  if (mount(at("t/docs/old").c_str(), at("t/docs/old").c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "cannot bind-mount here";
  }
  ToolRun self = tool({"find", "-x", "--threads", "1", "Pages", "t"});
  umount2(at("t/docs/old").c_str(), MNT_DETACH);
  EXPECT_EQ(self.out, "t/docs\nt/docs/a.txt\nt/docs/b.pdf\n");
}

TEST_F(FindTest, NoFileIsOpenedAndEachFileCostsOneRead) {
  if (access("/usr/bin/strace", X_OK) != 0 || kSanitized) {
    GTEST_SKIP() << "needs strace, and a run without sanitizers";
  }
  int status = -1;
  std::string calls = shell(
      "strace -f -qq -e trace=%file,%desc -o calls \"$A\" find --threads 1 "
      "'Pages >= 10' t >/dev/null && cat calls && rm calls",
      &status);
  EXPECT_EQ(status, 0);
  // Directories are opened to be read; no other file is, and a file that is no directory is
  // read once, for its first term, and looked at never.
  for (const char* file : {"a.txt", "b.pdf", "c.txt", "plain"}) {
    size_t reads = 0;
    size_t other = 0;
    for (size_t at = calls.find(file); at != std::string::npos; at = calls.find(file, at + 1)) {
      size_t begin = calls.rfind('\n', at) + 1;
      std::string line = calls.substr(begin, calls.find('\n', at) - begin);
      if (line.find(" write(1,") != std::string::npos) {
        continue;
      }
      if (line.find("getxattr(") != std::string::npos) {
        ++reads;
      } else {
        ++other;
        ADD_FAILURE() << line;
      }
    }
    EXPECT_EQ(reads, 1u) << file;
    EXPECT_EQ(other, 0u) << file;
  }
}

}  // namespace
