// The machine's storage on real files, with system calls replaced where a race or a failure is
// needed at an exact moment.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "attrfile/AttrFile.h"
#include "attribute/Attribute.h"
#include "linux/AttrOps.h"
#include "linux/Entries.h"
#include "linux/Identity.h"
#include "linux/LinuxStorage.h"
#include "linux/Location.h"
#include "linux/Syscalls.h"
#include "platform/Entry.h"
#include "platform/Node.h"
#include "tests/Capture.h"
#include "tests/KernelOrder.h"
#include "tests/TableText.h"

namespace {

// What a replaced call does before the real call is made; it may also answer in its place by
// setting the result.
struct Hook {
  std::function<bool(const char* name, size_t size, ssize_t* result)> before;
  int calls = 0;
};

Hook gList;
Hook gGet;
Hook gRemove;
Hook gSet;

ssize_t hookedList(const char* path, char* list, size_t size) {
  ++gList.calls;
  ssize_t result;
  if (gList.before && gList.before(nullptr, size, &result)) {
    return result;
  }
  return llistxattr(path, list, size);
}

ssize_t hookedGet(const char* path, const char* name, void* value, size_t size) {
  ++gGet.calls;
  ssize_t result;
  if (gGet.before && gGet.before(name, size, &result)) {
    return result;
  }
  return lgetxattr(path, name, value, size);
}

// What the replaced statx makes of what the kernel reports.
struct StatxHook {
  // The kernel hands a freed inode number to the next new file at once; this makes it so.
  ino_t reusedInode = 0;
  // Gives each file a birth time of its own, its real inode number, where the clock alone may
  // give two files made within one tick the same.
  bool birthFromInode = false;
  // As a file system that keeps no birth times reports.
  bool hideBirth = false;
  // As for a file that another process writes all the time.
  bool changeAtEveryCall = false;
  uint32_t changes = 0;
  // As for files made and written in one tick of the kernel's clock: one birth time and one
  // change time for all, or birth times that differ in their nanoseconds alone.
  bool fixBirth = false;
  struct statx_timestamp birth {};
  bool nanosecondsOfItsOwn = false;
  bool fixChange = false;
};
StatxHook gStatx;

int hookedStatx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* info) {
  int result = statx(dirfd, path, flags, mask, info);
  if (result == 0) {
    if (gStatx.birthFromInode) {
      info->stx_mask |= STATX_BTIME;
      info->stx_btime.tv_sec = int64_t(info->stx_ino);
      info->stx_btime.tv_nsec = 0;
    }
    if (gStatx.fixBirth) {
      info->stx_mask |= STATX_BTIME;
      info->stx_btime = gStatx.birth;
      if (gStatx.nanosecondsOfItsOwn) {
        info->stx_btime.tv_nsec = uint32_t(info->stx_ino % 999999999 + 1);
      }
    }
    if (gStatx.reusedInode != 0) {
      info->stx_ino = gStatx.reusedInode;
    }
    if (gStatx.hideBirth) {
      info->stx_mask &= ~STATX_BTIME;
    }
    if (gStatx.changeAtEveryCall) {
      info->stx_ctime.tv_nsec = ++gStatx.changes % 1000000000;
    }
    if (gStatx.fixChange) {
      info->stx_ctime = {1700000000, 0, 0};
    }
  }
  return result;
}

// The moment that the replaced clock always tells.
struct timespec gNow;

int stoppedClock(clockid_t, struct timespec* now) {
  *now = gNow;
  return 0;
}

// The handles that the replaced name_to_handle_at gives: the kernel's, or none, with this errno.
struct HandleHook {
  int error = 0;
  int calls = 0;
};
HandleHook gHandle;

int hookedHandle(int dirfd, const char* path, struct file_handle* handle, int* mount, int flags) {
  ++gHandle.calls;
  if (gHandle.error != 0) {
    errno = gHandle.error;
    return -1;
  }
  return name_to_handle_at(dirfd, path, handle, mount, flags);
}

// The calls on a directory handle run the same hooks, then the machine's own call.
linuxos::sys::Calls gMachine;

ssize_t hookedListAt(int dirfd, const char* path, unsigned int flags, char* list, size_t size) {
  ++gList.calls;
  ssize_t result;
  if (gList.before && gList.before(nullptr, size, &result)) {
    return result;
  }
  return gMachine.listxattrat(dirfd, path, flags, list, size);
}

ssize_t hookedGetAt(int dirfd, const char* path, unsigned int flags, const char* name, void* value,
                    size_t size) {
  ++gGet.calls;
  ssize_t result;
  if (gGet.before && gGet.before(name, size, &result)) {
    return result;
  }
  return gMachine.getxattrat(dirfd, path, flags, name, value, size);
}

int hookedRemove(const char* path, const char* name) {
  ++gRemove.calls;
  ssize_t result;
  if (gRemove.before && gRemove.before(name, 0, &result)) {
    return int(result);
  }
  return lremovexattr(path, name);
}

int hookedSet(const char* path, const char* name, const void* value, size_t size, int flags) {
  ++gSet.calls;
  ssize_t result;
  if (gSet.before && gSet.before(name, size, &result)) {
    return int(result);
  }
  return lsetxattr(path, name, value, size, flags);
}

// Each test runs with the calls on a directory handle and with the calls on the whole path, which
// kernels before 6.13 have alone.
class LinuxStorageTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    platform::setStorage(&linuxos::linuxStorage());
    linuxos::setAtCalls(GetParam());
    linuxos::sys::reset();
    gMachine = linuxos::sys::calls();
    // tmpfs holds more and larger attributes than a small ext4 inode does.
    for (const char* base : {"/dev/shm", "/tmp"}) {
      std::string pattern = std::string(base) + "/sorv_storage.XXXXXX";
      if (mkdtemp(pattern.data()) == nullptr) {
        continue;
      }
      directory = pattern;
      path = directory + "/f";
      std::ofstream(path) << "content";
      if (lsetxattr(path.c_str(), "user.probe", "", 0, 0) == 0) {
        lremovexattr(path.c_str(), "user.probe");
        break;
      }
      ASSERT_EQ(system(("rm -rf '" + directory + "'").c_str()), 0);
      directory.clear();
    }
    ASSERT_FALSE(directory.empty()) << "no directory with user attributes";
    gList = gGet = gRemove = gSet = Hook();
    linuxos::sys::calls().llistxattr = hookedList;
    linuxos::sys::calls().lgetxattr = hookedGet;
    linuxos::sys::calls().listxattrat = hookedListAt;
    linuxos::sys::calls().getxattrat = hookedGetAt;
    linuxos::sys::calls().lremovexattr = hookedRemove;
    linuxos::sys::calls().lsetxattr = hookedSet;
    gHandle = HandleHook();
    linuxos::sys::calls().name_to_handle_at = hookedHandle;
  }

  void TearDown() override {
    linuxos::sys::reset();
    linuxos::setAtCalls(true);
    gList = gGet = gRemove = gSet = Hook();
    gStatx = StatxHook();
    gHandle = HandleHook();
    ASSERT_EQ(system(("rm -rf '" + directory + "'").c_str()), 0);
  }

  void set(const std::string& name, const std::string& value) {
    ASSERT_EQ(lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0), 0)
        << name << ": " << strerror(errno);
  }

  std::string get(const std::string& name) {
    std::vector<char> value(65536);
    ssize_t size = lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
    return size < 0 ? "<missing>" : std::string(value.data(), size_t(size));
  }

  std::vector<std::string> names(status_t* status = nullptr) {
    BEntry entry;
    entry.SetTo(path.c_str());
    BNode node(&entry);
    std::vector<std::string> result;
    char name[B_ATTR_NAME_LENGTH];
    status_t last;
    while ((last = node.GetNextAttrName(name)) == B_OK) {
      result.push_back(name);
    }
    if (status != nullptr) {
      *status = last;
    }
    return result;
  }

  std::string listing(int32_t* result = nullptr) {
    AttrFile file(path.c_str());
    int32_t printed = B_OK;
    std::string out = captureStdout([&] { printed = file.PrintAttributes(); });
    if (result != nullptr) {
      *result = printed;
    }
    return out;
  }

  /// Makes a file beside the test's file, with these kernel attributes.
  std::string makeOther(const std::string& name, const std::map<std::string, std::string>& attrs) {
    std::string other = directory + "/" + name;
    std::ofstream(other) << "other";
    for (const auto& [kernelName, value] : attrs) {
      EXPECT_EQ(lsetxattr(other.c_str(), kernelName.c_str(), value.data(), value.size(), 0), 0);
    }
    return other;
  }

  /// Makes the first get of the kernel name run the replacement first, once.
  void replaceAtFirstGetOf(const std::string& kernelName, std::function<void()> replace) {
    gGet.before = [kernelName, replace, done = false](const char* name, size_t, ssize_t*) mutable {
      if (!done && kernelName == name) {
        done = true;
        replace();
      }
      return false;
    };
  }

  std::string directory;
  std::string path;
};

std::string longName(int i) {
  return "user.grown" + std::to_string(i) + std::string(200, 'g');
}

TEST_P(LinuxStorageTest, ListThatGrowsWhileItIsReadIsReadAgain) {
  set("user.first", "1");
  // Once: the first read is too small and the size the kernel reports then serves. Twice: the
  // list grew again before the read of that size, which is then read into the largest buffer.
  for (size_t growths : {1u, 2u}) {
    std::vector<size_t> sizes;
    gList.before = [&](const char*, size_t size, ssize_t*) {
      if (size > 0) {
        sizes.push_back(size);
        for (size_t i = 0; sizes.size() <= growths && i < 20; ++i) {
          set(longName(int(20 * sizes.size() + i)), "v");
        }
      }
      return false;
    };
    status_t status;
    std::vector<std::string> listed = names(&status);
    EXPECT_EQ(status, B_ENTRY_NOT_FOUND);
    EXPECT_EQ(listed.size(), 1 + 20 * growths);
    ASSERT_GT(sizes.size(), growths);
    EXPECT_EQ(sizes[0], 4096u);
    EXPECT_GT(sizes[1], 4096u);
    EXPECT_EQ(sizes[growths] == 65536u, growths == 2) << sizes[growths];
    for (const std::string& name : listed) {
      lremovexattr(path.c_str(), name.c_str());
    }
    set("user.first", "1");
  }
}

TEST_P(LinuxStorageTest, ListThatShrinksWhileItIsReadGivesWhatIsLeft) {
  set("user.kept", "1");
  set("user.gone", "2");
  gList.before = [&](const char*, size_t size, ssize_t*) {
    if (size > 0) {
      lremovexattr(path.c_str(), "user.gone");
    }
    return false;
  };
  EXPECT_EQ(names(), std::vector<std::string>{"user.kept"});
}

TEST_P(LinuxStorageTest, ListThatNeverSettlesIsGivenUp) {
  set("user.a", "1");
  gList.before = [&](const char*, size_t size, ssize_t* result) {
    if (size == 0) {
      return false;
    }
    errno = ERANGE;
    *result = -1;
    return true;
  };
  status_t status;
  EXPECT_TRUE(names(&status).empty());
  EXPECT_NE(status, B_OK);
  EXPECT_NE(status, B_ENTRY_NOT_FOUND);
  // Three reads and one query of the size.
  EXPECT_LE(gList.calls, 4);
  EXPECT_EQ(listing(), kTableHeader + "\n");
}

TEST_P(LinuxStorageTest, ValueThatGrowsBetweenQueryAndReadIsReadWhole) {
  set("user.beos.Big", "CSTRsmall");
  bool grown = false;
  gGet.before = [&](const char* name, size_t size, ssize_t*) {
    if (size > 0 && !grown && strcmp(name, "user.beos.Big") == 0) {
      grown = true;
      set("user.beos.Big", "CSTR" + std::string(3000, 'b'));
    }
    return false;
  };
  EXPECT_EQ(listing(), kTableHeader + tableRow("Text", "3000", "Big", "foreign") + "\n");
}

TEST_P(LinuxStorageTest, ValueThatNeverSettlesIsShownAsUnknown) {
  set("user.beos.Big", "CSTR" + std::string(5000, 'b'));
  gGet.before = [&](const char*, size_t size, ssize_t* result) {
    if (size == 0) {
      return false;
    }
    errno = ERANGE;
    *result = -1;
    return true;
  };
  EXPECT_EQ(listing(), kTableHeader + tableRow("unknown", "unknown", "Big", "foreign") + "\n");
  EXPECT_LE(gGet.calls, 40);
}

TEST_P(LinuxStorageTest, AttributesRemovedOrRewrittenBetweenListAndRead) {
  set("user.beos.Gone", "CSTRg");
  set("user.gone", "g");
  set("user.beos.Cut", "CSTRlong enough");
  set("user.beos.Kept", "LONG1234");
  bool cut = false;
  gGet.before = [&](const char* name, size_t, ssize_t*) {
    std::string kernelName = name;
    if (kernelName == "user.beos.Gone" || kernelName == "user.gone") {
      lremovexattr(path.c_str(), name);
    } else if (kernelName == "user.beos.Cut" && !cut) {
      cut = true;
      set(name, "ab");
    }
    return false;
  };
  EXPECT_EQ(
      listing(),
      kTableHeader +
          inKernelOrder(path, {{"user.beos.Cut", tableRow("Raw", "2", "user.beos.Cut", "foreign")},
                               {"user.beos.Kept", tableRow("Int-32", "4", "Kept", "foreign")}}) +
          "\n");
}

TEST_P(LinuxStorageTest, TypedHeaderCutShortIsARawAttributeUnderItsKernelName) {
  set("user.beos.abc", "abc");
  set("user.beos.", "CSTRx");
  set("user.beos.user.x", "CSTRx");
  EXPECT_EQ(listing(), [&] {
    std::string text = kTableHeader;
    for (const std::string& name : kernelNames(path)) {
      text += tableRow("Raw", name == "user.beos.abc" ? "3" : "5", name, "foreign");
    }
    return text + "\n";
  }());
}

TEST_P(LinuxStorageTest, KernelNamesAreWrittenAndRemovedAsTheyAreWhateverTheyShowAs) {
  set("user.beos.Title", "CSTRHello");
  AttrFile file(path.c_str());
  // A short raw value under the typed name's kernel name, as a backup of such a file restores
  // it; the typed name does not replace it, the kernel name does.
  EXPECT_EQ(file.WriteKernelAttr("user.beos.Title", "ab", 2, false), B_OK);
  EXPECT_EQ(get("user.beos.Title"), "ab");
  EXPECT_EQ(file.WriteAttr("Title", B_STRING_TYPE, "x", 1, false), B_NAME_IN_USE);
  EXPECT_EQ(file.WriteAttr("user.beos.Title", B_RAW_TYPE, "CSTRcd", 6, false), B_OK);
  EXPECT_EQ(get("user.beos.Title"), "CSTRcd");
  EXPECT_EQ(file.WriteKernelAttr("user.beos.Title", "x", 1, true), B_NAME_IN_USE);
  EXPECT_EQ(file.WriteKernelAttr("trusted.sorv", std::string(3, '\0').data(), 3, true), B_OK);
  EXPECT_EQ(get("trusted.sorv"), std::string(3, '\0'));
  EXPECT_EQ(file.RemoveKernelAttr("trusted.sorv"), B_OK);
  EXPECT_EQ(file.RemoveKernelAttr("trusted.sorv"), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(file.WriteKernelAttr(std::string(256, 'n').c_str(), "v", 1, false), B_BAD_VALUE);
  EXPECT_EQ(file.RemoveKernelAttr(""), B_BAD_VALUE);
}

TEST_P(LinuxStorageTest, RenameThatCannotRemoveTheOldNameLeavesTheFileAsItWas) {
  set("user.beos.Title", "CSTRHello");
  gRemove.before = [&](const char* name, size_t, ssize_t* result) {
    if (strcmp(name, "user.beos.Title") != 0) {
      return false;
    }
    errno = EIO;
    *result = -1;
    return true;
  };
  AttrFile file(path.c_str());
  int32_t status = 0;
  captureStdout([&] { status = file.RenameAttr("Title", "Heading"); });
  EXPECT_EQ(status, B_IO_ERROR);
  EXPECT_EQ(get("user.beos.Title"), "CSTRHello");
  EXPECT_EQ(get("user.beos.Heading"), "<missing>");
}

TEST_P(LinuxStorageTest, RenameThatCannotCreateTheNewNameChangesNothing) {
  set("user.beos.Title", "CSTRHello");
  gSet.before = [&](const char*, size_t, ssize_t* result) {
    errno = ENOSPC;
    *result = -1;
    return true;
  };
  AttrFile file(path.c_str());
  int32_t status = 0;
  captureStdout([&] { status = file.RenameAttr("Title", "Heading"); });
  EXPECT_EQ(status, platform::statusFromErrno(ENOSPC));
  EXPECT_EQ(gRemove.calls, 0);
  EXPECT_EQ(get("user.beos.Title"), "CSTRHello");
}

TEST_P(LinuxStorageTest, RenameCopiesAgainWhatAnotherProcessWroteToTheOldName) {
  // What another process does to the old name right before the rename reads it again, at the
  // rename's n-th read of it (the first being the read that is copied).
  struct Case {
    const char* writer;
    std::function<void(int read)> act;
    status_t status;
    std::string oldValue;
    std::string newValue;
    int copies;
  };
  const Case cases[] = {
      {"writes once",
       [&](int read) {
         if (read == 2) {
           set("user.beos.Title", "CSTRwritten");
         }
       },
       B_OK, "<missing>", "CSTRwritten", 2},
      {"writes at every read",
       [&](int read) {
         if (read >= 2) {
           set("user.beos.Title", "CSTRwrite " + std::to_string(read));
         }
       },
       B_BUSY, "CSTRwrite " + std::to_string(linuxos::attrs::kMaxCopies + 1), "<missing>",
       linuxos::attrs::kMaxCopies},
      {"removes it",
       [&](int read) {
         if (read == 2) {
           lremovexattr(path.c_str(), "user.beos.Title");
         }
       },
       B_ENTRY_NOT_FOUND, "<missing>", "<missing>", 1},
  };
  for (const Case& c : cases) {
    set("user.beos.Title", "CSTRHello");
    int reads = 0;
    gGet.before = [&](const char* name, size_t size, ssize_t*) {
      if (size > 0 && strcmp(name, "user.beos.Title") == 0) {
        c.act(++reads);
      }
      return false;
    };
    gSet = Hook();
    AttrFile file(path.c_str());
    EXPECT_EQ(file.MoveAttr("Title", "Heading"), c.status) << c.writer;
    EXPECT_EQ(get("user.beos.Title"), c.oldValue) << c.writer;
    EXPECT_EQ(get("user.beos.Heading"), c.newValue) << c.writer;
    EXPECT_EQ(gSet.calls, c.copies) << c.writer;
    lremovexattr(path.c_str(), "user.beos.Heading");
  }
}

TEST_P(LinuxStorageTest, FileReplacedWhileItIsListedIsListedAgainWhole) {
  set("user.beos.Old", "CSTRold value");
  set("user.old", "o");
  std::string other = makeOther("other", {{"user.beos.New", "LONG1234"}, {"user.new", "nn"}});
  replaceAtFirstGetOf("user.beos.Old", [&] { ASSERT_EQ(rename(other.c_str(), path.c_str()), 0); });
  int32_t result = -1;
  std::string out = listing(&result);
  EXPECT_EQ(result, B_OK);
  EXPECT_EQ(out, kTableHeader +
                     inKernelOrder(path,
                                   {{"user.new", tableRow("Raw", "2", "user.new", "foreign")},
                                    {"user.beos.New", tableRow("Int-32", "4", "New", "foreign")}},
                                   true) +
                     "\n");
}

// Whether the file system of the test's file reports birth times.
bool reportsBirth(const std::string& path) {
  struct statx info;
  return statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &info) == 0 &&
         (info.stx_mask & STATX_BTIME) != 0;
}

TEST_P(LinuxStorageTest, FileReplacedByOneThatReusesItsInodeIsListedAgainWhole) {
  // Told apart by its birth time; where the file system keeps none, the same number with a
  // moved status-change time is a change, which is read again too.
  for (bool hideBirth : {false, true}) {
    if (!hideBirth && !reportsBirth(path)) {
      continue;
    }
    ASSERT_EQ(unlink(path.c_str()), 0);
    std::ofstream(path) << "content";
    set("user.beos.Old", "CSTRold value");
    struct stat before;
    ASSERT_EQ(lstat(path.c_str(), &before), 0);
    gStatx = StatxHook();
    gStatx.reusedInode = before.st_ino;
    gStatx.hideBirth = hideBirth;
    linuxos::sys::calls().statx = hookedStatx;
    replaceAtFirstGetOf("user.beos.Old", [&] {
      ASSERT_EQ(unlink(path.c_str()), 0);
      std::ofstream(path) << "new";
      ASSERT_EQ(lsetxattr(path.c_str(), "user.beos.Old", "LONG12", 6, 0), 0);
      ASSERT_EQ(lsetxattr(path.c_str(), "user.fresh", "f", 1, 0), 0);
    });
    std::string out = listing();
    EXPECT_EQ(out, kTableHeader +
                       inKernelOrder(path,
                                     {{"user.fresh", tableRow("Raw", "1", "user.fresh", "foreign")},
                                      {"user.beos.Old", tableRow("Int-32", "2", "Old", "foreign")}},
                                     true) +
                       "\n")
        << "birth time hidden: " << hideBirth;
  }
}

TEST_P(LinuxStorageTest, FileReplacedAgainAndAgainIsAFailureNotAMix) {
  set("user.beos.A", "CSTRa");
  std::string other = directory + "/other";
  int replacements = 0;
  int reads = 0;
  // Only the reads of the file's value replace it: the probe of a volume, which runs again
  // whenever another process changes the mount table, reads a name of its own.
  gGet.before = [&](const char* name, size_t, ssize_t*) {
    if (strcmp(name, "user.beos.A") != 0) {
      return false;
    }
    ++reads;
    // Each read up to the given number finds another file than the one before it, made while
    // the one before it is there, so with another inode number.
    if (replacements > 0) {
      --replacements;
      std::ofstream(other) << "x";
      lsetxattr(other.c_str(), "user.beos.A", "CSTRa", 5, 0);
      rename(other.c_str(), path.c_str());
    }
    return false;
  };
  // Also when each new file has the number of the one before, where birth times tell them apart:
  // the hook gives each its own, as a clock that ticks between two files would.
  for (bool reused : {false, true}) {
    // Replaced at every try but the last, the last try's file is listed; at every try, none is.
    // Each try reads the value once.
    for (int replaced : {linuxos::kMaxAttempts - 1, linuxos::kMaxAttempts}) {
      SCOPED_TRACE(std::string(reused ? "one inode number, " : "") + std::to_string(replaced) +
                   " replacements");
      bool atEvery = replaced == linuxos::kMaxAttempts;
      struct stat before;
      ASSERT_EQ(lstat(path.c_str(), &before), 0);
      gStatx = StatxHook();
      gStatx.reusedInode = reused ? before.st_ino : 0;
      gStatx.birthFromInode = reused;
      linuxos::sys::calls().statx = hookedStatx;
      replacements = replaced;
      reads = 0;
      int32_t result = B_OK;
      EXPECT_EQ(listing(&result),
                kTableHeader + (atEvery ? "" : tableRow("Text", "1", "A", "foreign")) + "\n");
      EXPECT_EQ(result, atEvery ? B_BUSY : B_OK);
      EXPECT_EQ(reads, linuxos::kMaxAttempts);
      EXPECT_EQ(replacements, 0);
    }
  }
}

TEST_P(LinuxStorageTest, FileThatChangesAtEveryReadIsListedFetchedAndScannedAsItWasRead) {
  setenv("TZ", "UTC", 1);
  tzset();
  set("user.beos.BEOS:TYPE", "MIMStext/plain");
  set("user.beos.Title", "CSTRhello");
  set("user.plain", "p");
  gStatx = StatxHook();
  gStatx.changeAtEveryCall = true;
  linuxos::sys::calls().statx = hookedStatx;
  int32_t result = -1;
  std::string out = listing(&result);
  EXPECT_EQ(result, B_OK);
  EXPECT_EQ(out,
            kTableHeader +
                inKernelOrder(
                    path, {{"user.beos.BEOS:TYPE", tableRow("MIME str", "10", "BEOS:TYPE", "BeOS")},
                           {"user.beos.Title", tableRow("Text", "5", "Title", "foreign")},
                           {"user.plain", tableRow("Raw", "1", "user.plain", "foreign")}}) +
                "\n");
  // Read again for a view of one moment, but no more than a few times.
  EXPECT_EQ(gList.calls, linuxos::kChangedAttempts);

  AttrFile file(path.c_str());
  Attribute* record = nullptr;
  EXPECT_EQ(file.GetAttr("Title", &record), 5);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(std::string(static_cast<char*>(record->data), 5), "hello");
  delete record;
  std::string report = captureStdout([&] { result = file.ReadAttributes(); });
  EXPECT_EQ(result, B_OK);
  EXPECT_NE(report.find("attribute data: 'hello'"), std::string::npos) << report;
}

TEST_P(LinuxStorageTest, NameThatComesAndGoesIsLeftOutWhenItIsGoneAtItsRead) {
  set("user.kept", "1");
  // Another process adds the name before each list is read and removes it before its size is.
  gList.before = [&](const char*, size_t size, ssize_t*) {
    if (size > 0) {
      set("user.flip", "f");
    }
    return false;
  };
  gGet.before = [&](const char* name, size_t, ssize_t*) {
    if (strcmp(name, "user.flip") == 0) {
      lremovexattr(path.c_str(), name);
    }
    return false;
  };
  int32_t result = -1;
  EXPECT_EQ(listing(&result), kTableHeader + tableRow("Raw", "1", "user.kept", "foreign") + "\n");
  EXPECT_EQ(result, B_OK);
}

TEST_P(LinuxStorageTest, ScanAndFetchComeFromOneInode) {
  setenv("TZ", "UTC", 1);
  tzset();
  set("user.beos.BEOS:TYPE", "MIMStext/plain");
  set("user.beos.Title", "CSTRold");
  std::string other = makeOther(
      "other", {{"user.beos.BEOS:TYPE", "MIMStext/plain"}, {"user.beos.Title", "CSTRnew title"}});
  replaceAtFirstGetOf("user.beos.Title", [&] { rename(other.c_str(), path.c_str()); });
  AttrFile file(path.c_str());
  std::string out = captureStdout([&] { file.ReadAttributes(); });
  EXPECT_NE(out.find("attribute data: 'new title'"), std::string::npos) << out;

  set("user.beos.Title", "CSTRold");
  other = makeOther("other", {{"user.beos.Title", "CSTRnew title"}});
  replaceAtFirstGetOf("user.beos.Title", [&] { rename(other.c_str(), path.c_str()); });
  Attribute* record = nullptr;
  EXPECT_EQ(file.GetAttr("Title", &record), 9);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->size, 9);
  EXPECT_EQ(std::string(static_cast<char*>(record->data), 9), "new title");
  delete record;
}

TEST_P(LinuxStorageTest, NamesThatCannotBeReadAreTheResultAfterAnEmptyTable) {
  set("user.a", "1");
  gList.before = [&](const char*, size_t, ssize_t* result) {
    errno = EIO;
    *result = -1;
    return true;
  };
  int32_t result = B_OK;
  EXPECT_EQ(listing(&result), kTableHeader + "\n");
  EXPECT_EQ(result, B_IO_ERROR);

  gList.before = nullptr;
  AttrFile file(path.c_str());
  ASSERT_EQ(unlink(path.c_str()), 0);
  std::string out = captureStdout([&] { result = file.PrintAttributes(); });
  EXPECT_EQ(out, kTableHeader + "\n");
  EXPECT_EQ(result, B_ENTRY_GONE);
  EXPECT_STREQ(platform::strerror(result), strerror(ENOENT));
  std::ofstream(path) << "content";
}

TEST_P(LinuxStorageTest, RenameOntoAnExistingNameIsRefusedWhereCreateIsNotHonoured) {
  set("user.beos.Title", "CSTRHello");
  set("user.beos.Other", "CSTRkeep me");
  // A file system that ignores XATTR_CREATE replaces whatever is there.
  gSet.before = [&](const char* name, size_t size, ssize_t* result) {
    (void)size;
    std::string value = name == std::string("user.beos.Other") ? "CSTRreplaced" : "";
    if (value.empty()) {
      return false;
    }
    *result = lsetxattr(path.c_str(), name, value.data(), value.size(), 0);
    return true;
  };
  AttrFile file(path.c_str());
  EXPECT_EQ(file.MoveAttr("Title", "Other"), B_NAME_IN_USE);
  EXPECT_EQ(get("user.beos.Other"), "CSTRkeep me");
  EXPECT_EQ(get("user.beos.Title"), "CSTRHello");
}

TEST_P(LinuxStorageTest, DirectoryReplacedBetweenTwoPathsInItIsFollowedToTheNewOne) {
  std::string inner = directory + "/d";
  ASSERT_EQ(mkdir(inner.c_str(), 0755), 0);
  std::ofstream(inner + "/f") << "old";
  ASSERT_EQ(lsetxattr((inner + "/f").c_str(), "user.old", "o", 1, 0), 0);
  AttrFile first((inner + "/f").c_str());
  EXPECT_EQ(captureStdout([&] { first.PrintAttributes(); }),
            kTableHeader + tableRow("Raw", "1", "user.old", "foreign") + "\n");
  // The directory kept open for the first listing is no longer the one at its path.
  ASSERT_EQ(rename(inner.c_str(), (directory + "/moved").c_str()), 0);
  ASSERT_EQ(mkdir(inner.c_str(), 0755), 0);
  std::ofstream(inner + "/f") << "new";
  ASSERT_EQ(lsetxattr((inner + "/f").c_str(), "user.new", "nn", 2, 0), 0);
  AttrFile second((inner + "/f").c_str());
  EXPECT_EQ(captureStdout([&] { second.PrintAttributes(); }),
            kTableHeader + tableRow("Raw", "2", "user.new", "foreign") + "\n");
  std::ofstream(directory + "/moved/g") << "only in the old directory";
  EXPECT_EQ(AttrFile((inner + "/g").c_str()).status, kFileNotFound);
}

int gStatxCalls = 0;

int countedStatx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* info) {
  ++gStatxCalls;
  return statx(dirfd, path, flags, mask, info);
}

// What a walk's read of the test's directory tells of the entry at path: the directory's device
// and mount, and an inode number and a type of the test's choosing. The read was two seconds from
// now, long after the entries were made, so that their birth times need no handle.
platform::EntryInfo toldEntry(const std::string& directory, uint64_t inode, uint32_t type) {
  struct timespec now;
  EXPECT_EQ(clock_gettime(CLOCK_REALTIME_COARSE, &now), 0);
  struct statx info;
  EXPECT_EQ(
      statx(AT_FDCWD, directory.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_MNT_ID, &info), 0);
  platform::EntryInfo found;
  found.status = B_OK;
  found.exists = true;
  found.volume = int32_t(info.stx_mnt_id);
  found.identity.known = true;
  found.identity.changeUnknown = true;
  found.identity.device = makedev(info.stx_dev_major, info.stx_dev_minor);
  found.identity.hasMount = (info.stx_mask & STATX_MNT_ID) != 0;
  found.identity.mount = info.stx_mnt_id;
  found.identity.inode = inode;
  found.identity.type = type;
  found.identity.seenSeconds = now.tv_sec + 2;
  found.identity.seenNanoseconds = uint32_t(now.tv_nsec);
  return found;
}

TEST_P(LinuxStorageTest, EntryToldByItsDirectoryIsConfirmedOrSetUpFromItsPath) {
  set("user.beos.Title", "CSTRhello");
  set("user.plain", "p");
  struct stat real;
  ASSERT_EQ(lstat(path.c_str(), &real), 0);
  platform::VolumeInfo volume;
  volume.knowsAttr = volume.knowsMime = volume.knowsQuery = true;
  volume.name = "told";
  struct Case {
    const char* what;
    platform::EntryInfo found;
    /// Whether the listing alone confirms it, with its one statx.
    bool confirmed;
  } cases[] = {
      {"the file told of", toldEntry(directory, real.st_ino, S_IFREG), true},
      {"another inode", toldEntry(directory, real.st_ino + 1, S_IFREG), false},
      {"another type", toldEntry(directory, real.st_ino, S_IFDIR), false},
      {"another mount", toldEntry(directory, real.st_ino, S_IFREG), false},
  };
  cases[3].found.identity.mount += 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gStatxCalls = 0;
    linuxos::sys::calls().statx = countedStatx;
    AttrFile file(path.c_str(), c.found, volume);
    EXPECT_EQ(gStatxCalls, 0);
    std::vector<platform::AttrRow> rows;
    ASSERT_EQ(file.CollectAttributes(&rows, true), B_OK);
    EXPECT_EQ(file.status, B_OK);
    std::map<std::string, std::string> values;
    for (const platform::AttrRow& row : rows) {
      values[row.name] = row.value;
    }
    EXPECT_EQ(values,
              (std::map<std::string, std::string>{{"Title", "hello"}, {"user.plain", "p"}}));
    if (c.confirmed) {
      EXPECT_EQ(gStatxCalls, 1);
      EXPECT_EQ(gList.calls, 1);
      EXPECT_STREQ(file.volumeName, "told");
    } else {
      // Set up as from its path: the entry, its volume and a listing checked before and after.
      EXPECT_GT(gStatxCalls, 2);
      EXPECT_STRNE(file.volumeName, "told");
      EXPECT_EQ(file.entry.Identity().inode, uint64_t(real.st_ino));
    }
    gList.calls = 0;
  }
  // Nothing there any more: set up from its path, that fails as a path of nothing does.
  AttrFile gone((directory + "/gone").c_str(), toldEntry(directory, real.st_ino, S_IFREG), volume);
  std::vector<platform::AttrRow> rows;
  EXPECT_EQ(gone.CollectAttributes(&rows, false), kFileNotFound);
  EXPECT_EQ(gone.status, kFileNotFound);
  EXPECT_TRUE(rows.empty());
  // Every other call sets the entry up from its path first.
  AttrFile other(path.c_str(), toldEntry(directory, real.st_ino + 1, S_IFREG), volume);
  Attribute* record = nullptr;
  EXPECT_EQ(other.GetAttr("Title", &record), 5);
  ASSERT_NE(record, nullptr);
  delete record;
  EXPECT_STRNE(other.volumeName, "told");
}

TEST_P(LinuxStorageTest, EntryToldByItsDirectoryThatChangesWhileListedIsListedAgain) {
  // An attribute listed and then gone, as when another process renames it, is read again: the
  // change time that would tell so is not known of an entry that its directory's read told of.
  set("user.old", "v");
  struct stat real;
  ASSERT_EQ(lstat(path.c_str(), &real), 0);
  replaceAtFirstGetOf("user.old", [&] {
    set("user.new", "v");
    ASSERT_EQ(lremovexattr(path.c_str(), "user.old"), 0);
  });
  platform::VolumeInfo volume;
  AttrFile file(path.c_str(), toldEntry(directory, real.st_ino, S_IFREG), volume);
  std::vector<platform::AttrRow> rows;
  ASSERT_EQ(file.CollectAttributes(&rows, false), B_OK);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "user.new");
  EXPECT_EQ(gList.calls, 2);
}

TEST_P(LinuxStorageTest, EntryToldByItsDirectoryWithoutAttributesTakesOneCallUnlessADirectory) {
  // One call shows one moment: an empty list is true of whatever was at the path then. A
  // directory is still looked at, as the walk goes down it and a mount may sit on it.
  platform::VolumeInfo volume;
  volume.knowsAttr = volume.knowsMime = volume.knowsQuery = true;
  ASSERT_EQ(mkdir((directory + "/d").c_str(), 0755), 0);
  struct Case {
    std::string path;
    uint32_t type;
    int statx;
  } cases[] = {{path, S_IFREG, 0}, {directory + "/d", S_IFDIR, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    struct stat real;
    ASSERT_EQ(lstat(c.path.c_str(), &real), 0);
    gStatxCalls = 0;
    gList.calls = 0;
    linuxos::sys::calls().statx = countedStatx;
    AttrFile file(c.path.c_str(), toldEntry(directory, real.st_ino, c.type), volume);
    std::vector<platform::AttrRow> rows;
    ASSERT_EQ(file.CollectAttributes(&rows, true), B_OK);
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(gList.calls, 1);
    EXPECT_EQ(gStatxCalls, c.statx);
  }
}

TEST_P(LinuxStorageTest, HandleIsAskedForWhereTheBirthTimeIsWithinASecondOfTheLook) {
  // The clock stands still and the file's birth time is the case's, so that both sides of the
  // window are met to the nanosecond, for a path and for an entry that its directory told of.
  set("user.a", "1");
  gNow = {2000000000, 500000000};
  linuxos::sys::calls().clock_gettime = stoppedClock;
  linuxos::sys::calls().statx = hookedStatx;
  struct stat real;
  ASSERT_EQ(lstat(path.c_str(), &real), 0);
  platform::VolumeInfo volume;
  volume.knowsAttr = true;
  struct Case {
    const char* born;
    struct statx_timestamp birth;
    bool hideBirth;
    int handleError;
    /// Whether the handle is asked for.
    bool near;
    /// How often an entry that its directory told of is listed.
    int toldListings;
  } cases[] = {
      {"a second before the look", {gNow.tv_sec - 1, uint32_t(gNow.tv_nsec), 0}, false, 0, true, 2},
      {"a nanosecond earlier",
       {gNow.tv_sec - 1, uint32_t(gNow.tv_nsec - 1), 0},
       false,
       0,
       false,
       1},
      {"a day earlier", {gNow.tv_sec - 86400, 0, 0}, false, 0, false, 1},
      {"after the look", {gNow.tv_sec + 5, 0, 0}, false, 0, true, 2},
      {"at an unknown time", {}, true, 0, true, 2},
      {"a second before, no handle given",
       {gNow.tv_sec - 1, uint32_t(gNow.tv_nsec), 0},
       false,
       EOPNOTSUPP,
       true,
       2},
      // As on /proc: nothing to tell the files apart by but the inode number.
      {"at an unknown time, no handle given", {}, true, EOPNOTSUPP, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.born);
    gStatx = StatxHook();
    gStatx.fixBirth = !c.hideBirth;
    gStatx.birth = c.birth;
    gStatx.hideBirth = c.hideBirth;
    gHandle = HandleHook();
    gHandle.error = c.handleError;
    gList.calls = 0;
    EXPECT_EQ(listing(), kTableHeader + tableRow("Raw", "1", "user.a", "foreign") + "\n");
    // One before the listing and one after it, or one that tells there is none.
    EXPECT_EQ(gHandle.calls, !c.near ? 0 : c.handleError != 0 ? 1 : 2);
    EXPECT_EQ(gList.calls, 1);

    // A file born near the directory's read is listed again between two handles; where there
    // are none, between two looks at its birth time, where it has one.
    platform::EntryInfo found = toldEntry(directory, real.st_ino, S_IFREG);
    found.identity.seenSeconds = gNow.tv_sec;
    found.identity.seenNanoseconds = uint32_t(gNow.tv_nsec);
    AttrFile file(path.c_str(), found, volume);
    gHandle.calls = gList.calls = 0;
    std::vector<platform::AttrRow> rows;
    ASSERT_EQ(file.CollectAttributes(&rows, false), B_OK);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(gHandle.calls, !c.near ? 0 : c.handleError != 0 ? 1 : 2);
    EXPECT_EQ(gList.calls, c.toldListings);
  }
}

TEST_P(LinuxStorageTest, FileReplacedByOneOfTheSameInodeAndBirthTimeIsNeverAMix) {
  // Both files report one inode number, birth time and change time, as files made and written in
  // one tick of the kernel's clock on a file system that hands a freed number out at once. Their
  // handles tell them apart; where the file system gives none, birth times that differ in their
  // nanoseconds alone.
  struct Teller {
    const char* what;
    bool nanosecondsOfItsOwn;
    int handleError;
  } tellers[] = {{"the handle", false, 0}, {"the birth time", true, EOPNOTSUPP}};
  struct stat real;
  ASSERT_EQ(lstat(path.c_str(), &real), 0);
  platform::VolumeInfo volume;
  volume.knowsAttr = volume.knowsMime = volume.knowsQuery = true;
  std::string other;
  // Every place that asks whether it still meets one file. The file at path holds the old
  // attributes; at the first read of the value named, the one at other takes its path.
  struct Place {
    const char* what;
    std::map<std::string, std::string> oldAttrs;
    std::map<std::string, std::string> newAttrs;
    const char* replacedAt;
    std::function<void()> check;
  } places[] = {
      {"the listing of a path",
       {{"user.beos.Old", "CSTRold value"}, {"user.old", "o"}},
       {{"user.beos.New", "LONG1234"}, {"user.new", "nn"}},
       "user.beos.Old",
       [&] {
         std::string out = listing();
         EXPECT_EQ(out,
                   kTableHeader +
                       inKernelOrder(path,
                                     {{"user.new", tableRow("Raw", "2", "user.new", "foreign")},
                                      {"user.beos.New", tableRow("Int-32", "4", "New", "foreign")}},
                                     true) +
                       "\n");
       }},
      {"the walk's confirmation",
       {{"user.beos.One", "CSTRold one"}, {"user.beos.Two", "CSTRold two"}},
       {{"user.beos.One", "CSTRnew one"}, {"user.beos.Two", "CSTRnew two"}},
       nullptr,
       [&] {
         // Between the reads of two values, so that no name is found missing, which would tell
         // that the file changed.
         replaceAtFirstGetOf(kernelNames(path).back(),
                             [&] { ASSERT_EQ(rename(other.c_str(), path.c_str()), 0); });
         platform::EntryInfo found = toldEntry(directory, real.st_ino, S_IFREG);
         found.identity.seenSeconds = gNow.tv_sec;
         found.identity.seenNanoseconds = uint32_t(gNow.tv_nsec);
         AttrFile file(path.c_str(), found, volume);
         std::vector<platform::AttrRow> rows;
         ASSERT_EQ(file.CollectAttributes(&rows, true), B_OK);
         std::map<std::string, std::string> values;
         for (const platform::AttrRow& row : rows) {
           values[row.name] = row.value;
         }
         EXPECT_EQ(values,
                   (std::map<std::string, std::string>{{"One", "new one"}, {"Two", "new two"}}));
       }},
      {"the scan",
       {{"user.beos.BEOS:TYPE", "MIMStext/plain"}, {"user.beos.Old", "CSTRold"}},
       {{"user.beos.BEOS:TYPE", "MIMStext/plain"}, {"user.beos.New", "CSTRnew"}},
       "user.beos.Old",
       [&] {
         AttrFile file(path.c_str());
         std::string out = captureStdout([&] { EXPECT_EQ(file.ReadAttributes(), B_OK); });
         EXPECT_NE(out.find("attribute data: 'new'"), std::string::npos) << out;
         EXPECT_EQ(out.find("Old"), std::string::npos) << out;
       }},
      {"GetAttr",
       {{"user.beos.Title", "CSTRold"}},
       {{"user.beos.Title", "CSTRnew title"}},
       "user.beos.Title",
       [&] {
         AttrFile file(path.c_str());
         gGet.calls = 0;
         Attribute* record = nullptr;
         EXPECT_EQ(file.GetAttr("Title", &record), 9);
         ASSERT_NE(record, nullptr);
         EXPECT_EQ(std::string(static_cast<char*>(record->data), 9), "new title");
         delete record;
         // One read of the whole value shows the file at the path at one moment: the one that
         // took the path, read once.
         EXPECT_EQ(gGet.calls, 1);
       }},
      {"the rename",
       {{"user.beos.Title", "CSTRHello"}},
       {{"user.beos.Title", "CSTRHello"}},
       nullptr,
       [&] {
         // The file is replaced right before the rename reads the old name again: the new file,
         // whose value is the same, keeps it, and gets no copy.
         int reads = 0;
         gGet.before = [&](const char* name, size_t size, ssize_t*) {
           if (size > 0 && strcmp(name, "user.beos.Title") == 0 && ++reads == 2) {
             EXPECT_EQ(rename(other.c_str(), path.c_str()), 0);
           }
           return false;
         };
         AttrFile file(path.c_str());
         EXPECT_EQ(file.MoveAttr("Title", "Heading"), B_BUSY);
         EXPECT_EQ(get("user.beos.Title"), "CSTRHello");
         EXPECT_EQ(get("user.beos.Heading"), "<missing>");
       }},
  };
  gNow = {2000000000, 0};
  linuxos::sys::calls().clock_gettime = stoppedClock;
  for (const Teller& teller : tellers) {
    for (const Place& place : places) {
      SCOPED_TRACE(std::string(place.what) + ", told apart by " + teller.what);
      ASSERT_EQ(unlink(path.c_str()), 0);
      std::ofstream(path) << "content";
      for (const auto& [name, value] : place.oldAttrs) {
        set(name, value);
      }
      other = makeOther("other", place.newAttrs);
      gStatx = StatxHook();
      gStatx.reusedInode = real.st_ino;
      gStatx.fixBirth = gStatx.fixChange = true;
      gStatx.birth = {gNow.tv_sec - 1, 0, 0};
      gStatx.nanosecondsOfItsOwn = teller.nanosecondsOfItsOwn;
      linuxos::sys::calls().statx = hookedStatx;
      gHandle = HandleHook();
      gHandle.error = teller.handleError;
      if (place.replacedAt != nullptr) {
        replaceAtFirstGetOf(place.replacedAt,
                            [&] { ASSERT_EQ(rename(other.c_str(), path.c_str()), 0); });
      }
      place.check();
      gGet = Hook();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Calls, LinuxStorageTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "OnDirectoryHandles" : "OnWholePaths";
                         });

// The links at the end of a path, followed when asked: as many as the kernel follows in a path,
// texts longer than the first read takes, and a link that another file replaces meanwhile.
class FollowLinkTest : public LinuxStorageTest {
 protected:
  std::string follow(const std::string& from, status_t* status) {
    std::string target;
    *status = platform::storage().followLink(from, &target);
    return target;
  }
};

TEST_P(FollowLinkTest, FollowsAsManyLinksAsTheKernelAndRefusesOneMore) {
  // link0 -> f, linkN -> link(N-1).
  ASSERT_EQ(symlink("f", (directory + "/link0").c_str()), 0);
  for (int i = 1; i <= linuxos::entries::kMaxLinks; ++i) {
    ASSERT_EQ(symlink(("link" + std::to_string(i - 1)).c_str(),
                      (directory + "/link" + std::to_string(i)).c_str()),
              0);
  }
  status_t status;
  std::string last = directory + "/link" + std::to_string(linuxos::entries::kMaxLinks - 1);
  EXPECT_EQ(follow(last, &status), path);
  EXPECT_EQ(status, B_OK);
  // The kernel's own limit, the same one: one link more is a loop to both.
  std::string beyond = directory + "/link" + std::to_string(linuxos::entries::kMaxLinks);
  follow(beyond, &status);
  EXPECT_EQ(status, platform::statusFromErrno(ELOOP));
  EXPECT_EQ(open(beyond.c_str(), O_RDONLY), -1);
  EXPECT_EQ(errno, ELOOP);
  EXPECT_EQ(follow(path, &status), path);
  EXPECT_EQ(status, B_OK);
  ASSERT_EQ(symlink("nowhere", (directory + "/dangling").c_str()), 0);
  follow(directory + "/dangling", &status);
  EXPECT_EQ(status, B_ENTRY_NOT_FOUND);
}

TEST_P(FollowLinkTest, ReadsLinkTextsAroundTheFirstBufferWhole) {
  // Absolute texts of 255, 256 and 257 bytes, through directories of long names.
  for (size_t length : {255, 256, 257}) {
    std::string target = directory + "/";
    std::string tail = "/t";
    size_t name = length - target.size() - tail.size();
    target += std::string(name, 'd');
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0) << length;
    target += tail;
    std::ofstream(target) << "";
    ASSERT_EQ(target.size(), length);
    std::string link = directory + "/long" + std::to_string(length);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    status_t status;
    EXPECT_EQ(follow(link, &status), target) << length;
    EXPECT_EQ(status, B_OK);
  }
}

int gReadlinkCalls = 0;

TEST_P(FollowLinkTest, ALinkReplacedBeforeItsTextIsReadIsLookedAtAgain) {
  ASSERT_EQ(symlink("f", (directory + "/link").c_str()), 0);
  gReadlinkCalls = 0;
  linuxos::sys::calls().readlinkat = [](int dirfd, const char* at, char* buffer, size_t size) {
    if (gReadlinkCalls++ == 0) {
      errno = EINVAL;
      return ssize_t(-1);
    }
    return ::readlinkat(dirfd, at, buffer, size);
  };
  status_t status;
  EXPECT_EQ(follow(directory + "/link", &status), path);
  EXPECT_EQ(status, B_OK);
  EXPECT_EQ(gReadlinkCalls, 2);
  linuxos::sys::calls().readlinkat = [](int, const char*, char*, size_t) {
    errno = EACCES;
    return ssize_t(-1);
  };
  follow(directory + "/link", &status);
  EXPECT_EQ(status, B_PERMISSION_DENIED);
}

INSTANTIATE_TEST_SUITE_P(AtCalls, FollowLinkTest, ::testing::Bool());

}  // namespace
