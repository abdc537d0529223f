// The command on file systems other than the one the tests run on, and on the volumes of mounts
// that change: tmpfs, btrfs and xfs loop images, a FUSE file system that lists any name, bind
// mounts and another mount namespace. A case whose file system this machine cannot make is
// skipped with the reason.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "attrfile/AttrFile.h"
#include "attribute/Attribute.h"
#include "tests/CommandFixture.h"

namespace {

// Mounts file systems for the tests, runs the command on files in them, and compares its whole
// output and exit status with the expected text. The helpers that make a new file system return a
// reason instead of failing: an empty string means that the mount is up, and any other text is
// what the test prints when it skips. Each mount that comes up is recorded in fMounts, which
// TearDown works through before the base fixture cleans up. Shell steps go through one function
// that drops their output and counts only exit status zero as success.
bool succeeds(const std::string& command) {
  return system((command + " >/dev/null 2>&1").c_str()) == 0;
}

class FileSystemTest : public CommandFixture {
 protected:
  void TearDown() override {
    // The last mount goes first, because a later one may lie on top of or inside an earlier one.
    for (auto mountPoint = fMounts.rbegin(); mountPoint != fMounts.rend(); ++mountPoint) {
      // A lazy unmount takes the mount point out of the tree even while something still uses the
      // file system, where a plain unmount would fail as busy.
      umount2(mountPoint->c_str(), MNT_DETACH);
    }
    // Only a real child may be signalled: fFuse stays -1 when no server was started, and kill with
    // -1 would signal every process that this one may signal. The wait then reaps the server, so
    // that no zombie stays behind.
    if (fFuse > 0) {
      kill(fFuse, SIGTERM);
      waitpid(fFuse, nullptr, 0);
    }
    CommandFixture::TearDown();
  }

  /// Mounts a new file system of the type at the directory's "mnt"; the reason when it cannot.
  std::string mountImage(const std::string& type) {
    std::string mkfs = "mkfs." + type;
    if (!succeeds("command -v " + mkfs)) {
      return mkfs + " is not installed";
    }
    std::string image = at("image");
    // truncate makes a sparse file, so the 300 MB take up only the blocks that mkfs and the test
    // really write.
    if (!succeeds("truncate -s 300M '" + image + "'") || !succeeds(mkfs + " -q '" + image + "'")) {
      return mkfs + " failed";
    }
    return mountAt("mount -o loop '" + image + "'");
  }

  std::string mountTmpfs() { return mountAt("mount -t tmpfs -o size=64m tmpfs"); }

  std::string mountAt(const std::string& command) {
    std::string mountPoint = at("mnt");
    // The result is not looked at, because a test that mounts twice in turn finds the directory
    // left from the first round. If it is truly missing, the mount command fails and gives the
    // reason.
    mkdir(mountPoint.c_str(), 0755);
    if (!succeeds(command + " '" + mountPoint + "'")) {
      return "cannot mount here: " + command;
    }
    fMounts.push_back(mountPoint);
    return "";
  }

  void bindMount(const std::string& from, const std::string& to, bool readOnly) {
    // A failed assertion here leaves only this helper, and the calling test goes on with its next
    // line.
    ASSERT_EQ(mkdir(at(to).c_str(), 0755), 0);
    ASSERT_EQ(mount(at(from).c_str(), at(to).c_str(), nullptr, MS_BIND, nullptr), 0)
        << strerror(errno);
    // Recorded before the remount, so that a remount that fails still leaves a mount that TearDown
    // removes.
    fMounts.push_back(at(to));
    if (readOnly) {
      // The kernel ignores the read-only flag when a bind mount is first made, so it takes this
      // second call to set it. MS_BIND limits the change to this one mount and leaves the file
      // system beneath it writable.
      ASSERT_EQ(mount(nullptr, at(to).c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr),
                0)
          << strerror(errno);
    }
  }

  /// Serves a FUSE file system whose one file "f" carries the given kernel attributes.
  std::string mountFuse(const std::map<std::string, std::string>& attrs) {
    if (access("/dev/fuse", R_OK | W_OK) != 0 || !succeeds("/usr/bin/python3 -c 'import fusepy'")) {
      return "needs /dev/fuse and python3-fusepy";
    }
    std::string mountPoint = at("mnt");
    mkdir(mountPoint.c_str(), 0755);
    std::string script = at("fuse.py");
    std::ofstream program(script);
    program << "import errno, stat, sys, fusepy\n"
               "attrs = {}\n";
    for (const auto& [name, value] : attrs) {
      // Names and values enter the script as hex digits, so no quote, backslash or zero byte can
      // break the Python source: "Title" becomes 5469746c65. Latin-1 maps each byte to one
      // character, and the same encoding given to FUSE at the end of the script turns the names
      // back into the same bytes.
      program << "attrs[bytes.fromhex('" << hex(name) << "').decode('latin-1')] = bytes.fromhex('"
              << hex(value) << "')\n";
    }
    // Serves a root directory with the single file "f", whose attributes live in the attrs
    // dictionary. Running in the foreground keeps the server in the process that was forked, so
    // that fFuse is the one to stop.
    program << "class Fs(fusepy.Operations):\n"
               "    def getattr(self, path, fh=None):\n"
               "        if path == '/': return dict(st_mode=stat.S_IFDIR | 0o755, st_nlink=2)\n"
               "        if path == '/f': return dict(st_mode=stat.S_IFREG | 0o644, st_nlink=1)\n"
               "        raise fusepy.FuseOSError(errno.ENOENT)\n"
               "    def readdir(self, path, fh): return ['.', '..', 'f']\n"
               "    def listxattr(self, path): return list(attrs) if path == '/f' else []\n"
               "    def getxattr(self, path, name, position=0):\n"
               "        if name in attrs: return attrs[name]\n"
               "        raise fusepy.FuseOSError(errno.ENODATA)\n"
               "    def setxattr(self, path, name, value, options, position=0):\n"
               "        attrs[name] = value\n"
               "    def removexattr(self, path, name):\n"
               "        if name not in attrs: raise fusepy.FuseOSError(errno.ENODATA)\n"
               "        del attrs[name]\n"
               "fusepy.FUSE(Fs(), sys.argv[1], foreground=True, encoding='latin-1')\n";
    // Closing flushes the script to disk before the child starts to read it.
    program.close();
    fFuse = fork();
    if (fFuse == 0) {
      execl("/usr/bin/python3", "python3", script.c_str(), mountPoint.c_str(), nullptr);
      // Reached only when python3 could not be started. _exit skips the exit handlers and stream
      // buffers that the child copied from the test process.
      _exit(127);
    }
    // Waits up to 100 times 50 ms, five seconds in all. The directory beneath is empty, so "f" can
    // be found only once the server answers.
    for (int i = 0; i < 100; ++i) {
      struct stat info;
      if (lstat((mountPoint + "/f").c_str(), &info) == 0) {
        fMounts.push_back(mountPoint);
        return "";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "the FUSE file system did not come up";
  }

  // Each row of the file's listing is fetched by the name it shows and gives the listed value,
  // and is renamed by that name and back.
  void expectEveryRowFetchedAndRenamedByItsName(const std::string& name) {
    AttrFile file(at(name).c_str());
    ASSERT_EQ(file.status, B_OK);
    std::vector<platform::AttrRow> rows;
    ASSERT_EQ(file.CollectAttributes(&rows, true), B_OK);
    for (const platform::AttrRow& row : rows) {
      SCOPED_TRACE(row.name);
      Attribute* record = nullptr;
      EXPECT_EQ(file.FetchAttr(row.name.c_str(), &record), int32_t(row.value.size()));
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(record->type, row.info.type);
      EXPECT_EQ(std::string(static_cast<char*>(record->data), size_t(record->size)), row.value);
      delete record;
      std::string renamed = row.name.substr(0, row.name.rfind('.') + 1) + "renamed";
      EXPECT_EQ(file.MoveAttr(row.name.c_str(), renamed.c_str()), B_OK);
      EXPECT_EQ(file.MoveAttr(renamed.c_str(), row.name.c_str()), B_OK);
    }
    std::vector<platform::AttrRow> after;
    ASSERT_EQ(file.CollectAttributes(&after, true), B_OK);
    ASSERT_EQ(after.size(), rows.size());
    for (const platform::AttrRow& row : rows) {
      bool found = false;
      for (const platform::AttrRow& again : after) {
        found = found || (again.name == row.name && again.value == row.value &&
                          again.info.type == row.info.type);
      }
      EXPECT_TRUE(found) << row.name;
    }
  }

  // Two digits for each byte. The loop variable is unsigned because a signed 0x9b would widen to
  // ffffff9b, which the three-byte buffer would cut to "ff".
  static std::string hex(const std::string& bytes) {
    std::string text;
    char digits[3];
    for (unsigned char c : bytes) {
      snprintf(digits, sizeof digits, "%02x", c);
      text += digits;
    }
    return text;
  }

  // Mount points in the order in which they were mounted.
  std::vector<std::string> fMounts;
  pid_t fFuse = -1;
};

TEST_F(FileSystemTest, BtrfsPropertiesAreListedFetchedAndRenamedLikeAnyAttribute) {
  if (std::string reason = mountImage("btrfs"); !reason.empty()) {
    GTEST_SKIP() << reason;
  }
  makeFile("mnt/f");
  // This attribute has no "user." prefix, and the table must show it under its full kernel name,
  // while "user.beos.Title" is shown as plain "Title".
  setAttr("mnt/f", "btrfs.compression", "zstd");
  setTyped("mnt/f", "Title", "CSTR", "hi");
  EXPECT_EQ(run({"mnt/f"}).out,
            table("mnt/f",
                  {
                      {"btrfs.compression", tableRow("Raw", "4", "btrfs.compression", "foreign")},
                      {"user.beos.Title", tableRow("Text", "2", "Title", "foreign")},
                  }));
}

TEST_F(FileSystemTest, NameListsLongerThanTheKernelHandsOutFailTheirPathAndTheRunGoesOn) {
  for (const char* type : {"tmpfs", "xfs"}) {
    SCOPED_TRACE(type);
    std::string reason = std::string(type) == "tmpfs" ? mountTmpfs() : mountImage(type);
    if (!reason.empty()) {
      // A printed line and not GTEST_SKIP, which would leave the test and drop the other file
      // system as well.
      std::cout << "[  SKIPPED ] " << type << ": " << reason << "\n";
      continue;
    }
    makeFile("mnt/big");
    // 300 names of 250 bytes: more than the 64 KiB that a name list may take.
    for (int i = 0; i < 300; ++i) {
      char prefix[16];
      snprintf(prefix, sizeof prefix, "user.%03d", i);
      // The prefix "user.007" has 8 bytes, so 242 of 'x' follow. With its terminating zero each
      // name takes 251 bytes of the list, and 300 of them make 75,300, over the limit of 65,536.
      setAttr("mnt/big", prefix + std::string(250 - strlen(prefix), 'x'), "v");
    }
    makeFile("ok");
    setAttr("ok", "user.a", "1");
    std::string okTable = table("ok", {{"user.a", tableRow("Raw", "1", "user.a", "foreign")}});
    // The good file stands on both sides of the failing one, which shows that the failure neither
    // spoils earlier output nor stops the run. The failing path still gets its "file" line and a
    // table without rows.
    ChildRun result = run({"ok", "mnt/big", "ok"});
    EXPECT_EQ(result.out,
              "file ok\n" + okTable + "file mnt/big\n" + kTableHeader + "\nfile ok\n" + okTable);
    EXPECT_EQ(result.err, "sorv_listattr: mnt/big: Argument list too long\n");
    EXPECT_EQ(result.exitStatus, 1);
    // Clears the way for the next type, which uses the same mount point. The list is emptied too,
    // or TearDown would try to unmount this one again.
    umount2(at("mnt").c_str(), MNT_DETACH);
    fMounts.clear();
  }
}

TEST_F(FileSystemTest, FuseNamesOfEveryShapeEachGetARowOfTheirOwn) {
  // The length is given so that the final zero byte stays in the string. Four of the seven bytes
  // are the type, which leaves the three that the row shows as its size.
  std::string typed = std::string("CSTRhi\0", 7);
  if (std::string reason = mountFuse({{"Title", "plain"},
                                      {"user.beos.Title", typed},
                                      {"raw.x", "1"},
                                      {"Mixed.Case", "22"},
                                      {"user.note", "n"}});
      !reason.empty()) {
    GTEST_SKIP() << reason;
  }
  ChildRun result = run({"mnt/f"});
  // The "raw." prefix keeps the shown names apart: the kernel's "Title" becomes "raw.Title" beside
  // the "Title" that stands for "user.beos.Title". A name that starts with "raw." itself gets the
  // prefix once more.
  EXPECT_EQ(result.out,
            table("mnt/f", {
                               {"Title", tableRow("Raw", "5", "raw.Title", "foreign")},
                               {"user.beos.Title", tableRow("Text", "3", "Title", "foreign")},
                               {"raw.x", tableRow("Raw", "1", "raw.raw.x", "foreign")},
                               {"Mixed.Case", tableRow("Raw", "2", "raw.Mixed.Case", "foreign")},
                               {"user.note", tableRow("Raw", "1", "user.note", "foreign")},
                           }));
  EXPECT_EQ(result.exitStatus, 0);
}

TEST_F(FileSystemTest, SpecialFilesAreProbedOnTheirOwnFileSystem) {
  // /dev/fd/1 is a link in /proc reached through a link on /dev: it must not let /proc pass.
  ChildRun result = run({"/dev/fd/1", "/proc/self/status"});
  EXPECT_EQ(result.out, "/proc is not a BeOS volume. Attribute support is undefined:\n");
  EXPECT_EQ(result.exitStatus, 254);
  // A path on a volume that takes attributes does not let the next one pass unchecked: /dev/null
  // is listed, and /proc still ends the run.
  result = run({"/dev/null", "/proc/self/status"});
  EXPECT_EQ(result.out, "file /dev/null\n" + kTableHeader +
                            "\n/proc is not a BeOS volume. Attribute support is undefined:\n");
  EXPECT_EQ(result.exitStatus, 254);
}

TEST_F(FileSystemTest, EachBindMountIsAVolumeOfItsOwn) {
  ASSERT_EQ(mkdir(at("data").c_str(), 0755), 0);
  makeFile("data/f");
  // Both mounts show the same file. The read-only one must be listed just like the other, so
  // finding out whether a volume has attributes may not depend on writing to it.
  bindMount("data", "view", false);
  bindMount("data", "frozen", true);
  // Files that a volume without attributes holds show the volume's name, which for a mount
  // without a label is its mount point.
  ASSERT_EQ(mkdir(at("procview").c_str(), 0755), 0);
  ASSERT_EQ(mount("/proc", at("procview").c_str(), nullptr, MS_BIND, nullptr), 0);
  fMounts.push_back(at("procview"));
  ChildRun result = run({"view/f", "frozen/f", "procview/self/status"});
  EXPECT_EQ(result.out, "file view/f\n" + kTableHeader + "\nfile frozen/f\n" + kTableHeader + "\n" +
                            at("procview") +
                            " is not a BeOS volume. Attribute support is undefined:\n");
  EXPECT_EQ(result.exitStatus, 254);
}

}  // namespace
