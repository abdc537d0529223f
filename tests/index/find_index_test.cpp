// find --index on a real tree: the index answers when it holds the paths and is fresh enough,
// with the walk's paths in the walk's order and forms, and the walk answers otherwise. The
// clock is replaced, so that the age of the index sits on either side of --max-age.

#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "linux/Syscalls.h"
#include "sorv_attr/Tool.h"
#include "tests/Capture.h"
#include "tests/index/IndexFixture.h"

namespace {

int64_t gClock = 0;

int fakeClock(clockid_t, struct timespec* now) {
  now->tv_sec = gClock / 1000000000;
  now->tv_nsec = gClock % 1000000000;
  return 0;
}

constexpr int64_t kSecond = 1000000000;

class FindIndexTest : public IndexFixture {
 protected:
  void SetUp() override {
    IndexFixture::SetUp();
    gClock = int64_t(time(nullptr)) * kSecond;
    linuxos::sys::calls().clock_gettime = fakeClock;
    // Names whose order in the walk differs from their order as plain strings ('-' < '/').
    ASSERT_EQ(mkdir(tree("a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(tree("a-b").c_str(), 0755), 0);
    for (const char* name : {"a/y", "a-b/z", "B", "c", "a/x"}) {
      makeTreeFile(name);
      set(name, "user.Status", "done");
    }
    set("c", "user.Status", "open");
    ASSERT_EQ(symlink("a", tree("l").c_str()), 0);
    ASSERT_TRUE(build());
    // After the build: the index still holds "done" for c, the walk finds "open".
    set("a/x", "user.Status", "open");
  }
  void TearDown() override {
    linuxos::sys::reset();
    IndexFixture::TearDown();
  }

  ChildRun find(std::vector<std::string> args) {
    args.insert(args.begin(), {"sorv_attr", "find"});
    return runInChild([&](int) {
      std::vector<char*> argv;
      for (std::string& arg : args) {
        argv.push_back(arg.data());
      }
      argv.push_back(nullptr);
      int status = attrtool_main(int(argv.size()) - 1, argv.data());
      fflush(nullptr);
      return status;
    });
  }

  std::string db() const { return IndexFixture::db(); }
  std::string shown(const std::string& name) const { return tree() + "/" + name; }
};

const char* const kQuery = "user.Status == \"done\"";

TEST_F(FindIndexTest, AFreshIndexAnswersInTheWalksOrderAsAtItsScan) {
  std::string lines =
      shown("B") + "\n" + shown("a/x") + "\n" + shown("a/y") + "\n" + shown("a-b/z") + "\n";
  ChildRun walk = find({kQuery, tree()});
  EXPECT_EQ(walk.out, shown("B") + "\n" + shown("a/y") + "\n" + shown("a-b/z") + "\n");
  // The age at the bound answers; a/x still matches, as it did at the scan.
  gClock += 600 * kSecond;
  ChildRun indexed = find({"--index=" + db(), "--max-age=10m", "--explain", kQuery, tree()});
  EXPECT_EQ(indexed.out, lines);
  EXPECT_EQ(indexed.exitStatus, 0);
  EXPECT_NE(indexed.err.find("index: answered by " + db()), std::string::npos) << indexed.err;
  // Each form as the walk would give it for the tree at the scan.
  std::string nulls = lines;
  for (char& c : nulls) {
    c = c == '\n' ? '\0' : c;
  }
  EXPECT_EQ(find({"--index=" + db(), "-0", kQuery, tree()}).out, nulls);
  EXPECT_EQ(find({"--index=" + db(), "--count", kQuery, tree(), tree("a")}).out, "6\n");
  EXPECT_EQ(find({"--count", kQuery, tree(), tree("a")}).out, "4\n");
  EXPECT_EQ(find({"--index=" + db(), "-q", kQuery, tree()}).exitStatus, 0);
  EXPECT_EQ(find({"--index=" + db(), "-q", "user.Status == \"gone\"", tree()}).exitStatus, 1);
  EXPECT_EQ(find({"--index=" + db(), kQuery, tree("a"), tree()}).out,
            shown("a/x") + "\n" + shown("a/y") + "\n" + lines);
}

TEST_F(FindIndexTest, AnIndexOlderThanMaxAgeWalks) {
  gClock += 600 * kSecond + 1;
  ChildRun run = find({"--index=" + db(), "--max-age", "10m", "--explain", kQuery, tree()});
  EXPECT_EQ(run.out, shown("B") + "\n" + shown("a/y") + "\n" + shown("a-b/z") + "\n");
  EXPECT_NE(run.err.find("index: walking: " + db() +
                         " does not answer: its last scan is older than the age asked for"),
            std::string::npos)
      << run.err;
  // Without --max-age any age will do.
  EXPECT_EQ(find({"--index=" + db(), kQuery, tree("a")}).out,
            shown("a/x") + "\n" + shown("a/y") + "\n");
}

TEST_F(FindIndexTest, PathsTheIndexDoesNotHoldWalk) {
  makeFile("other");
  setAttr("other", "user.Status", "done");
  struct Case {
    std::vector<std::string> args;
    std::string why;
    std::string out;
  } cases[] = {
      {{at("other"), tree("a")},
       "it holds no tree of " + at("other"),
       at("other") + "\n" + shown("a/y") + "\n"},
      {{tree("l") + "/"}, "ends in a symbolic link that the walk follows", tree("l") + "/y\n"},
      {{tree("l/y")}, "it holds no entry " + tree("l/y"), tree("l") + "/y\n"},
      {{tree("a/../a")}, "holds '..'", tree("a/../a") + "/y\n"},
      {{"-x", tree("a")}, "it enters other file systems (built without -x)", shown("a/y") + "\n"},
      {{"--json", tree("a")}, "--json and --print show values as they are now", ""},
      {{"-L", tree("a")}, "-L follows symbolic links", shown("a/y") + "\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--index=" + db(), "--explain", kQuery};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ChildRun run = find(args);
    EXPECT_NE(run.err.find("index: walking: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
    if (!c.out.empty()) {
      EXPECT_EQ(run.out, c.out) << c.why;
    }
    EXPECT_EQ(run.exitStatus, 0) << c.why;
  }
  ChildRun names = find({"--index=" + db(), "--explain", "trusted.Other", tree()});
  EXPECT_NE(names.err.find("it holds no attribute trusted.Other"), std::string::npos) << names.err;
}

TEST_F(FindIndexTest, ADurationOutsideTheLanguageIsAUsageError) {
  for (const char* bad : {"", "10x", "m", "-1m", "10mm", "99999999999w"}) {
    ChildRun run = find({"--index=" + db(), std::string("--max-age=") + bad, kQuery, tree()});
    EXPECT_EQ(run.exitStatus, 2) << bad;
  }
  EXPECT_EQ(find({"--index=" + db(), "--max-age=10", kQuery, tree()}).exitStatus, 0);
  EXPECT_EQ(find({"--max-age=10", kQuery, tree()}).exitStatus, 2);
}

}  // namespace
