// The entries that restore writes to, on real files: each path resolved and written through the
// kernel's openat2 and setxattrat and through what kernels without them get, opens one name at a
// time and writes through /proc, which must reach the same entries and refuse the same paths.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "linux/EntryAt.h"
#include "linux/Location.h"
#include "linux/Syscalls.h"
#include "platform/Errors.h"

namespace {

struct Kernel {
  bool openat2;
  bool setxattrat;
};

int missingOpenat2(int, const char*, int, unsigned long long) {
  errno = ENOSYS;
  return -1;
}

int missingSetxattrat(int, const char*, unsigned int, const char*, const void*, size_t, int) {
  errno = ENOSYS;
  return -1;
}

// What the replaced calls do before the machine's own.
std::function<bool()> gOpenat2Fails;
std::function<void(const char* name)> gAfterOpenat;
linuxos::sys::Calls gMachine;

int hookedOpenat2(int dirfd, const char* path, int flags, unsigned long long resolve) {
  if (gOpenat2Fails && gOpenat2Fails()) {
    errno = EAGAIN;
    return -1;
  }
  return gMachine.openat2(dirfd, path, flags, resolve);
}

int hookedOpenat(int dirfd, const char* path, int flags) {
  int fd = gMachine.openat(dirfd, path, flags);
  if (gAfterOpenat) {
    gAfterOpenat(path);
  }
  return fd;
}

class EntryAtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/dev/shm/sorv_entry.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    top = pattern;
    ASSERT_NE(getcwd(fPrevious, sizeof fPrevious), nullptr);
    for (const char* directory : {"out", "work", "work/a"}) {
      ASSERT_EQ(mkdir((top + "/" + directory).c_str(), 0755), 0);
    }
    for (const char* file : {"outside.txt", "out/t", "work/f", "work/a/b"}) {
      std::ofstream(top + "/" + file) << "content";
    }
    ASSERT_EQ(symlink("../out", (top + "/work/etc").c_str()), 0);
    ASSERT_EQ(symlink("../../out", (top + "/work/a/lnk").c_str()), 0);
    ASSERT_EQ(chdir((top + "/work").c_str()), 0);
    linuxos::sys::reset();
    gMachine = linuxos::sys::calls();
  }

  /// Makes the calls those of the kernel.
  static void useKernel(Kernel kernel) {
    if (!kernel.openat2) {
      linuxos::sys::calls().openat2 = missingOpenat2;
    }
    if (!kernel.setxattrat) {
      linuxos::sys::calls().setxattrat = missingSetxattrat;
    }
  }

  void TearDown() override {
    linuxos::sys::reset();
    linuxos::setAtCalls(true);
    gOpenat2Fails = nullptr;
    gAfterOpenat = nullptr;
    ASSERT_EQ(chdir(fPrevious), 0);
    ASSERT_EQ(system(("rm -rf '" + top + "'").c_str()), 0);
  }

  /// The value of the attribute at the path below the top, or "<none>".
  std::string stored(const std::string& path, const char* name) {
    char value[64];
    ssize_t size = lgetxattr((top + "/" + path).c_str(), name, value, sizeof value);
    return size < 0 ? "<none>" : std::string(value, size_t(size));
  }

  std::string top;

 private:
  char fPrevious[PATH_MAX];
};

// Each kernel: with openat2 and setxattrat or without either.
class EntryAtKernelTest : public EntryAtTest, public ::testing::WithParamInterface<Kernel> {
 protected:
  void SetUp() override {
    EntryAtTest::SetUp();
    useKernel(GetParam());
  }
};

status_t errnoStatus(int error) {
  return platform::statusFromErrno(error);
}

TEST_P(EntryAtKernelTest, PathsReachTheSameEntriesThroughNoLink) {
  const linuxos::PathScope beneath = linuxos::PathScope::kBeneath;
  const linuxos::PathScope anywhere = linuxos::PathScope::kAnywhere;
  struct Case {
    std::string path;
    linuxos::PathScope scope;
    status_t opened;
    status_t written;
    // Where the write lands, below the top.
    std::string lands;
  } cases[] = {
      {"f", beneath, B_OK, B_OK, "work/f"},
      {"a/b", beneath, B_OK, B_OK, "work/a/b"},
      {"a//./b", beneath, B_OK, B_OK, "work/a/b"},
      {"./a/../f", beneath, B_OK, B_OK, "work/f"},
      {"a/..", beneath, B_OK, B_OK, "work"},
      {"a/", beneath, B_OK, B_OK, "work/a"},
      {".", beneath, B_OK, B_OK, "work"},
      {"missing", beneath, B_OK, B_ENTRY_NOT_FOUND, ""},
      {"missing/f", beneath, B_ENTRY_NOT_FOUND, B_NO_INIT, ""},
      {"a/b/../f", beneath, errnoStatus(ENOTDIR), B_NO_INIT, ""},
      {"f/", beneath, errnoStatus(ENOTDIR), B_NO_INIT, ""},
      {"etc/t", beneath, errnoStatus(ELOOP), B_NO_INIT, ""},
      {"a/lnk/t", anywhere, errnoStatus(ELOOP), B_NO_INIT, ""},
      {"etc/", anywhere, errnoStatus(ELOOP), B_NO_INIT, ""},
      // A final link is written itself, which takes no user attributes.
      {"a/lnk", beneath, B_OK, B_NOT_ALLOWED, ""},
      {"../outside.txt", beneath, errnoStatus(EXDEV), B_NO_INIT, ""},
      {"a/../../outside.txt", beneath, errnoStatus(EXDEV), B_NO_INIT, ""},
      {top + "/outside.txt", beneath, errnoStatus(EXDEV), B_NO_INIT, ""},
      {"../outside.txt", anywhere, B_OK, B_OK, "outside.txt"},
      {"a/../../outside.txt", anywhere, B_OK, B_OK, "outside.txt"},
      {top + "/outside.txt", anywhere, B_OK, B_OK, "outside.txt"},
      {"/../" + top.substr(1) + "/work/f", anywhere, B_OK, B_OK, "work/f"},
      {top + "/work/etc/t", anywhere, errnoStatus(ELOOP), B_NO_INIT, ""},
      {"", anywhere, B_ENTRY_NOT_FOUND, B_NO_INIT, ""},
  };
  int i = 0;
  for (const Case& c : cases) {
    std::string name = "user.case" + std::to_string(i++);
    linuxos::EntryAt entry;
    EXPECT_EQ(entry.open(c.path, c.scope), c.opened) << c.path;
    EXPECT_EQ(entry.writeKernelAttr(name.c_str(), "x"), c.written) << c.path;
    for (const char* file : {"work/f", "work/a/b", "work", "work/a", "outside.txt", "out/t"}) {
      EXPECT_EQ(stored(file, name.c_str()), c.lands == file ? "x" : "<none>")
          << c.path << " in " << file;
    }
  }
}

TEST_F(EntryAtTest, ResolutionThatARenameDisturbsIsTriedAgainUpToItsBound) {
  linuxos::sys::calls().openat2 = hookedOpenat2;
  for (int failures : {3, 4}) {
    int calls = 0;
    gOpenat2Fails = [&] { return calls++ < failures; };
    linuxos::EntryAt entry;
    EXPECT_EQ(entry.open("a/b", linuxos::PathScope::kBeneath),
              failures < 4 ? B_OK : errnoStatus(EAGAIN));
    EXPECT_EQ(calls, 4);
  }
}

TEST_F(EntryAtTest, DirectoryOfTheLastPathIsKeptAndALinkInItsPlaceNeverFollowed) {
  ASSERT_EQ(mkdir("d", 0755), 0);
  std::ofstream("d/f") << "f";
  std::ofstream("d/g") << "g";
  std::ofstream(top + "/out/g") << "outside";
  linuxos::EntryAt entry;
  ASSERT_EQ(entry.open("d/f", linuxos::PathScope::kBeneath), B_OK);
  EXPECT_EQ(entry.writeKernelAttr("user.kept", "f"), B_OK);
  // A link to a directory outside takes the place of d before the next file of d.
  ASSERT_EQ(rename("d", "real"), 0);
  ASSERT_EQ(symlink("../out", "d"), 0);
  ASSERT_EQ(entry.open("d/g", linuxos::PathScope::kBeneath), B_OK);
  EXPECT_EQ(entry.writeKernelAttr("user.kept", "g"), B_OK);
  EXPECT_EQ(stored("work/real/f", "user.kept"), "f");
  EXPECT_EQ(stored("work/real/g", "user.kept"), "g");
  EXPECT_EQ(stored("out/g", "user.kept"), "<none>");
  // Another directory is opened again, and so is d after it, whose link is refused.
  EXPECT_EQ(entry.open("d/../d/g", linuxos::PathScope::kBeneath), errnoStatus(ELOOP));
  EXPECT_EQ(entry.open("real/g", linuxos::PathScope::kBeneath), B_OK);
  EXPECT_EQ(entry.open("d/g", linuxos::PathScope::kBeneath), errnoStatus(ELOOP));
  EXPECT_EQ(entry.writeKernelAttr("user.kept", "x"), B_NO_INIT);
}

// openat2 refuses such a move itself (RESOLVE_BENEATH); opening one name at a time must too.
TEST_F(EntryAtTest, DirectoryMovedOutWhileItsPathIsResolvedByNamesLeadsNowhereOut) {
  useKernel({false, false});
  ASSERT_EQ(mkdir("a/sub", 0755), 0);
  std::ofstream(top + "/f") << "outside";
  // Once a/sub is open, a moves out of the working directory: two ".." from sub would now lead
  // to the top, out of it.
  linuxos::sys::calls().openat = hookedOpenat;
  std::string moved = top + "/a";
  gAfterOpenat = [&](const char* name) {
    if (strcmp(name, "sub") == 0) {
      ASSERT_EQ(rename("a", moved.c_str()), 0);
    }
  };
  linuxos::EntryAt entry;
  ASSERT_EQ(entry.open("a/sub/../../f", linuxos::PathScope::kBeneath), B_OK);
  EXPECT_EQ(entry.writeKernelAttr("user.moved", "x"), B_OK);
  EXPECT_EQ(stored("work/f", "user.moved"), "x");
  EXPECT_EQ(stored("f", "user.moved"), "<none>");
}

INSTANTIATE_TEST_SUITE_P(Kernels, EntryAtKernelTest,
                         ::testing::Values(Kernel{true, true}, Kernel{false, true},
                                           Kernel{true, false}, Kernel{false, false}),
                         [](const ::testing::TestParamInfo<Kernel>& info) {
                           return std::string(info.param.openat2 ? "Openat2" : "ByNames") +
                                  (info.param.setxattrat ? "Setxattrat" : "ThroughProc");
                         });

}  // namespace
