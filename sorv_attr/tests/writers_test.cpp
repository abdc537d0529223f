// End to end: both commands on a file that another process writes all the time, on the local disk
// and on a tmpfs. A file whose contents grow or whose attribute names come and go is listed,
// read and fetched like any other: every run ends with status 0, nothing on standard error, and
// the attributes that stay in place all shown.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sorv_attr/tests/ToolFixture.h"

namespace {

// The writer's names: 150 bytes each with the namespace, so that the name list grows and shrinks
// by 151 bytes at a time.
std::string writerName(int i) {
  return "user." + std::string(145, char('k' + i % 4));
}

enum class Writer { kAppends, kNamesComeAndGo };

// Runs in the forked writer until it is killed.
[[noreturn]] void keepWriting(Writer writer, const std::string& path, int ready) {
  // A writer left behind by a test that died would keep the file system busy.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  int fd = writer == Writer::kAppends ? open(path.c_str(), O_WRONLY | O_APPEND) : -1;
  for (long changes = 0;; ++changes) {
    if (writer == Writer::kAppends) {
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

  void startWriter(Writer writer) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    fWriter = fork();
    ASSERT_GE(fWriter, 0);
    if (fWriter == 0) {
      close(ready[0]);
      keepWriting(writer, at("f"), ready[1]);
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

INSTANTIATE_TEST_SUITE_P(FileSystems, WritersTest, ::testing::Values("/tmp", "/dev/shm"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) == "/tmp" ? "LocalDisk" : "Tmpfs";
                         });

}  // namespace
