// The index on real trees: values at the ends of their types come back and compare exactly, the
// racy rule with the clock and statx replaced, a writer killed mid-transaction, and the
// refusals of files that are no index of this program.

#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "codec/AttrNames.h"
#include "index/Values.h"
#include "linux/Syscalls.h"
#include "platform/SupportDefs.h"
#include "tests/index/IndexFixture.h"

namespace {

using Paths = std::vector<std::string>;

std::string typed(const char type[5], const void* bytes, size_t size) {
  return std::string(type, 4) + std::string(static_cast<const char*>(bytes), size);
}

template <typename T>
std::string typedNumber(const char type[5], T value) {
  return typed(type, &value, sizeof value);
}

// -------------------------------------------------------------------------------------------
// Integers across signed and unsigned 64 bits: the index keeps an unsigned value above 2^63 - 1
// as a blob of its bytes most significant first, and a range of the language is a range of its
// index there too.

TEST(IndexValues, ComeBackExactlyFromTheirColumns) {
  struct Case {
    const char* type;
    std::string value;
  };
  float nanPayload;
  uint32_t nanBits = 0x7fc01234;
  memcpy(&nanPayload, &nanBits, 4);
  double negativeZero = -0.0;
  std::vector<Case> cases = {
      {"ULLG", std::string("\0\0\0\0\0\0\0\0", 8)},
      {"ULLG", std::string("\xff\xff\xff\xff\xff\xff\xff\x7f", 8)},
      {"ULLG", std::string("\0\0\0\0\0\0\0\x80", 8)},
      {"ULLG", std::string("\xff\xff\xff\xff\xff\xff\xff\xff", 8)},
      {"LLNG", std::string("\0\0\0\0\0\0\0\x80", 8)},
      {"LLNG", std::string("\xff\xff\xff\xff\xff\xff\xff\xff", 8)},
      {"BYTE", std::string("\x80", 1)},
      {"UBYT", std::string("\xff", 1)},
      {"BOOL", std::string("\x02", 1)},
      {"TIME", std::string("\0\0\0\x80", 4)},
      {"TIME", std::string("\0\0\0\0\0\0\0\x80", 8)},
      {"FLOT", std::string(reinterpret_cast<const char*>(&nanPayload), 4)},
      {"DBLE", std::string(reinterpret_cast<const char*>(&negativeZero), 8)},
      {"DBLE", std::string("\x01\0\0\0\0\0\xf0\x7f", 8)},
      {"CSTR", std::string("text\0", 5)},
      {"CSTR", "text"},
      {"CSTR", std::string("a\0b", 3)},
      {"CSTR", "caf\xc3"},
      {"RAWT", std::string("\0\xff", 2)},
      {"RAWT", ""},
      {"LONG", std::string("\1\2", 2)},
      {"RAWT", std::string(sorv::index::kLargestKept, 'k')},
  };
  for (const Case& each : cases) {
    type_code type = sorv::codec::decodeType(each.type);
    std::string scratch;
    sorv::index::Column column = sorv::index::encodeValue(type, each.value, &scratch);
    std::string back;
    ASSERT_TRUE(sorv::index::decodeValue(type, int64_t(each.value.size()), column, &back))
        << each.type << " of " << each.value.size() << " bytes";
    EXPECT_EQ(back, each.value) << each.type;
  }
  // One byte more than the index keeps keeps only its size.
  std::string scratch;
  std::string large(sorv::index::kLargestKept + 1, 'k');
  sorv::index::Column column = sorv::index::encodeValue(B_RAW_TYPE, large, &scratch);
  EXPECT_EQ(column.kind, sorv::index::Column::Kind::kNull);
  std::string back;
  EXPECT_FALSE(sorv::index::decodeValue(B_RAW_TYPE, int64_t(large.size()), column, &back));
}

TEST(IndexValues, RefuseRowsThatNoValueGives) {
  std::string back;
  sorv::index::Column column;
  column.kind = sorv::index::Column::Kind::kInteger;
  column.integer = 256;
  EXPECT_FALSE(sorv::index::decodeValue(B_UINT8_TYPE, 1, column, &back));
  column.integer = -1;
  EXPECT_FALSE(sorv::index::decodeValue(B_UINT64_TYPE, 8, column, &back));
  column.kind = sorv::index::Column::Kind::kBlob;
  column.bytes = std::string_view("\x7f\xff\xff\xff\xff\xff\xff\xff", 8);
  EXPECT_FALSE(sorv::index::decodeValue(B_UINT64_TYPE, 8, column, &back));
  column.kind = sorv::index::Column::Kind::kReal;
  column.real = 0.1;
  EXPECT_FALSE(sorv::index::decodeValue(sorv::codec::decodeType("FLOT"), 4, column, &back));
  column.kind = sorv::index::Column::Kind::kText;
  column.bytes = "abc";
  EXPECT_FALSE(sorv::index::decodeValue(B_RAW_TYPE, 4, column, &back));
  EXPECT_TRUE(sorv::index::decodeValue(B_STRING_TYPE, 4, column, &back));
}

class IndexTest : public IndexFixture {};

TEST_F(IndexTest, IntegersCompareExactlyAcrossSixtyFourBits) {
  struct File {
    const char* name;
    std::string value;
  };
  std::vector<File> files = {
      {"u0", typedNumber<uint64_t>("ULLG", 0)},
      {"u63less", typedNumber<uint64_t>("ULLG", INT64_MAX)},
      {"u63", typedNumber<uint64_t>("ULLG", uint64_t(1) << 63)},
      {"umax", typedNumber<uint64_t>("ULLG", UINT64_MAX)},
      {"umaxless", typedNumber<uint64_t>("ULLG", UINT64_MAX - 1)},
      {"smin", typedNumber<int64_t>("LLNG", INT64_MIN)},
      {"sminmore", typedNumber<int64_t>("LLNG", INT64_MIN + 1)},
      {"sless", typedNumber<int64_t>("LLNG", -1)},
      {"smax", typedNumber<int64_t>("LLNG", INT64_MAX)},
      {"real", typedNumber<double>("DBLE", 18446744073709551616.0)},
  };
  for (const File& file : files) {
    makeTreeFile(file.name);
    set(file.name, "user.beos.Size", file.value);
  }
  ASSERT_TRUE(build());
  struct Case {
    const char* query;
    Paths expected;
  };
  std::vector<Case> cases = {
      {"Size > 9223372036854775807", {"/real", "/u63", "/umax", "/umaxless"}},
      {"Size >= 9223372036854775808", {"/real", "/u63", "/umax", "/umaxless"}},
      {"Size == 18446744073709551615", {"/umax"}},
      {"Size > 18446744073709551614", {"/real", "/umax"}},
      {"Size < 9223372036854775808", {"/sless", "/smax", "/smin", "/sminmore", "/u0", "/u63less"}},
      {"Size <= -9223372036854775808", {"/smin"}},
      {"Size < -9223372036854775807", {"/smin"}},
      {"Size == 9223372036854775807", {"/smax", "/u63less"}},
      {"inrange(Size, 9223372036854775807, 9223372036854775808)", {"/smax", "/u63", "/u63less"}},
      {"Size in [18446744073709551615, -9223372036854775808]", {"/smin", "/umax"}},
      {"Size > 1.8e19", {"/real", "/umax", "/umaxless"}},
      {"Size == 1.8446744073709552e19", {"/real"}},
      {"Size == ULLG(18446744073709551615)", {"/umax"}},
      {"Size < 0", {"/sless", "/smin", "/sminmore"}},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(query(each.query), each.expected) << each.query;
  }
}

TEST_F(IndexTest, LargeValuesAreReadFromTheFile) {
  std::string kept(sorv::index::kLargestKept - 4, 'a');
  std::string large(sorv::index::kLargestKept + 1, 'a');
  makeTreeFile("kept");
  set("kept", "user.beos.Body", "CSTR" + kept + "needle");
  makeTreeFile("large");
  set("large", "user.beos.Body", "CSTR" + large + "needle");
  makeTreeFile("other");
  set("other", "user.beos.Body", "CSTRnothing");
  ASSERT_TRUE(build());
  EXPECT_EQ(query("Body ~ \"needle\""), (Paths{"/kept", "/large"}));
  EXPECT_EQ(query("size(Body) > 4096"), (Paths{"/kept", "/large"}));
  EXPECT_EQ(query("size(Body) > 4100"), (Paths{"/large"}));
  // As the file holds it at the time of the query.
  set("large", "user.beos.Body", "CSTR" + large);
  EXPECT_EQ(query("Body ~ \"needle\""), (Paths{"/kept"}));
}

TEST_F(IndexTest, TrigramsFindWhatAScanOfTheTextsFinds) {
  const char* texts[] = {"Quarterly report", "REPORTS", "repo rt",
                         "Straße",           "rapport", "\xff\xfereport"};
  int i = 0;
  for (const char* text : texts) {
    std::string name = "f" + std::to_string(i++);
    makeTreeFile(name);
    set(name, "user.beos.Title", std::string("CSTR") + text);
  }
  ASSERT_TRUE(build(sorv::attrtool::WriterHooks(), "Title"));
  EXPECT_EQ(query("Title ~ \"report\""), (Paths{"/f0", "/f1", "/f5"}));
  EXPECT_EQ(query("Title ~ \"STRASSE\""), (Paths{"/f3"}));
  EXPECT_EQ(query("Title ~ \"rt\""), (Paths{"/f0", "/f1", "/f2", "/f4", "/f5"}));
  // The texts change, and the trigrams with them.
  set("f0", "user.beos.Title", "CSTRnothing");
  set("f4", "user.beos.Title", "CSTRmy report");
  ASSERT_TRUE(update());
  EXPECT_EQ(query("Title ~ \"report\""), (Paths{"/f1", "/f4", "/f5"}));
}

// -------------------------------------------------------------------------------------------
// The racy rule, with a file system whose times never move for one file, as one of coarse
// timestamps keeps them within a tick, and a clock that this test sets.

int64_t gClock = 0;
struct timespec gFixedTime = {1700000000, 0};

int fakeClock(clockid_t, struct timespec* now) {
  now->tv_sec = gClock / 1000000000;
  now->tv_nsec = gClock % 1000000000;
  return 0;
}

int fixedTimes(int dirfd, const char* path, int flags, unsigned int mask, struct statx* info) {
  int result = ::statx(dirfd, path, flags, mask, info);
  if (result == 0 && strcmp(path, "f") == 0) {
    info->stx_ctime = {gFixedTime.tv_sec, uint32_t(gFixedTime.tv_nsec), 0};
    info->stx_mtime = info->stx_ctime;
  }
  return result;
}

class RacyTest : public IndexFixture {
 protected:
  void SetUp() override {
    IndexFixture::SetUp();
    threads = 1;
    linuxos::sys::calls().clock_gettime = fakeClock;
    linuxos::sys::calls().statx = fixedTimes;
    makeTreeFile("f");
    set("f", "user.x", "one");
  }
  void TearDown() override {
    linuxos::sys::reset();
    IndexFixture::TearDown();
  }
  static int64_t fileTime() { return int64_t(gFixedTime.tv_sec) * 1000000000; }
};

TEST_F(RacyTest, AFileWithinThreeSecondsOfTheScanIsReadAgain) {
  gClock = fileTime() + sorv::index::kRacyWindow;
  ASSERT_TRUE(build());
  set("f", "user.x", "two");
  gClock = fileTime() + 100 * sorv::index::kRacyWindow;
  ASSERT_TRUE(update());
  EXPECT_EQ(query("user.x == \"two\""), (Paths{"/f"}));
  // No longer racy: a change that leaves its times as they were is not seen.
  set("f", "user.x", "three");
  ASSERT_TRUE(update());
  EXPECT_EQ(query("user.x == \"two\""), (Paths{"/f"}));
}

TEST_F(RacyTest, AFileOlderThanThreeSecondsIsNot) {
  gClock = fileTime() + sorv::index::kRacyWindow + 1;
  ASSERT_TRUE(build());
  set("f", "user.x", "two");
  ASSERT_TRUE(update());
  EXPECT_EQ(query("user.x == \"one\""), (Paths{"/f"}));
}

TEST_F(RacyTest, AFileMovedWithItsTimesAsTheyWereIsNotReadAgain) {
  gClock = fileTime() + 100 * sorv::index::kRacyWindow;
  ASSERT_EQ(mkdir(tree("a").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(tree("z").c_str(), 0755), 0);
  ASSERT_EQ(rename(tree("f").c_str(), tree("a/f").c_str()), 0);
  ASSERT_TRUE(build());
  // Unseen, as its times stay; and moved to a directory that comes after its own.
  set("a/f", "user.x", "two");
  ASSERT_EQ(rename(tree("a/f").c_str(), tree("z/f").c_str()), 0);
  ASSERT_TRUE(update());
  EXPECT_EQ(query("user.x == \"one\""), (Paths{"/z/f"}));
  // Moved back, to a directory that comes before the one it was in, it is read as a new file.
  ASSERT_EQ(rename(tree("z/f").c_str(), tree("a/f").c_str()), 0);
  ASSERT_TRUE(update());
  EXPECT_EQ(query("user.x"), (Paths{"/a/f"}));
  EXPECT_EQ(query("user.x == \"two\""), (Paths{"/a/f"}));
}

// -------------------------------------------------------------------------------------------
// A file or a directory moved to another directory keeps its row, and what is read again is
// what its times say changed: the entries below a moved directory are looked at with statx
// alone. The file systems here all move the change time of what is renamed, so that the moved
// file and directory are read again themselves, as are the two directories whose entries
// changed.

std::vector<std::string> gListed;
ssize_t (*gListNames)(int, const char*, unsigned int, char*, size_t) = nullptr;
ssize_t (*gListPath)(const char*, char*, size_t) = nullptr;

ssize_t listedAt(int dirfd, const char* path, unsigned int flags, char* list, size_t size) {
  gListed.emplace_back(path);
  return gListNames(dirfd, path, flags, list, size);
}

ssize_t listedPath(const char* path, char* list, size_t size) {
  const char* slash = strrchr(path, '/');
  gListed.emplace_back(slash != nullptr ? slash + 1 : path);
  return gListPath(path, list, size);
}

class MovedTest : public IndexFixture {
 protected:
  void TearDown() override {
    linuxos::sys::reset();
    if (fMounted) {
      umount2(tree().c_str(), MNT_DETACH);
    }
    IndexFixture::TearDown();
  }

  /// Mounts a new file system of the type on the tree, tmpfs's where the tree is; the reason
  /// when it cannot.
  std::string mountTree(const std::string& type) {
    if (type == "tmpfs") {
      return "";
    }
    if (geteuid() != 0) {
      return "needs root for a loop mount";
    }
    std::string image = at("image");
    std::string quiet = " >/dev/null 2>&1";
    if (system(("command -v mkfs." + type + quiet).c_str()) != 0) {
      return "mkfs." + type + " is not installed";
    }
    if (system(("truncate -s 300M '" + image + "' && mkfs." + type + " -q '" + image + "'" + quiet)
                   .c_str()) != 0 ||
        system(("mount -o loop '" + image + "' '" + tree() + "'" + quiet).c_str()) != 0) {
      return "cannot make and mount " + type + " here";
    }
    fMounted = true;
    return "";
  }

  int64_t idOf(const std::string& name) {
    sorv::index::Store store;
    std::string error;
    EXPECT_TRUE(store.open(db(), false, &error)) << error;
    sorv::index::Statement select;
    select.prepare(store.db(), "SELECT id FROM files WHERE name = ?1");
    select.bindBlob(1, name);
    return select.step() == SQLITE_ROW ? select.integer(0) : 0;
  }

  bool fMounted = false;
};

TEST_F(MovedTest, AMovedFileAndDirectoryKeepTheirRowsOnEachFileSystem) {
  threads = 1;
  // No entry is racy: the scans take place a minute from now.
  gClock = (int64_t(time(nullptr)) + 60) * 1000000000;
  linuxos::sys::calls().clock_gettime = fakeClock;
  for (const char* type : {"tmpfs", "ext4", "xfs", "btrfs"}) {
    SCOPED_TRACE(type);
    std::string why = mountTree(type);
    if (!why.empty()) {
      std::cout << "[  SKIPPED ] " << type << ": " << why << "\n";
      continue;
    }
    for (const char* directory : {"a", "a/dir", "z"}) {
      ASSERT_EQ(mkdir(tree(directory).c_str(), 0755), 0);
    }
    for (const char* file : {"a/dir/d1", "a/dir/d2", "a/file"}) {
      makeTreeFile(file);
      set(file, "user.n", file);
    }
    ASSERT_TRUE(build());
    int64_t dir = idOf("dir");
    int64_t inner = idOf("d1");
    int64_t file = idOf("file");
    struct stat before;
    ASSERT_EQ(lstat(tree("a/file").c_str(), &before), 0);
    ASSERT_EQ(rename(tree("a/dir").c_str(), tree("z/dir").c_str()), 0);
    ASSERT_EQ(rename(tree("a/file").c_str(), tree("z/moved").c_str()), 0);
    struct stat after;
    ASSERT_EQ(lstat(tree("z/moved").c_str(), &after), 0);
    EXPECT_TRUE(before.st_ctim.tv_sec != after.st_ctim.tv_sec ||
                before.st_ctim.tv_nsec != after.st_ctim.tv_nsec);
    gListed.clear();
    gListNames = linuxos::sys::calls().listxattrat;
    gListPath = linuxos::sys::calls().llistxattr;
    linuxos::sys::calls().listxattrat = listedAt;
    linuxos::sys::calls().llistxattr = listedPath;
    ASSERT_TRUE(update());
    linuxos::sys::calls().listxattrat = gListNames;
    linuxos::sys::calls().llistxattr = gListPath;
    std::sort(gListed.begin(), gListed.end());
    EXPECT_EQ(gListed, (Paths{"a", "dir", "moved", "z"}));
    EXPECT_EQ(idOf("dir"), dir);
    EXPECT_EQ(idOf("d1"), inner);
    EXPECT_EQ(idOf("moved"), file);
    EXPECT_EQ(query("user.n"), (Paths{"/z/dir/d1", "/z/dir/d2", "/z/moved"}));
    EXPECT_EQ(query("user.n == \"a/file\""), (Paths{"/z/moved"}));
    if (fMounted) {
      ASSERT_EQ(umount2(tree().c_str(), 0), 0);
      fMounted = false;
      unlink(at("image").c_str());
    } else {
      ASSERT_EQ(system(("rm -rf '" + tree() + "'/*").c_str()), 0);
    }
  }
}

// -------------------------------------------------------------------------------------------
// A writer killed in the middle of a transaction leaves the index that its last commit left.

TEST_F(IndexTest, AKilledUpdateLeavesTheLastCommit) {
  threads = 1;
  for (int i = 0; i < 300; ++i) {
    std::string name = "f" + std::to_string(1000 + i);
    makeTreeFile(name);
    set(name, "user.n", std::to_string(i));
  }
  ASSERT_TRUE(build());
  for (int i = 0; i < 300; ++i) {
    set("f" + std::to_string(1000 + i), "user.n", "new");
  }
  ChildRun killed = runInChild([&](int) {
    size_t written = 0;
    sorv::attrtool::WriterHooks hooks;
    hooks.filesPerTransaction = 50;
    hooks.afterFile = [&](size_t) {
      // In the third transaction: two are committed, this one is not.
      if (++written == 120) {
        raise(SIGKILL);
      }
    };
    return update(hooks) ? 0 : 1;
  });
  ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
  // The root directory and 99 files were in the first two transactions.
  EXPECT_EQ(query("user.n == \"new\"").size(), 99u);
  EXPECT_EQ(query("user.n").size(), 300u);
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open_v2(db().c_str(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* check = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(handle, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
  sqlite3_finalize(check);
  sqlite3_close(handle);
  // The next update ends what the killed one began.
  ASSERT_TRUE(update());
  EXPECT_EQ(query("user.n == \"new\"").size(), 300u);
}

TEST_F(IndexTest, AKilledBuildLeavesAnIndexThatTheNextUpdateCompletes) {
  threads = 1;
  for (int i = 0; i < 300; ++i) {
    std::string name = "f" + std::to_string(1000 + i);
    makeTreeFile(name);
    set(name, "user.n", std::to_string(i));
  }
  ChildRun killed = runInChild([&](int) {
    size_t written = 0;
    sorv::attrtool::WriterHooks hooks;
    hooks.filesPerTransaction = 50;
    hooks.afterFile = [&](size_t) {
      if (++written == 120) {
        raise(SIGKILL);
      }
    };
    return build(hooks) ? 0 : 1;
  });
  ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
  // The root directory and 99 files were in the first two transactions, and the index says
  // that its scan did not finish.
  EXPECT_EQ(query("user.n").size(), 99u);
  sorv::index::Store store;
  sorv::index::IndexInfo info;
  std::string error;
  ASSERT_TRUE(store.open(db(), false, &error) && store.readInfo(&info, &error)) << error;
  EXPECT_FALSE(info.complete);
  ASSERT_TRUE(update());
  EXPECT_EQ(query("user.n").size(), 300u);
  ASSERT_TRUE(store.readInfo(&info, &error)) << error;
  EXPECT_TRUE(info.complete);
}

TEST_F(IndexTest, ReadersGoOnWhileAnUpdateWrites) {
  threads = 1;
  for (int i = 0; i < 40; ++i) {
    std::string name = "f" + std::to_string(100 + i);
    makeTreeFile(name);
    set(name, "user.n", "old");
  }
  ASSERT_TRUE(build());
  for (int i = 0; i < 40; ++i) {
    set("f" + std::to_string(100 + i), "user.n", "new");
  }
  int paused[2];
  int resume[2];
  ASSERT_EQ(pipe(paused), 0);
  ASSERT_EQ(pipe(resume), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    sorv::attrtool::WriterHooks hooks;
    hooks.filesPerTransaction = 10;
    hooks.afterFile = [&](size_t inTransaction) {
      static size_t written = 0;
      // Halfway through the second transaction: the first is committed.
      if (++written == 15) {
        char byte = 'p';
        (void)!write(paused[1], &byte, 1);
        (void)!read(resume[0], &byte, 1);
      }
      (void)inTransaction;
    };
    _exit(update(hooks) ? 0 : 1);
  }
  char byte;
  ASSERT_EQ(read(paused[0], &byte, 1), 1);
  // The writer holds its transaction open: a query reads what the last commit left.
  EXPECT_EQ(query("user.n == \"new\"").size(), 9u);
  EXPECT_EQ(query("user.n == \"old\"").size(), 31u);
  ASSERT_EQ(write(resume[1], "r", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(query("user.n == \"new\"").size(), 40u);
  for (int fd : {paused[0], paused[1], resume[0], resume[1]}) {
    close(fd);
  }
}

}  // namespace
