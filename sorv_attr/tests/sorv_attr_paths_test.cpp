// End to end: the paths that each command takes from lists (--files-from, --files0-from), which
// must do what the same paths do as operands, as xargs -0 hands them over: lists of lines and of
// NUL-ended paths, from files and standard input, with hostile names; each path that no file can
// have refused with its line number and the rest done; the bounds of a path's length and of the
// walk's batches at both sides; and memory that stays flat whatever the length of the list.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "sorv_attr/tests/ToolFixture.h"

namespace {

using namespace std::string_literals;

class PathsTest : public ToolFixture {
 protected:
  void SetUp() override {
    ToolFixture::SetUp();
    // tmpfs, where a hundred thousand files are made quickly.
    if (mount("tmpfs", root.c_str(), "tmpfs", 0, "size=512m") != 0) {
      GTEST_SKIP() << "cannot mount tmpfs here: " << strerror(errno);
    }
    fMounted = true;
  }

  void TearDown() override {
    if (fMounted) {
      umount2(root.c_str(), MNT_DETACH);
    }
    ToolFixture::TearDown();
  }

  /// Runs a shell command in the test directory, with $A the tool: its standard output, its
  /// standard error and its exit status.
  ToolRun sh(const std::string& command) {
    ToolRun run;
    run.out = shell("{ " + command + "; } 2>'" + at(".err") + "'", &run.status);
    std::ifstream file(at(".err"), std::ios::binary);
    run.err.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    unlink(at(".err").c_str());
    return run;
  }

  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(at(name), std::ios::binary) << bytes;
  }

  /// Runs a command that hands its paths to the tool with xargs, whose exit status for a run that
  /// gave 1 is 123.
  ToolRun xargs(const std::string& command) {
    ToolRun run = sh(command);
    run.status = run.status == 123 ? 1 : run.status;
    return run;
  }

  /// Every attribute of every file below the directory, as getfattr dumps them.
  std::string state(const std::string& directory) {
    return shell("cd '" + directory + "' && getfattr -R -h -d -m - -e hex . 2>&1 | sort");
  }

  bool fMounted = false;
};

// Names that a shell or a line-based reader would get wrong: blanks at either end, quotes,
// backslashes, a tab, a leading dash and '#', which a list takes as the bytes they are.
const std::vector<std::string> kNames = {"plain",       " lead",    "trail ", "it's \"q\"",
                                         "back\\slash", "tab\tbed", "-dash",  "#hash"};

std::string joined(const std::vector<std::string>& names, const std::string& prefix, char end) {
  std::string list;
  for (const std::string& name : names) {
    list += prefix + name + end;
  }
  return list;
}

TEST_F(PathsTest, EachCommandDoesWithAListWhatItDoesWithTheSamePathsAsOperands) {
  // Each command's line without its paths; the paths come from xargs -0 as operands, or from a
  // list in each form, into a directory of their own that starts the same.
  struct Case {
    std::string line;
  };
  const std::vector<Case> cases = {
      {"list -l"},
      {"list -R --json --threads 3"},
      {"dump -e text"},
      {"get N"},
      {"get -e hex N"},
      {"set N LONG -7"},
      {"set --value-file=../value N CSTR"},
      {"rm N"},
      {"rename N M"},
      {"copy ../source"},
      {"clear"},
      {"clear -m '^user\\.k'"},
  };
  struct Form {
    const char* options;
    const char* input;  // the list's file, or '-' read from the file of the paths below
    char end;
    // The option that ends the list's paths in NUL, which ends the output of list, get and
    // dump in NUL too, and so is given with the operands as well.
    const char* nul;
  };
  const std::vector<Form> forms = {
      {"--files-from=../list", "", '\n', ""},
      {"--files-from ../list", "", '\n', ""},
      {"--files-from=-", "<../list", '\n', ""},
      {"--files0-from=../list", "", '\0', ""},
      {"--files0-from=-", "<../list", '\0', "--null"},
      {"--files-from=-", "<../list", '\0', "-0"},
      {"--files-from=../half --files0-from=../list", "", '\0', ""},
  };
  write("value", "from a file\n");
  makeFile("source");
  setAttr("source", "user.k", "copied");
  setTyped("source", "T", "CSTR", std::string("t\0", 2));
  for (const Case& c : cases) {
    for (const Form& form : forms) {
      // set has no -0, which it would take for a VALUE.
      std::string nul = form.nul;
      if (c.line.rfind("set", 0) == 0 && nul == "-0") {
        nul = "--null";
      }
      std::string options = nul + " " + form.options;
      SCOPED_TRACE(c.line + " " + options);
      for (const char* side : {"operands", "listed"}) {
        std::string directory = at(side);
        ASSERT_EQ(system(("rm -rf '" + directory + "' && mkdir '" + directory + "'").c_str()), 0);
        for (const std::string& name : kNames) {
          makeFile(std::string(side) + "/" + name);
          setTyped(std::string(side) + "/" + name, "N", "LONG", std::string("\x05\0\0\0", 4));
          setAttr(std::string(side) + "/" + name, "user.k", name);
        }
        ASSERT_EQ(mkdir((directory + "/sub").c_str(), 0755), 0);
        makeFile(std::string(side) + "/sub/inner");
        setAttr(std::string(side) + "/sub/inner", "user.k", "inner");
      }
      std::vector<std::string> names = kNames;
      names.push_back("sub");
      // The list's paths: half of them in a list of lines where two lists are given.
      std::vector<std::string> first(names.begin(), names.begin() + 4);
      std::vector<std::string> rest(names.begin() + 4, names.end());
      bool two = std::string(form.options).find("half") != std::string::npos;
      write("list", joined(two ? rest : names, "", form.end));
      write("half", joined(first, "", '\n'));
      write("paths0", joined(names, "", '\0'));

      // As operands the names need "--" before them, which a list does not.
      ToolRun operands =
          xargs("cd operands && xargs -0 $A " + c.line + " " + nul + " -- <../paths0");
      ToolRun listed = sh("cd listed && $A " + c.line + " " + options + " " + form.input);
      EXPECT_EQ(listed.out, operands.out);
      EXPECT_EQ(listed.err, operands.err);
      EXPECT_EQ(listed.status, operands.status);
      std::string before = state(at("operands"));
      EXPECT_EQ(state(at("listed")), before);
    }
  }
}

TEST_F(PathsTest, OperandsComeFirstAndAListMayHoldAnyNameThatNulEnds) {
  std::string odd = "new\nline";
  for (const std::string& name : {std::string("a"), std::string("b"), odd}) {
    makeFile(name);
    setAttr(name, "user.k", "v");
  }
  write("list0", "b\0"s + odd + "\0"s);
  // The operands, then the list's paths in their order; with a list, get names each path.
  EXPECT_EQ(sh("$A get -0 --files-from=list0 user.k a | tr '\\0' '|'").out,
            "a\t\"v\"|b\t\"v\"|new\nline\t\"v\"|");
  EXPECT_EQ(sh("$A get --files0-from=list0 --no-filename user.k").out, "\"v\"\n\"v\"\n");
  EXPECT_EQ(sh("$A get --files0-from=list0 user.k").out, "b\t\"v\"\nnew\nline\t\"v\"\n");
}

TEST_F(PathsTest, ListsOfFindPrint0GiveWhatXargsGivesThem) {
  ASSERT_EQ(mkdir(at("tree").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(at("tree/d").c_str(), 0755), 0);
  for (const char* name : {"tree/x", "tree/d/y", "tree/d/z z"}) {
    makeFile(name);
    setAttr(name, "user.k", name);
  }
  for (const char* line : {"list -l", "dump", "get -H user.k"}) {
    SCOPED_TRACE(line);
    std::string find = "find tree -print0 | sort -z | ";
    ToolRun byXargs = xargs(find + "xargs -0 $A " + std::string(line));
    ToolRun listed = sh(find + "$A " + std::string(line) + " --files0-from=-");
    EXPECT_EQ(listed.out, byXargs.out);
    EXPECT_EQ(listed.err, byXargs.err);
    EXPECT_EQ(listed.status, byXargs.status);
    EXPECT_EQ(sh(find + "$A " + std::string(line) + " -0 --files-from=-").status, byXargs.status);
  }
}

TEST_F(PathsTest, EachRefusedLineIsToldWithItsNumberAndTheRestAreDone) {
  makeFile("f");
  setAttr("f", "user.k", "v");
  // A path of 4095 bytes, the longest that the kernel takes, and one of 4096, both naming f.
  std::string longest;
  while (longest.size() < 4094) {
    longest += "./";
  }
  longest += "f";
  ASSERT_EQ(longest.size(), 4095u);
  std::string tooLong = "." + longest;
  // An empty line is passed over without a word, as tar and rsync do, and counted.
  std::string list = "f\n\n" + longest + "\n" + tooLong + "\nbad" + std::string(1, '\0') +
                     "nul\nf\n" + std::string(100000, 'x') + "\nf";
  write("list", list);
  ToolRun run = sh("$A get --files-from=list user.k");
  EXPECT_EQ(run.out, "f\t\"v\"\n" + longest + "\t\"v\"\nf\t\"v\"\nf\t\"v\"\n");
  EXPECT_EQ(run.err,
            "sorv_attr: list:4: a path of more than 4095 bytes: File name too long\n"
            "sorv_attr: list:5: a path with a NUL byte, which no file has: paths that end in NUL "
            "are read with --files0-from\n"
            "sorv_attr: list:7: a path of more than 4095 bytes: File name too long\n");
  EXPECT_EQ(run.status, 1);

  // In a list of NUL-ended paths a newline is part of a path, and the numbers count paths.
  write("list0", "f\0\0"s + tooLong + "\0f"s);
  run = sh("$A list --files0-from=list0");
  EXPECT_EQ(run.out, "f\tuser.k\tRaw (RAWT)\t1\tforeign\nf\tuser.k\tRaw (RAWT)\t1\tforeign\n");
  EXPECT_EQ(run.err, "sorv_attr: list0:3: a path of more than 4095 bytes: File name too long\n");
  EXPECT_EQ(run.status, 1);

  // Empty lines alone are no failure, at the head, between paths and at the end, in both forms.
  for (const std::string& empties : {"\n\nf\n\n\nf\n\n"s, "\0f\0\0f\0\0"s}) {
    write("empties", empties);
    bool nul = empties[0] == '\0';
    run = sh("$A get " + std::string(nul ? "--files0-from" : "--files-from") + "=empties user.k");
    EXPECT_EQ(run.out, "f\t\"v\"\nf\t\"v\"\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
  }
}

TEST_F(PathsTest, AListThatCannotBeReadIsToldBeforeAnythingIsDone) {
  makeFile("f");
  ASSERT_EQ(mkdir(at("directory").c_str(), 0755), 0);
  write("empty", "");
  write("list", "f\n");
  struct Case {
    std::string line;
    ToolRun wanted;
  };
  // Nothing is written, not even to the operands.
  ToolRun run = sh("$A set N LONG 1 f --files-from=list --files-from=missing");
  EXPECT_EQ(run.err, "sorv_attr: missing: No such file or directory\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(stored("f", "user.beos.N"), "<none>");
  const std::vector<Case> cases = {
      {"$A list --files-from=missing", {"", "sorv_attr: missing: No such file or directory\n", 1}},
      // A directory opens, and its read fails: the paths before are done.
      {"$A set N LONG 1 --files-from=directory f",
       {"", "sorv_attr: directory: Is a directory\n", 1}},
      // No paths at all is nothing to do.
      {"$A list --files-from=empty", {"", "", 0}},
      {"$A get N --files0-from=empty", {"", "", 0}},
      {"$A clear --files-from=- </dev/null", {"", "", 0}},
      // A list stands for the paths, but not for the other operands.
      {"$A get --files-from=list",
       {"", "sorv_attr: get: missing NAME\nTry 'sorv_attr get --help'.\n", 2}},
      {"$A rename N --files-from=list",
       {"", "sorv_attr: rename: missing operands: OLD NEW\nTry 'sorv_attr rename --help'.\n", 2}},
      {"$A set N LONG --files-from=list",
       {"", "sorv_attr: set: missing operands: NAME TYPE VALUE\nTry 'sorv_attr set --help'.\n", 2}},
      {"$A set --value-file=- N LONG --files-from=- <list",
       {"",
        "sorv_attr: set: standard input cannot give both the value and the paths\n"
        "Try 'sorv_attr set --help'.\n",
        2}},
      {"$A get -e raw N --files-from=list",
       {"",
        "sorv_attr: get: -e raw writes the bytes of one value alone: no --files-from\n"
        "Try 'sorv_attr get --help'.\n",
        2}},
      {"$A list --files-from",
       {"", "sorv_attr: list: option '--files-from' needs a value\nTry 'sorv_attr list --help'.\n",
        2}},
      {"$A list --files list",
       {"",
        "sorv_attr: list: option '--files' is ambiguous: --files-from --files0-from\n"
        "Try 'sorv_attr list --help'.\n",
        2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    run = sh(c.line);
    EXPECT_EQ(run.out, c.wanted.out);
    EXPECT_EQ(run.err, c.wanted.err);
    EXPECT_EQ(run.status, c.wanted.status);
  }
}

TEST_F(PathsTest, AHundredThousandPathsGiveWhatXargsGivesThem) {
  // Files of 100 directories, each with an attribute, and every tenth path missing.
  std::string paths0;
  for (int d = 0; d < 100; ++d) {
    std::string directory = "d" + std::to_string(d);
    ASSERT_EQ(mkdir(at(directory).c_str(), 0755), 0);
    for (int f = 0; f < 1000; ++f) {
      std::string name = directory + "/f" + std::to_string(f);
      if (f % 10 != 0) {
        makeFile(name);
        setAttr(name, "user.n", std::to_string(f));
      }
      paths0 += name + '\0';
    }
  }
  write("paths0", paths0);
  for (const char* line : {"list -l", "dump", "get user.n"}) {
    SCOPED_TRACE(line);
    ToolRun byXargs = xargs("xargs -0 $A " + std::string(line) + " <paths0");
    ToolRun listed = sh("$A " + std::string(line) + " --files0-from=paths0");
    EXPECT_EQ(listed.out.size(), byXargs.out.size());
    EXPECT_TRUE(listed.out == byXargs.out);
    EXPECT_TRUE(listed.err == byXargs.err);
    EXPECT_EQ(listed.status, byXargs.status);
    EXPECT_EQ(std::count(listed.err.begin(), listed.err.end(), '\n'), 10000);
  }
  // Written through a list as through xargs.
  sh("xargs -0 $A set user.n RAWT x <paths0");
  std::string before = sh("$A dump -R . | md5sum").out;
  sh("$A rm user.n --files0-from=paths0");
  EXPECT_EQ(sh("$A dump -R . | grep -c user.n").out, "0\n");
  sh("$A set user.n RAWT x --files0-from=paths0");
  EXPECT_EQ(sh("$A dump -R . | md5sum").out, before);
}

// The walk takes the paths of a list in batches of 16384 paths or about a megabyte of them:
// around each bound, the messages of refused lines and the output of the paths keep their order.
TEST_F(PathsTest, MessagesKeepTheirPlaceAmongThePathsAtEachBatchBound) {
  makeFile("f");
  setAttr("f", "user.k", "v");
  std::string line = "f\tuser.k\tRaw (RAWT)\t1\tforeign\n";
  // Where a path of 4000 bytes, "./" repeated and f, is a megabyte of them: the 263rd.
  std::string big;
  while (big.size() < 3999) {
    big += "./";
  }
  big += "f";
  std::string bigLine = big + "\tuser.k\tRaw (RAWT)\t1\tforeign\n";
  struct Case {
    size_t count;
    bool bigPaths;
  };
  for (Case c : {Case{16383, false}, Case{16384, false}, Case{16385, false}, Case{262, true},
                 Case{263, true}, Case{264, true}}) {
    for (size_t refusedAt : {c.count - 1, c.count, c.count + 1}) {
      SCOPED_TRACE(std::to_string(c.count) + (c.bigPaths ? " long paths" : "") + ", line " +
                   std::to_string(refusedAt) + " refused");
      std::string list;
      std::string wanted;
      for (size_t number = 1; number <= c.count + 2; ++number) {
        if (number == refusedAt) {
          list += "bad"s + '\0' + "nul\n";
          wanted += "sorv_attr: list:" + std::to_string(number) +
                    ": a path with a NUL byte, which no file has: paths that end in NUL are read "
                    "with --files0-from\n";
        } else {
          list += (c.bigPaths ? big : "f") + "\n";
          wanted += c.bigPaths ? bigLine : line;
        }
      }
      write("list", list);
      for (const char* options : {"--threads 4", "--threads 1 -L"}) {
        int status;
        EXPECT_TRUE(shell("$A list " + std::string(options) + " --files-from=list 2>&1", &status) ==
                    wanted);
        EXPECT_EQ(status, 1);
      }
    }
  }
}

// The peak of memory of the command's run, in KiB.
long peakKib(const std::string& command) {
  pid_t child = fork();
  if (child == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
    _exit(127);
  }
  int status;
  struct rusage usage;
  wait4(child, &status, 0, &usage);
  return usage.ru_maxrss;
}

TEST_F(PathsTest, AMillionPathsTakeTheMemoryOfAFew) {
  makeFile("f");
  setAttr("f", "user.k", "v");
  // The walk's commands at a million; those that do a path at a time, which cost more per path,
  // at 200,000.
  struct Case {
    const char* line;
    const char* many;
  };
  for (Case c : {Case{"list --threads 4", "1000000"}, Case{"dump", "1000000"},
                 Case{"get user.k", "200000"}, Case{"set user.k RAWT v", "200000"}}) {
    SCOPED_TRACE(c.line);
    // AddressSanitizer holds freed memory back from reuse for a while, which would grow with the
    // paths whatever the command keeps.
    std::string reuse = kSanitized
                            ? "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0:"
                              "thread_local_quarantine_size_kb=0 "
                            : "";
    auto peak = [&](const char* count) {
      return peakKib("cd '" + root + "' && yes ./f | head -n " + count + " | " + reuse +
                     "'" SORV_ATTR_PATH "' " + c.line + " --files-from=- >/dev/null");
    };
    long few = peak("20000");
    EXPECT_LT(peak(c.many), few + 4096) << few << " KiB for 20,000 paths";
  }
}

}  // namespace
