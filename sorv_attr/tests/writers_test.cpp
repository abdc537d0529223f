// End to end: both commands on a file that another process writes all the time, on the local disk
// and on a tmpfs. A file whose contents grow or whose attribute names come and go is listed,
// read and fetched like any other: every run ends with status 0, nothing on standard error, and
// the attributes that stay in place all shown. A file that another process replaces again and
// again is never shown as a mix of two files.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "sorv_attr/tests/ToolFixture.h"

namespace {

// The writer's names: 150 bytes each with the namespace, so that the name list grows and shrinks
// by 151 bytes at a time.
std::string writerName(int i) {
  return "user." + std::string(145, char('k' + i % 4));
}

enum class Writer { kAppends, kNamesComeAndGo, kReplaces };

// The two files that the replacing writer puts at the path by turns, as name and size pairs: ext4
// gives each new file the inode number of the one before the last at once, and files made in one
// tick of the kernel's clock share their birth time.
const std::set<std::pair<std::string, std::string>> kReplacements[] = {
    {{"user.beos.OnlyA", "1"}, {"user.r", "5"}},
    {{"user.beos.OnlyB", "1"}, {"user.r", "500"}},
};

// Runs in the forked writer until it is killed. The replacing writer makes each file at made, in
// another directory than the path's, so that a walk of the path's directory meets the path alone.
[[noreturn]] void keepWriting(Writer writer, const std::string& path, const std::string& made,
                              int ready) {
  // A writer left behind by a test that died would keep the file system busy.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  int fd = writer == Writer::kAppends ? open(path.c_str(), O_WRONLY | O_APPEND) : -1;
  const std::string value(500, 'r');
  for (long changes = 0;; ++changes) {
    if (writer == Writer::kReplaces) {
      bool second = changes % 2 == 1;
      int created = open(made.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (created < 0 || close(created) != 0 ||
          lsetxattr(made.c_str(), second ? "user.beos.OnlyB" : "user.beos.OnlyA", "x", 1, 0) != 0 ||
          lsetxattr(made.c_str(), "user.r", value.data(), second ? 500 : 5, 0) != 0 ||
          rename(made.c_str(), path.c_str()) != 0) {
        _exit(1);
      }
    } else if (writer == Writer::kAppends) {
      if (write(fd, "x\n", 2) != 2) {
        _exit(1);
      }
      if (changes % 65536 == 65535 && ftruncate(fd, 0) != 0) {
        _exit(1);
      }
    } else if ((changes / 4) % 2 == 0) {
      lsetxattr(path.c_str(), writerName(int(changes)).c_str(), "v", 1, 0);
    } else {
      lremovexattr(path.c_str(), writerName(int(changes)).c_str());
    }
    if (changes == 0 && write(ready, "r", 1) != 1) {
      _exit(1);
    }
  }
}

class WritersTest : public ToolFixture, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    if (!makeDirectory(GetParam())) {
      GTEST_SKIP() << "cannot make a directory under " << GetParam();
    }
    makeFile("f");
    if (lsetxattr(at("f").c_str(), "user.probe", "", 0, 0) != 0) {
      GTEST_SKIP() << GetParam() << " has no user attributes";
    }
    lremovexattr(at("f").c_str(), "user.probe");
    setTyped("f", "Title", "CSTR", "hello");
    setAttr("f", "user.a", "1");
    setAttr("f", "user.b", "2");
  }

  void TearDown() override {
    if (fWriter > 0) {
      kill(fWriter, SIGKILL);
      waitpid(fWriter, nullptr, 0);
    }
    ToolFixture::TearDown();
  }

  void startWriter(Writer writer, const std::string& name = "f") {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    fWriter = fork();
    ASSERT_GE(fWriter, 0);
    if (fWriter == 0) {
      close(ready[0]);
      keepWriting(writer, at(name), at("made"), ready[1]);
    }
    close(ready[1]);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the writer did not start";
    close(ready[0]);
  }

  // Runs each command many times, taking turns; gives the first run that failed or lacked one
  // of the lines that must be there, or "" when none did.
  std::string firstFailure() {
    struct Command {
      std::vector<std::string> argv;
      std::vector<std::string> lines;
    };
    const Command commands[] = {
        {{SORV_LISTATTR_PATH, "f"},
         {tableRow("Text", "5", "Title", "foreign"), tableRow("Raw", "1", "user.a", "foreign"),
          tableRow("Raw", "1", "user.b", "foreign")}},
        {{SORV_ATTR_PATH, "list", "-l", "f"},
         {"f\tTitle\tText (CSTR)\t5\tforeign\thello\n",
          "f\tuser.a\tRaw (RAWT)\t1\tforeign\t\"1\"\n",
          "f\tuser.b\tRaw (RAWT)\t1\tforeign\t\"2\"\n"}},
        {{SORV_ATTR_PATH, "get", "Title", "f"}, {"hello\n"}},
    };
    for (int run = 0; run < 40; ++run) {
      for (const Command& command : commands) {
        ChildRun result = runInChild([&](int) {
          enterDirectory();
          execute(command.argv);
          return 127;
        });
        bool complete = true;
        for (const std::string& line : command.lines) {
          complete = complete && result.out.find(line) != std::string::npos;
        }
        if (result.exitStatus != 0 || !result.err.empty() || !complete) {
          return command.argv[1] + ": exit " + std::to_string(result.exitStatus) + ", " +
                 result.err + result.out;
        }
      }
    }
    return "";
  }

  // Runs the command on the operands, runs times; gives how many listings it printed, adds each
  // one that is not one whole file of the replacing writer's to mixes, and each failure that it
  // reported to failures. table tells sorv_listattr's tables, each after a line "file PATH",
  // from the lines of sorv_attr list -l, whose first field is the path.
  size_t replacedListings(const std::vector<std::string>& command,
                          const std::vector<std::string>& operands, int runs, bool table,
                          std::vector<std::string>* mixes, size_t* failures) {
    std::vector<std::string> argv = command;
    argv.insert(argv.end(), operands.begin(), operands.end());
    size_t listings = 0;
    for (int run = 0; run < runs; ++run) {
      ChildRun result = runInChild([&](int) {
        enterDirectory();
        execute(argv);
        return 127;
      });
      std::istringstream errors(result.err);
      for (std::string line; std::getline(errors, line);) {
        ++*failures;
      }
      // Each listing as its name and size pairs, with the text it was read from.
      std::vector<std::pair<std::set<std::pair<std::string, std::string>>, std::string>> found;
      std::istringstream out(result.out);
      std::string last;
      for (std::string line; std::getline(out, line);) {
        std::istringstream fields(line);
        std::string first, second, third, fourth;
        if (table) {
          fields >> first >> second >> third >> fourth;
          if (first == "file" || found.empty()) {
            found.emplace_back();
          }
          if (!fourth.empty() && first != "Type" && first.find("---") != 0) {
            found.back().first.emplace(third, second);
          }
        } else {
          std::getline(fields, first, '\t');
          std::getline(fields, second, '\t');
          std::getline(fields, third, '\t');
          std::getline(fields, fourth, '\t');
          if (first != last || found.empty()) {
            found.emplace_back();
            last = first;
          }
          found.back().first.emplace(second, fourth);
        }
        found.back().second += line + "\n";
      }
      for (const auto& [pairs, text] : found) {
        // sorv_listattr shows an empty table for a path that failed, which it reports.
        if (pairs.empty() && table) {
          continue;
        }
        ++listings;
        if (pairs != kReplacements[0] && pairs != kReplacements[1]) {
          mixes->push_back(text);
        }
      }
    }
    return listings;
  }

  pid_t fWriter = -1;
};

TEST_P(WritersTest, FileThatIsAppendedToIsListed) {
  startWriter(Writer::kAppends);
  EXPECT_EQ(firstFailure(), "");
}

TEST_P(WritersTest, FileWhoseNamesComeAndGoIsListed) {
  startWriter(Writer::kNamesComeAndGo);
  EXPECT_EQ(firstFailure(), "");
}

TEST_P(WritersTest, FileReplacedAgainAndAgainIsNeverShownAsAMix) {
  ASSERT_EQ(mkdir(at("d").c_str(), 0755), 0);
  startWriter(Writer::kReplaces, "d/target");
  // Each run lists the file many times, under spellings of its path that take turns: its
  // directory through 100 links to it, so that two listings in a row never share one, also where
  // a few between them failed and printed nothing. sorv_listattr in many runs, as the first path
  // of a run waits longest between its first look at the file and its listing. The walk lists
  // the file as an entry that its directory's read told of. How many listings fail, as the file
  // was another at each of their tries, depends on how fast the writer is; none may be a mix.
  std::vector<std::string> paths;
  std::vector<std::string> directories;
  for (int i = 0; i < 500; ++i) {
    std::string link = "d" + std::to_string(i % 100);
    if (i < 100) {
      ASSERT_EQ(symlink("d", at(link).c_str()), 0);
    }
    paths.push_back(link + "/target");
    directories.push_back(link + "/");
  }
  std::vector<std::string> fewPaths(paths.begin(), paths.begin() + 6);
  struct Command {
    std::vector<std::string> argv;
    const std::vector<std::string>& operands;
    int runs;
    bool table;
  } commands[] = {
      {{SORV_LISTATTR_PATH}, fewPaths, 500, true},
      {{SORV_ATTR_PATH, "list", "-l"}, paths, 6, false},
      {{SORV_ATTR_PATH, "list", "-R", "-l"}, directories, 6, false},
  };
  for (const Command& command : commands) {
    std::string line;
    for (const std::string& word : command.argv) {
      line += word + " ";
    }
    SCOPED_TRACE(line);
    std::vector<std::string> mixes;
    size_t failures = 0;
    size_t listings = replacedListings(command.argv, command.operands, command.runs, command.table,
                                       &mixes, &failures);
    EXPECT_EQ(mixes.size(), 0u) << "of " << listings << " listings (" << failures
                                << " failed), the first:\n"
                                << (mixes.empty() ? "" : mixes[0]);
  }
}

INSTANTIATE_TEST_SUITE_P(FileSystems, WritersTest, ::testing::Values("/tmp", "/dev/shm"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) == "/tmp" ? "LocalDisk" : "Tmpfs";
                         });

}  // namespace
