// End to end: what restore and set take from outside, a dump or a value file that someone else
// wrote. restore stays below its working directory and goes through no symbolic link; a NUL
// that the kernel would cut a name or path at is refused; every read is bounded, each bound
// tried at both of its sides, on tmpfs, which holds values of the kernel's largest size. Beside
// setfattr --restore wherever both take the same input.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "sorv_attr/tests/ToolFixture.h"
#include "tests/ReadOnlyBind.h"

namespace {

constexpr size_t kMaxValue = 65536;
constexpr size_t kMaxLine = 263168;

class InputTest : public ToolFixture {
 protected:
  void SetUp() override {
    ToolFixture::SetUp();
    ASSERT_EQ(mkdir(at("mnt").c_str(), 0755), 0);
    if (mount("tmpfs", at("mnt").c_str(), "tmpfs", 0, "size=256m") != 0) {
      GTEST_SKIP() << "cannot mount tmpfs here: " << strerror(errno);
    }
    fMounted = true;
    ASSERT_EQ(mkdir(at("mnt/work").c_str(), 0755), 0);
  }

  void TearDown() override {
    if (fMounted) {
      umount2(at("mnt").c_str(), MNT_DETACH);
    }
    ToolFixture::TearDown();
  }

  /// Runs the tool in the directory below the test's, with at most this much address space
  /// when it is not 0.
  ToolRun toolIn(const std::string& directory, const std::vector<std::string>& args,
                 rlim_t addressSpace = 0) {
    std::vector<std::string> command = toolLine(args);
    std::string where = at(directory);
    ChildRun run = runInChild([&](int errorFd) {
      dup2(errorFd, 2);
      enterDirectory();
      if (chdir(where.c_str()) != 0) {
        return 126;
      }
      if (addressSpace != 0) {
        struct rlimit limit = {addressSpace, addressSpace};
        setrlimit(RLIMIT_AS, &limit);
      }
      execute(command);
      return 127;
    });
    return {run.out, run.trace, run.exitStatus};
  }

  /// Restores the dump in mnt/work; with -P when absolute.
  ToolRun restore(const std::string& dump, bool absolute = false) {
    std::ofstream(at("dump"), std::ios::binary) << dump;
    std::vector<std::string> args = {"restore"};
    if (absolute) {
      args.push_back("-P");
    }
    args.push_back(at("dump"));
    return toolIn("mnt/work", args);
  }

  bool fMounted = false;
};

// The longest line that holds an attribute: a name of 255 bytes and a value of the kernel's
// largest size, every byte of both an octal escape, and a carriage return.
std::string longestLine(std::string* name) {
  *name = "user." + std::string(250, 'n');
  std::string line;
  for (char c : *name) {
    char escape[5];
    snprintf(escape, sizeof escape, "\\%03o", static_cast<unsigned char>(c));
    line += escape;
  }
  line += "=\"";
  for (size_t i = 0; i < kMaxValue; ++i) {
    line += "\\000";
  }
  return line + "\"\r";
}

TEST_F(InputTest, RestoreKeepsEachBoundAtBothSides) {
  makeFile("mnt/work/f");
  makeFile("mnt/work/g");
  std::string name;
  std::string longest = longestLine(&name);
  ASSERT_EQ(longest.size(), kMaxLine);
  // A path of 4095 bytes, the kernel's longest, made one directory at a time.
  std::string deep;
  int directory = open(at("mnt/work").c_str(), O_PATH | O_DIRECTORY);
  for (int i = 0; i < 16; ++i) {
    std::string component(254, char('a' + i));
    ASSERT_EQ(mkdirat(directory, component.c_str(), 0755), 0);
    int next = openat(directory, component.c_str(), O_PATH | O_DIRECTORY);
    close(directory);
    directory = next;
    deep += component + "/";
  }
  int file = openat(directory, std::string(15, 'f').c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(file, 0);
  std::string deepest = deep + std::string(15, 'f');
  ASSERT_EQ(deepest.size(), 4095u);

  ToolRun run = restore(
      "# file: f\n"
      "user.largest=0x" +
      std::string(2 * kMaxValue, '7') + "\n" + "user.larger=0x" +
      std::string(2 * kMaxValue + 2, '7') + "\n" + longest + "\n" + "n" + longest + "\n" +
      "user.after=0x01\n"
      "# file: " +
      deepest +
      "\n"
      "user.deep=0x02\n"
      "# file: " +
      deepest +
      "f\n"
      "user.deeper=0x03\n"
      "# file: g\n"
      "user.g=0x04\n"
      "# file: " +
      std::string(kMaxLine, 'p') +
      "\n"
      "user.nowhere=0x05\n");
  std::string dump = at("dump");
  EXPECT_EQ(run.err,
            "sorv_attr: " + dump + ":3: f: user.larger: Argument list too long\n" + "sorv_attr: " +
                dump + ":5: a line of more than 263168 bytes, longer than any name " +
                "and value: Argument list too long\n" + "sorv_attr: " + dump +
                ":9: a path of more than 4095 bytes: File name too long\n" + "sorv_attr: " + dump +
                ":13: a path of more than 4095 bytes: File name too long\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(stored("mnt/work/f", "user.largest"), std::string(kMaxValue, '\x77'));
  EXPECT_EQ(stored("mnt/work/f", name), std::string(kMaxValue, '\0'));
  EXPECT_EQ(stored("mnt/work/f", "user.after"), "\x01");
  char value[4];
  EXPECT_EQ(fgetxattr(file, "user.deep", value, sizeof value), 1);
  close(file);
  close(directory);
  EXPECT_EQ(shell("cd mnt/work && getfattr -d -m - -e hex g"), "# file: g\nuser.g=0x04\n\n");

  // setfattr writes the same two longest lines alike.
  makeFile("mnt/work/h");
  std::ofstream(at("peer")) << "# file: h\nuser.largest=0x" + std::string(2 * kMaxValue, '7') +
                                   "\n" + longest + "\n";
  int status;
  shell("cd mnt/work && setfattr --restore=../../peer", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(stored("mnt/work/h", "user.largest"), stored("mnt/work/f", "user.largest"));
  EXPECT_EQ(stored("mnt/work/h", name), stored("mnt/work/f", name));
}

TEST_F(InputTest, RestoreOfHugeLinesGoesOnInLittleMemory) {
  makeFile("mnt/work/f");
  // 100 MB in one attribute line and in one path line, each with lines to write after it.
  std::string huge = "head -c 100000000 /dev/zero | tr '\\0' a; ";
  // A sanitizer reserves more address space than the limit leaves.
  std::string limit = kSanitized ? "" : "ulimit -v 200000; ";
  int status;
  std::string err = shell("{ printf '# file: f\\nuser.huge=0x'; " + huge +
                              "printf '\\nuser.after=0x01\\n\\n# file: '; " + huge +
                              "printf '\\nuser.lost=0x02\\n\\n# file: f\\nuser.last=0x03\\n'; } | "
                              "(" +
                              limit + "cd mnt/work && $A restore 2>&1)",
                          &status);
  EXPECT_EQ(err,
            "sorv_attr: -:2: a line of more than 263168 bytes, longer than any name and value: "
            "Argument list too long\n"
            "sorv_attr: -:5: a path of more than 4095 bytes: File name too long\n");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(shell("cd mnt/work && getfattr -d -m - -e hex f"),
            "# file: f\nuser.after=0x01\nuser.last=0x03\n\n");
}

TEST_F(InputTest, RestoreReadsALastLineWithoutEndAndEscapedQuotesAsSetfattr) {
  makeFile("mnt/work/ours");
  makeFile("mnt/work/theirs");
  std::string lines = "user.q=\"ab\\\"\"\nuser.mid=\"\\\"x\\\\\\\"\"\nuser.last=0x41";
  std::ofstream(at("ours")) << "# file: ours\n" + lines;
  std::ofstream(at("theirs")) << "# file: theirs\n" + lines;
  int ours;
  int theirs;
  shell("cd mnt/work && $A restore ../../ours", &ours);
  shell("cd mnt/work && setfattr --restore=../../theirs", &theirs);
  EXPECT_EQ(ours, 0);
  EXPECT_EQ(theirs, 0);
  EXPECT_EQ(stored("mnt/work/ours", "user.q"), "ab\"");
  EXPECT_EQ(stored("mnt/work/ours", "user.mid"), "\"x\\\"");
  EXPECT_EQ(stored("mnt/work/ours", "user.last"), "A");
  EXPECT_EQ(shell("cd mnt/work && getfattr -d -m - -e hex ours | tail -n +2"),
            shell("cd mnt/work && getfattr -d -m - -e hex theirs | tail -n +2"));
}

TEST_F(InputTest, RestoreRefusesANulInANameOrPathAndPassesOverTheBlockOfARefusedPath) {
  makeFile("mnt/work/f");
  ASSERT_EQ(mkdir(at("mnt/work/sub").c_str(), 0755), 0);
  makeFile("mnt/work/sub/g");
  ToolRun run = restore(
      "# file: f\n"
      "user.a\\000b=0x01\n"
      "user.kept=0x02\n"
      "# file: f\\000/../sub/g\n"
      "user.c=0x03\n"
      "# file: \n"
      "user.d=0x04\n"
      "\n"
      "# file: f\n"
      "user.e=0x05\n");
  std::string dump = at("dump");
  EXPECT_EQ(run.err, "sorv_attr: " + dump + ":2: a name with a NUL byte, which no attribute has\n" +
                         "sorv_attr: " + dump + ":4: a path with a NUL byte, which no file has\n" +
                         "sorv_attr: " + dump + ":6: no path after '# file: '\n");
  EXPECT_EQ(run.status, 1);
  // The attributes of a path that is refused go nowhere, not to the file before it.
  EXPECT_EQ(shell("cd mnt/work && getfattr -d -m - -e hex f sub/g"),
            "# file: f\nuser.e=0x05\nuser.kept=0x02\n\n");
}

// The messages of refused paths, after "PATH: ".
const std::string kThroughLink =
    "a symbolic link among its directories, which restore never follows";
const std::string kLeaves =
    "a path that leaves the working directory, which restore takes only with -P";
const std::string kAbsolute = "an absolute path, which restore takes only with -P";

TEST_F(InputTest, RestoreStaysBelowTheWorkingDirectoryAndGoesThroughNoLink) {
  // mnt/outside holds a directory of the test's own outside the working directory, which links
  // in the working directory lead to.
  ASSERT_EQ(mkdir(at("mnt/outside").c_str(), 0755), 0);
  makeFile("mnt/outside/t");
  makeFile("mnt/outside.txt");
  ASSERT_EQ(symlink("../outside", at("mnt/work/etc").c_str()), 0);
  ASSERT_EQ(mkdir(at("mnt/work/a").c_str(), 0755), 0);
  makeFile("mnt/work/a/b");
  makeFile("mnt/work/f");
  ASSERT_EQ(symlink("../../outside", at("mnt/work/a/lnk").c_str()), 0);
  std::string top = at("mnt");
  struct Case {
    std::string path;
    // What the path is refused for, by default and with -P; empty when it is written.
    std::string refused;
    std::string refusedWithP;
    // Where the attribute lands below mnt when it is written.
    std::string lands;
  } cases[] = {
      {"etc/t", kThroughLink, kThroughLink, ""},
      {"../outside.txt", kLeaves, "", "outside.txt"},
      {top + "/outside.txt", kAbsolute, "", "outside.txt"},
      {"a/../../outside.txt", kLeaves, "", "outside.txt"},
      {"a/./b", "", "", "work/a/b"},
      // A link in the middle, and one in an absolute path, are refused with -P too.
      {"a/lnk/t", kThroughLink, kThroughLink, ""},
      {top + "/work/etc/t", kAbsolute, kThroughLink, ""},
      {"a/..", "", "", "work"},
      {"./a/../f", "", "", "work/f"},
      // The kernel's own answer, as setfattr gets it.
      {"a/b/../f", "Not a directory", "Not a directory", ""},
  };
  for (bool absolute : {false, true}) {
    std::string prefix = absolute ? "user.p" : "user.d";
    std::string dump;
    std::string expected;
    for (size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      const std::string& refused = absolute ? c.refusedWithP : c.refused;
      dump += "# file: " + c.path + "\n" + prefix + std::to_string(i) + "=0x01\n\n";
      if (!refused.empty()) {
        expected += "sorv_attr: " + at("dump") + ":" + std::to_string(3 * i + 1) + ": " + c.path +
                    ": " + refused + "\n";
      }
    }
    ToolRun run = restore(dump, absolute);
    EXPECT_EQ(run.err, expected);
    EXPECT_EQ(run.status, 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      bool written = (absolute ? c.refusedWithP : c.refused).empty() && !c.lands.empty();
      std::string name = prefix + std::to_string(i);
      for (const char* file : {"outside.txt", "work/a/b", "work", "work/f"}) {
        EXPECT_EQ(stored(std::string("mnt/") + file, name),
                  written && c.lands == file ? "\x01" : "<none>")
            << c.path << " in " << file << (absolute ? " with -P" : "");
      }
    }
  }
  EXPECT_EQ(llistxattr(at("mnt/outside/t").c_str(), nullptr, 0), 0);
  EXPECT_EQ(llistxattr(at("mnt/outside").c_str(), nullptr, 0), 0);

  // Where neither refuses, setfattr writes the same attributes to the same files.
  ASSERT_EQ(system(("cp -a '" + at("mnt/work") + "' '" + at("mnt/peer") + "'").c_str()), 0);
  std::string both =
      "# file: a/./b\nuser.both=0x02\n\n# file: a/..\nuser.both=0x03\n\n"
      "# file: ./a/../f\nuser.both=0x04\n\n# file: a/b/../f\nuser.both=0x05\n";
  std::ofstream(at("both")) << both;
  int ours;
  int theirs;
  shell("cd mnt/work && $A restore ../../both 2>/dev/null", &ours);
  shell("cd mnt/peer && setfattr --restore=../../both 2>/dev/null", &theirs);
  EXPECT_EQ(ours, theirs);
  std::string dump = "getfattr -R -d -m '^user.both' -e hex . 2>/dev/null";
  EXPECT_EQ(shell("cd mnt/work && " + dump), shell("cd mnt/peer && " + dump));
  EXPECT_NE(shell("cd mnt/work && " + dump).find("user.both=0x04"), std::string::npos);
}

TEST_F(InputTest, ValueFileIsReadNoFurtherThanTheLargestValue) {
  makeFile("mnt/work/f");
  std::ofstream(at("mnt/largest"), std::ios::binary) << std::string(kMaxValue, 'v');
  std::ofstream(at("mnt/larger"), std::ios::binary) << std::string(kMaxValue + 1, 'v');
  std::ofstream(at("mnt/line"), std::ios::binary) << std::string(kMaxValue, 't') + "\n";
  std::ofstream(at("mnt/longer_line"), std::ios::binary) << std::string(kMaxValue + 1, 't') + "\n";
  const std::string tooLarge =
      ": more than 65536 bytes, the most that a value holds: "
      "Argument list too long\n";
  struct Case {
    std::vector<std::string> options;
    std::string file;
    std::string name;
    // The value written, or "<none>" after the error that follows "sorv_attr: FILE".
    std::string stored;
    std::string error;
  } cases[] = {
      {{"-e", "raw"}, "../largest", "user.raw", std::string(kMaxValue, 'v'), ""},
      {{"-e", "raw"}, "../larger", "user.raw2", "<none>", tooLarge},
      // A text's newline is no part of it.
      {{"--text"}, "../line", "user.text", std::string(kMaxValue, 't'), ""},
      {{"--text"}, "../longer_line", "user.text2", "<none>", tooLarge},
      {{"--text"}, "../larger", "user.text3", "<none>", tooLarge},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"set"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"--value-file", c.file, c.name, "RAWT", "f"});
    ToolRun run = toolIn("mnt/work", args);
    EXPECT_EQ(run.err, c.error.empty() ? "" : "sorv_attr: " + c.file + c.error) << c.file;
    EXPECT_EQ(run.status, c.error.empty() ? 0 : 1) << c.file;
    EXPECT_EQ(stored("mnt/work/f", c.name), c.stored) << c.file;
  }

  // Endless and huge files end at once, in little memory.
  ASSERT_EQ(truncate((at("mnt/larger")).c_str(), 1LL << 30), 0);
  ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
  std::string limit = kSanitized ? "" : "ulimit -v 200000; ";
  for (const char* file : {"/dev/zero", "mnt/larger", "fifo"}) {
    int status;
    std::string writer = std::string(file) == "fifo" ? "(timeout 60 yes > fifo &); " : "";
    std::string err = shell(writer + "(" + limit + "timeout 60 $A set --value-file " + file +
                                " -e raw V RAWT mnt/work/f 2>&1)",
                            &status);
    EXPECT_EQ(err, "sorv_attr: " + std::string(file) + tooLarge);
    EXPECT_EQ(status, 1) << file;
  }
}

}  // namespace

// A command on threads against the same on one, each on a fresh tree of kFiles files.
class ThreadsAgainstOneTest : public InputTest {
 protected:
  struct Outcome {
    std::string out;
    std::string err;
    int status;
    std::string tree;
  };

  static constexpr size_t kFiles = 400;

  static std::string file(size_t i) {
    char name[24];
    snprintf(name, sizeof name, "f%04zu", i);
    return name;
  }

  static void expectSame(const Outcome& many, const Outcome& one, const std::string& where) {
    EXPECT_EQ(many.out, one.out) << where;
    EXPECT_EQ(many.err, one.err) << where;
    EXPECT_EQ(many.status, one.status) << where;
    EXPECT_EQ(many.tree, one.tree) << where;
  }
};

// restore on threads against restore on one, on the same dump and a fresh tree each time.
class RestoreThreadsTest : public ThreadsAgainstOneTest {
 protected:

  Outcome restoreOn(const std::string& dump, const std::string& threads) {
    shell("rm -rf mnt/work && mkdir mnt/work && cd mnt/work && for i in $(seq -f %04g 0 " +
          std::to_string(kFiles - 1) + "); do : > f$i; done && ln -s . link");
    std::ofstream(at("dump"), std::ios::binary) << dump;
    ToolRun run = toolIn("mnt/work", {"restore", "--threads", threads, at("dump")});
    return {run.out, run.err, run.status,
            shell("cd mnt/work && getfattr -R -d -m - -e hex . 2>&1")};
  }

  void expectAsOnOneThread(const std::string& dump, const std::string& where) {
    Outcome one = restoreOn(dump, "1");
    Outcome many = restoreOn(dump, "16");
    expectSame(many, one, where);
    EXPECT_EQ(one.status, 1) << where;
  }
};

TEST_F(RestoreThreadsTest, ErrorsAtTheFirstMiddleAndLastFileGiveTheOutputOfOneThread) {
  // A problem of each kind that restore reports, and a file named again by another spelling.
  std::string problems =
      "user.bad=0xZZ\n"
      "user.a\\000b=1\n"
      "# file: link/f0001\nuser.through=1\n"
      "# file: ../outside\nuser.leaves=1\n"
      "# file: missing\nuser.missing=1\n"
      "\nuser.orphan=1\n"
      "user.long=" +
      std::string(kMaxLine, 'a') +
      "\n"
      "# file: ./f0003\nuser.again=\"second\"\n";
  for (size_t at : {size_t(0), kFiles / 2, kFiles - 1}) {
    std::string dump;
    for (size_t i = 0; i < kFiles; ++i) {
      dump += "# file: " + file(i) + "\nuser.a=\"" + std::to_string(i) + "\"\n";
      dump += i == at ? problems : "\n";
    }
    dump += "# file: f0002\nuser.last=0x41";
    expectAsOnOneThread(dump, "problems at file " + std::to_string(at));
  }
  EXPECT_EQ(restoreOn("", "0").status, 2);
}

TEST_F(RestoreThreadsTest, AFileLargerThanTheWindowIsAppliedInItsPlace) {
  // 80 lines of 128 KiB for one file, more than a batch of the window takes, amid others.
  std::string dump;
  for (size_t i = 0; i < kFiles; ++i) {
    dump += "# file: " + file(i) + "\nuser.a=\"" + std::to_string(i) + "\"\n";
    if (i == kFiles / 2) {
      for (int line = 0; line < 80; ++line) {
        dump += "user.big=0x" + std::string(2 * kMaxValue, char('0' + line % 10)) + "\n";
      }
      dump += "user.bad=0xZZ\n# file: f0000\nuser.back=1\nuser.bad=0xZZ\n";
    }
  }
  expectAsOnOneThread(dump, "a large file");
}

// set, copy and clear on threads against the same on one, on the same paths and a fresh tree
// each time.
class WriteThreadsTest : public ThreadsAgainstOneTest {
 protected:

  void SetUp() override {
    InputTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    // A file of a read-only mount, outside the tree that each run makes again.
    ASSERT_EQ(mkdir(at("mnt/ro-source").c_str(), 0755), 0);
    makeFile("mnt/ro-source/g");
    ASSERT_EQ(setxattr(at("mnt/ro-source/g").c_str(), "user.keep", "1", 1, 0), 0);
    fReadOnly = std::make_unique<ReadOnlyBind>(at("mnt/ro-source"), at("mnt/ro"));
  }

  void TearDown() override {
    fReadOnly.reset();
    InputTest::TearDown();
  }

  // Runs the command on a fresh tree, whose files each hold user.keep, beside a source of two
  // attributes for copy.
  Outcome runOn(const std::string& command, const std::vector<std::string>& args,
                const std::string& threads) {
    shell("rm -rf mnt/work && mkdir mnt/work && cd mnt/work && for i in $(seq -f %04g 0 " +
          std::to_string(kFiles - 1) +
          "); do : > f$i; done && ln -s f0001 link && mkfifo fifo && "
          "setfattr -n user.keep -v 1 f0* && : > src && setfattr -n user.a -v 1 src && "
          "setfattr -n user.b -v 0x00ff src");
    std::vector<std::string> line = {command, "--threads", threads};
    line.insert(line.end(), args.begin(), args.end());
    ToolRun run = toolIn("mnt/work", line);
    return {run.out, run.err, run.status,
            shell("cd mnt && getfattr -R -d -m - -e hex work ro 2>&1")};
  }

  void expectAsOnOneThread(const std::string& command, const std::vector<std::string>& args,
                           const std::string& where, Outcome* single = nullptr) {
    Outcome one = runOn(command, args, "1");
    Outcome many = runOn(command, args, "16");
    expectSame(many, one, where);
    if (single != nullptr) {
      *single = one;
    }
  }

  std::unique_ptr<ReadOnlyBind> fReadOnly;
};

TEST_F(WriteThreadsTest, FailuresAtTheFirstMiddleAndLastPathGiveTheOutputOfOneThread) {
  // A problem of each kind that set reports, a list's own among them, and a path named twice.
  std::string problems = std::string("missing\nlink\nfifo\n../ro/g\nnul") + '\0' + "byte\n" +
                         std::string(5000, 'l') + "\nf0003\n";
  for (size_t place : {size_t(0), kFiles / 2, kFiles}) {
    std::string list;
    for (size_t i = 0; i < kFiles; ++i) {
      list += (i == place ? problems : "") + file(i) + "\n";
    }
    list += place == kFiles ? problems : "";
    std::ofstream(at("list"), std::ios::binary) << list;
    std::string where = "problems before path " + std::to_string(place);
    Outcome one;
    expectAsOnOneThread("set", {"user.t", "RAWT", "0x41", "f0002", "--files-from", at("list")},
                        where, &one);
    std::string line = std::to_string(place + 5);
    std::string listName = at("list");
    EXPECT_EQ(one.err,
              "sorv_attr: missing: No such file or directory\n"
              "sorv_attr: link: user.t: Operation not permitted (a symbolic link: -L follows it)\n"
              "sorv_attr: fifo: user.t: Operation not permitted\n"
              "sorv_attr: ../ro/g: user.t: Read-only file system\n"
              "sorv_attr: " +
                  listName + ":" + line +
                  ": a path with a NUL byte, which no file has: paths that end in NUL are read "
                  "with --files0-from\n"
                  "sorv_attr: " +
                  listName + ":" + std::to_string(place + 6) +
                  ": a path of more than 4095 bytes: File name too long\n")
        << where;
    EXPECT_EQ(one.status, 1) << where;
    EXPECT_NE(one.tree.find("user.t=0x41"), std::string::npos) << where;
    // copy and clear, whose failures on the same paths differ from set's.
    expectAsOnOneThread("copy", {"src", "f0002", "--files-from", at("list")}, where, &one);
    EXPECT_EQ(one.status, 1) << where;
    EXPECT_NE(one.tree.find("user.b=0x00ff"), std::string::npos) << where;
    expectAsOnOneThread("clear", {"f0002", "--files-from", at("list")}, where, &one);
    EXPECT_EQ(one.status, 1) << where;
    EXPECT_NE(one.err.find("../ro/g: user.keep: Read-only file system"), std::string::npos)
        << where;
  }
  // The paths of --files0-from, and a list that cannot be read after the paths it gave.
  std::string nulList;
  for (size_t i = 0; i < kFiles; ++i) {
    nulList += file(i) + (i == kFiles / 2 ? std::string("\0\0missing", 10) : "") + '\0';
  }
  std::ofstream(at("list0"), std::ios::binary) << nulList;
  expectAsOnOneThread(
      "set", {"user.t", "LONG", "7", "--files0-from", at("list0"), "--files-from", at("mnt")},
      "a list of NUL-ended paths");
  for (const char* command : {"set", "copy", "clear"}) {
    EXPECT_EQ(runOn(command, {"user.t", "RAWT", "v", "f0000"}, "0").status, 2) << command;
  }
}

// Out of the ThreadSanitizer set, whose build starts no thread under strace.
using WriteThreadsBoundTest = WriteThreadsTest;

TEST_F(WriteThreadsBoundTest, FewPathsStartNoThread) {
  // strace counts the threads started; below the bound the one thread writes them all.
  for (size_t count : {size_t(15), size_t(16)}) {
    std::string paths;
    for (size_t i = 0; i < count; ++i) {
      paths += " " + file(i);
    }
    for (const char* command : {"set user.t RAWT v", "copy src", "clear"}) {
      runOn("set", {}, "1");
      std::string clones = shell(
          // LeakSanitizer refuses to run under ptrace.
          "cd mnt/work && ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
          "strace -f -qq -e trace=clone,clone3 -o ../calls \"$A\" " +
          std::string(command) + " --threads 16" + paths + " && grep -c clone ../calls || true");
      EXPECT_EQ(clones == "0\n", count < 16) << command << ", " << count << ": " << clones;
    }
  }
}
