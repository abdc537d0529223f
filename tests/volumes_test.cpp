// Volumes as the library finds them on real mounts: each mount is a volume of its own, mounts
// and remounts made while the process runs are seen, and a mount of another mount namespace is
// reached through /proc.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "attrfile/AttrFile.h"
#include "linux/LinuxStorage.h"
#include "linux/MountTable.h"
#include "linux/Syscalls.h"
#include "tests/Capture.h"
#include "tests/TableText.h"

namespace {

class VolumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setStorage(&linuxos::linuxStorage());
    char pattern[] = "/tmp/sorv_volumes.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    ASSERT_EQ(mkdir(at("data").c_str(), 0755), 0);
    std::ofstream(at("data/f")) << "content";
  }

  void TearDown() override {
    for (auto mountPoint = mounts.rbegin(); mountPoint != mounts.rend(); ++mountPoint) {
      umount2(mountPoint->c_str(), MNT_DETACH);
    }
    if (other > 0) {
      kill(other, SIGKILL);
      waitpid(other, nullptr, 0);
    }
    EXPECT_EQ(system(("rm -rf --one-file-system '" + root + "'").c_str()), 0);
  }

  std::string at(const std::string& name) const { return root + "/" + name; }

  /// Bind-mounts data at the name; false when this machine does not let the test mount.
  bool bind(const std::string& name, const std::string& where = "") {
    std::string target = where.empty() ? at(name) : where;
    mkdir(target.c_str(), 0755);
    if (mount(at("data").c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      return false;
    }
    mounts.push_back(target);
    return true;
  }

  static bool remount(const std::string& target, bool readOnly) {
    unsigned long flags = MS_REMOUNT | MS_BIND | (readOnly ? MS_RDONLY : 0);
    return mount(nullptr, target.c_str(), nullptr, flags, nullptr) == 0;
  }

  struct Seen {
    status_t status;
    bool knowsAttr;
    bool readOnly;
    std::string name;
  };

  static Seen volumeOf(const std::string& path) {
    AttrFile file(path.c_str());
    return {file.status, file.knowsAttr, file.isReadOnly,
            file.volumeName != nullptr ? file.volumeName : ""};
  }

  std::string root;
  std::vector<std::string> mounts;
  pid_t other = -1;
};

TEST_F(VolumeTest, EachMountOfADirectoryHasItsOwnNameAndReadOnlyFlag) {
  if (!bind("open") || !bind("frozen") || !remount(at("frozen"), true)) {
    GTEST_SKIP() << "cannot bind-mount here: " << strerror(errno);
  }
  Seen open = volumeOf(at("open/f"));
  Seen frozen = volumeOf(at("frozen/f"));
  EXPECT_EQ(open.status, B_OK);
  EXPECT_FALSE(open.readOnly);
  EXPECT_TRUE(frozen.readOnly);
  EXPECT_TRUE(open.knowsAttr);
  EXPECT_TRUE(frozen.knowsAttr);
  // Without a label a volume is named by its mount point.
  if (open.name != at("open")) {
    EXPECT_EQ(open.name, frozen.name) << "a labelled file system shows its label on each mount";
  } else {
    EXPECT_EQ(frozen.name, at("frozen"));
  }
}

TEST_F(VolumeTest, MountsAndRemountsMadeWhileTheProcessRunsAreSeen) {
  EXPECT_FALSE(volumeOf(at("data/f")).readOnly);
  // A new mount over the file's directory: a mount id that the table read so far lacks.
  if (!bind("", at("data")) || !remount(at("data"), true)) {
    GTEST_SKIP() << "cannot bind-mount here: " << strerror(errno);
  }
  EXPECT_TRUE(volumeOf(at("data/f")).readOnly);
  // The same mount made writable again keeps its id: the kernel's word that the table changed
  // is what tells, asked at most once in an interval.
  ASSERT_TRUE(remount(at("data"), false));
  std::this_thread::sleep_for(2 * linuxos::MountTable::kPollInterval);
  EXPECT_FALSE(volumeOf(at("data/f")).readOnly);
}

// statx as on kernels before 5.8, which report no mount id.
int statxWithoutMountId(int dirfd, const char* path, int flags, unsigned int mask,
                        struct statx* info) {
  int result = statx(dirfd, path, flags, mask, info);
  if (result == 0) {
    info->stx_mask &= ~STATX_MNT_ID;
  }
  return result;
}

TEST_F(VolumeTest, ARemountIsSeenWithAndWithoutMountIds) {
  // A file system of its own, so that its device alone tells its mount.
  std::string where = at("own");
  ASSERT_EQ(mkdir(where.c_str(), 0755), 0);
  if (mount("tmpfs", where.c_str(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "cannot mount here: " << strerror(errno);
  }
  mounts.push_back(where);
  std::ofstream(where + "/f") << "content";
  for (bool mountIds : {true, false}) {
    linuxos::sys::reset();
    if (!mountIds) {
      linuxos::sys::calls().statx = statxWithoutMountId;
    }
    EXPECT_FALSE(volumeOf(where + "/f").readOnly) << "mount ids: " << mountIds;
    ASSERT_EQ(mount(nullptr, where.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=1m"), 0);
    std::this_thread::sleep_for(2 * linuxos::MountTable::kPollInterval);
    EXPECT_TRUE(volumeOf(where + "/f").readOnly) << "mount ids: " << mountIds;
    ASSERT_EQ(mount(nullptr, where.c_str(), nullptr, MS_REMOUNT, "size=1m"), 0);
    std::this_thread::sleep_for(2 * linuxos::MountTable::kPollInterval);
  }
  linuxos::sys::reset();
}

TEST_F(VolumeTest, MountOfAnotherNamespaceIsReachedThroughProc) {
  if (system("command -v unshare >/dev/null && command -v setfattr >/dev/null") != 0) {
    GTEST_SKIP() << "needs unshare and setfattr";
  }
  std::string directory = at("elsewhere");
  ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  other = fork();
  if (other == 0) {
    dup2(ready[1], 1);
    std::string script = "mount -t tmpfs none '" + directory + "' && touch '" + directory +
                         "/f' && setfattr -n user.beos.Title -v CSTRhi '" + directory +
                         "/f' && mount -o remount,ro '" + directory +
                         "' && echo ready && exec sleep 60";
    execl("/usr/bin/unshare", "unshare", "-m", "--propagation", "private", "sh", "-c",
          script.c_str(), nullptr);
    _exit(127);
  }
  close(ready[1]);
  char answer[8] = {};
  ssize_t count = read(ready[0], answer, sizeof answer - 1);
  close(ready[0]);
  if (count <= 0) {
    GTEST_SKIP() << "cannot make a mount namespace here";
  }
  // The child's shell has become sleep, whose root holds the namespace's mounts.
  std::string through = "/proc/" + std::to_string(other) + "/root" + directory;
  Seen seen = volumeOf(through + "/f");
  EXPECT_EQ(seen.status, B_OK);
  EXPECT_TRUE(seen.knowsAttr);
  EXPECT_TRUE(seen.readOnly);
  EXPECT_EQ(seen.name, through);
  AttrFile file((through + "/f").c_str());
  EXPECT_EQ(captureStdout([&] { file.PrintAttributes(); }),
            kTableHeader + tableRow("Text", "2", "Title", "foreign") + "\n");
}

}  // namespace
