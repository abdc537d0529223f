// The calls on one attribute of a path, counted through the binding's call table: the kernel
// calls that each makes where they tell its outcome, and, where they do not, the same errors as
// the calls on a file set up first.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <map>
#include <string>

#include "attrfile/AttrFile.h"
#include "attribute/Attribute.h"
#include "linux/LinuxStorage.h"
#include "linux/Syscalls.h"
#include "sorv/attributes.h"
#include "tests/ReadOnlyBind.h"
#include "tests/SorvFixture.h"

namespace {

linuxos::sys::Calls gMachine;
// The calls made, by name.
std::map<std::string, int> gCounts;
// Runs before each call on an attribute, with the call's name, the attribute's name and the
// buffer's size, to make another process's change at that moment.
std::function<void(const char* call, const char* name, size_t size)> gBefore;

void before(const char* call, const char* name, size_t size) {
  ++gCounts[call];
  if (gBefore) {
    gBefore(call, name, size);
  }
}

// Each entry of the table counts its call and makes the machine's.
linuxos::sys::Calls countingCalls() {
  linuxos::sys::Calls calls = gMachine;
  calls.statx = [](int dirfd, const char* path, int flags, unsigned int mask, struct statx* info) {
    before("statx", nullptr, 0);
    return gMachine.statx(dirfd, path, flags, mask, info);
  };
  calls.statvfs = [](const char* path, struct statvfs* info) {
    before("statvfs", nullptr, 0);
    return gMachine.statvfs(path, info);
  };
  calls.llistxattr = [](const char* path, char* list, size_t size) {
    before("llistxattr", nullptr, size);
    return gMachine.llistxattr(path, list, size);
  };
  calls.listxattrat = [](int dirfd, const char* path, unsigned int flags, char* list, size_t size) {
    before("listxattrat", nullptr, size);
    return gMachine.listxattrat(dirfd, path, flags, list, size);
  };
  calls.lgetxattr = [](const char* path, const char* name, void* value, size_t size) {
    before("lgetxattr", name, size);
    return gMachine.lgetxattr(path, name, value, size);
  };
  calls.getxattr = [](const char* path, const char* name, void* value, size_t size) {
    before("getxattr", name, size);
    return gMachine.getxattr(path, name, value, size);
  };
  calls.getxattrat = [](int dirfd, const char* path, unsigned int flags, const char* name,
                        void* value, size_t size) {
    before("getxattrat", name, size);
    return gMachine.getxattrat(dirfd, path, flags, name, value, size);
  };
  calls.lsetxattr = [](const char* path, const char* name, const void* value, size_t size,
                       int flags) {
    before("lsetxattr", name, size);
    return gMachine.lsetxattr(path, name, value, size, flags);
  };
  calls.setxattr = [](const char* path, const char* name, const void* value, size_t size,
                      int flags) {
    before("setxattr", name, size);
    return gMachine.setxattr(path, name, value, size, flags);
  };
  calls.lremovexattr = [](const char* path, const char* name) {
    before("lremovexattr", name, 0);
    return gMachine.lremovexattr(path, name);
  };
  calls.removexattr = [](const char* path, const char* name) {
    before("removexattr", name, 0);
    return gMachine.removexattr(path, name);
  };
  calls.name_to_handle_at = [](int dirfd, const char* path, struct file_handle* handle, int* mount,
                               int flags) {
    before("name_to_handle_at", nullptr, 0);
    return gMachine.name_to_handle_at(dirfd, path, handle, mount, flags);
  };
  calls.readlinkat = [](int dirfd, const char* path, char* buffer, size_t size) {
    before("readlinkat", nullptr, size);
    return gMachine.readlinkat(dirfd, path, buffer, size);
  };
  return calls;
}

// The counts as text, "lgetxattr 1, lsetxattr 1", in the order of the names.
std::string counted() {
  std::string text;
  for (const auto& [call, count] : gCounts) {
    text += (text.empty() ? "" : ", ") + call + " " + std::to_string(count);
  }
  return text;
}

const std::string kLong42("LONG\x2a\0\0\0", 8);

class PathCallsTest : public SorvTest {
 protected:
  void SetUp() override {
    SorvTest::SetUp();
    linuxos::sys::reset();
    gMachine = linuxos::sys::calls();
    linuxos::sys::calls() = countingCalls();
    gCounts.clear();
    gBefore = nullptr;
  }

  void TearDown() override {
    linuxos::sys::reset();
    gBefore = nullptr;
    SorvTest::TearDown();
  }
};

TEST_F(PathCallsTest, EachCallThatWorksMakesTheFewestCallsOfTheKernel) {
  const std::string big(5000, 'b');
  // Each call runs on a file with these attributes; before it, nothing is counted.
  struct Case {
    const char* what;
    std::map<std::string, std::string> attrs;
    std::function<std::error_code()> call;
    const char* calls;
    /// The attribute changed, as it is afterwards.
    std::map<std::string, std::string> after;
  } cases[] = {
      {"get of a typed attribute",
       {{"user.beos.N", kLong42}},
       [&] { return sorv::get(path, "N").error(); },
       "lgetxattr 1",
       {}},
      {"get of a kernel name",
       {{"user.note", "plain"}},
       [&] { return sorv::get(path, "user.note").error(); },
       "lgetxattr 1",
       {}},
      // Larger than the first buffer: its size is asked, then it is read whole.
      {"get of a large value",
       {{"user.big", big}},
       [&] { return sorv::get(path, "user.big").error(); },
       "lgetxattr 3",
       {}},
      {"set of a new typed attribute",
       {},
       [&] { return sorv::set(path, "N", B_INT32_TYPE, "42"); },
       "lgetxattr 1, lsetxattr 1",
       {{"user.beos.N", kLong42}}},
      {"set of a typed attribute over its old value",
       {{"user.beos.N", "LONG\1\0\0\0"}},
       [&] { return sorv::set(path, "N", B_INT32_TYPE, "42"); },
       "lgetxattr 1, lsetxattr 1",
       {{"user.beos.N", kLong42}}},
      {"set of a kernel name",
       {{"user.note", "old"}},
       [&] { return sorv::set(path, "user.note", B_RAW_TYPE, "0x6e6577"); },
       "lsetxattr 1",
       {{"user.note", "new"}}},
      {"set of a new kernel name that replaces none",
       {},
       [&] {
         return sorv::set(path, "user.note", sorv::value(B_RAW_TYPE, "new"),
                          sorv::existing::refuse);
       },
       "lgetxattr 1, lsetxattr 1",
       {{"user.note", "new"}}},
      {"remove of a typed attribute",
       {{"user.beos.N", kLong42}},
       [&] { return sorv::remove(path, "N"); },
       "lgetxattr 1, lremovexattr 1",
       {{"user.beos.N", "<none>"}}},
      {"remove of a kernel name",
       {{"user.note", "plain"}},
       [&] { return sorv::remove(path, "user.note"); },
       "lremovexattr 1",
       {{"user.note", "<none>"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [name, value] : c.attrs) {
      setAttr(name, value);
    }
    gCounts.clear();
    EXPECT_EQ(c.call(), std::error_code());
    EXPECT_EQ(counted(), c.calls);
    for (const auto& [name, value] : c.after) {
      EXPECT_EQ(stored(name), value) << name;
    }
    for (const std::string& name : kernelNames(path)) {
      ASSERT_EQ(lremovexattr(path.c_str(), name.c_str()), 0);
    }
  }
}

TEST_F(PathCallsTest, AMissingAttributeIsToldByTheCallOrByOneLookAtTheFile) {
  // A read finds nothing on a link or a device too, so the file's type is asked; a removal of a
  // kernel name is refused on those first, so ENODATA is enough.
  EXPECT_EQ(sorv::get(path, "N").error(), std::errc::no_message_available);
  EXPECT_EQ(counted(), "lgetxattr 1, statx 1");
  gCounts.clear();
  EXPECT_EQ(sorv::remove(path, "user.note"), std::errc::no_message_available);
  EXPECT_EQ(counted(), "lremovexattr 1");
}

TEST_F(PathCallsTest, ACallOnAFileSetUpOnceIsOneCallOfTheKernel) {
  setAttr("user.beos.N", kLong42);
  sorv::result<sorv::file> file = sorv::file::open(path);
  ASSERT_TRUE(file);
  AttrFile attrFile(path.c_str());
  ASSERT_EQ(attrFile.status, B_OK);
  struct Case {
    const char* what;
    std::function<bool()> call;
    const char* calls;
  } cases[] = {
      // Also of a file born just now, whose handle the identity check would ask for.
      {"sorv::file::get", [&] { return bool(file->get("N")); }, "lgetxattr 1"},
      {"sorv::file::get of a missing attribute",
       [&] { return file->get("M").error() == std::errc::no_message_available; }, "lgetxattr 1"},
      {"AttrFile::GetAttr",
       [&] {
         Attribute* record = nullptr;
         int32_t read = attrFile.GetAttr("N", &record);
         delete record;
         return read == 4;
       },
       "lgetxattr 1"},
      {"sorv::file::set",
       [&] { return !file->set("N", sorv::value(B_INT32_TYPE, std::string("\7\0\0\0", 4))); },
       "lgetxattr 1, lsetxattr 1"},
      {"sorv::file::remove", [&] { return !file->remove("N"); }, "lgetxattr 1, lremovexattr 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gCounts.clear();
    EXPECT_TRUE(c.call());
    EXPECT_EQ(counted(), c.calls);
  }
}

TEST_F(PathCallsTest, ALinkIsFollowedByTheKernelsCallsThatFollowIt) {
  setAttr("user.beos.N", kLong42);
  std::string link = at("followed-link");
  ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
  platform::Storage& storage = platform::storage();
  platform::AttrRow attr;
  EXPECT_EQ(storage.fetchAttrAtPath(link, "N", true, &attr), B_OK);
  EXPECT_EQ(attr.value, std::string("\x2a\0\0\0", 4));
  EXPECT_EQ(storage.writeAttrAtPath(link, "user.note", B_RAW_TYPE, "x", false, true), B_OK);
  EXPECT_EQ(stored("user.note"), "x");
  EXPECT_EQ(storage.removeAttrAtPath(link, "user.note", true), B_OK);
  EXPECT_EQ(counted(), "getxattr 1, removexattr 1, setxattr 1");
  // Without following, the link itself, which holds no user attribute.
  gCounts.clear();
  EXPECT_EQ(storage.fetchAttrAtPath(link, "N", false, &attr), B_ENTRY_NOT_CONFIRMED);
  EXPECT_EQ(counted(), "lgetxattr 1, statx 1");
  unlink(link.c_str());
}

// For every answer of the kernel that does not tell the outcome alone, the call on the path is
// the call on the file set up: the same error, nothing changed.
TEST_F(PathCallsTest, WhereTheKernelsAnswerDoesNotTellTheFileIsSetUpAndTellsIt) {
  setAttr("user.beos.short", "ab");
  setAttr("user.beos.N", kLong42);
  setAttr("user.note", "plain");
  std::string fifo = at("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600) == 0 || errno == EEXIST, true);
  std::string link = at("link");
  ASSERT_EQ(symlink(path.c_str(), link.c_str()) == 0 || errno == EEXIST, true);
  std::string source = at("ro-source");
  ASSERT_EQ(mkdir(source.c_str(), 0755) == 0 || errno == EEXIST, true);
  std::ofstream(source + "/f") << "content";
  ASSERT_EQ(lsetxattr((source + "/f").c_str(), "user.beos.N", kLong42.data(), 8, 0), 0);
  ReadOnlyBind bind(source, at("ro-target"));
  std::string readOnly = bind.mounted() ? at("ro-target/f") : "";
  struct Case {
    std::string path;
    std::string name;
    std::errc get;
    std::errc set;
    std::errc create;
    std::errc remove;
  } cases[] = {
      {at("missing"), "N", std::errc::no_such_file_or_directory,
       std::errc::no_such_file_or_directory, std::errc::no_such_file_or_directory,
       std::errc::no_such_file_or_directory},
      {path + "/", "N", std::errc::not_a_directory, std::errc::not_a_directory,
       std::errc::not_a_directory, std::errc::not_a_directory},
      {link, "N", std::errc::no_message_available, std::errc::operation_not_permitted,
       std::errc::operation_not_permitted, std::errc::no_message_available},
      {link, "user.note", std::errc::no_message_available, std::errc::operation_not_permitted,
       std::errc::operation_not_permitted, std::errc::operation_not_permitted},
      {fifo, "N", std::errc::no_message_available, std::errc::operation_not_permitted,
       std::errc::operation_not_permitted, std::errc::no_message_available},
      {fifo, "user.note", std::errc::no_message_available, std::errc::operation_not_permitted,
       std::errc::operation_not_permitted, std::errc::operation_not_permitted},
      // A raw value under the kernel name of a typed name is no typed attribute.
      {path, "short", std::errc::no_message_available, std::errc::file_exists,
       std::errc::file_exists, std::errc::no_message_available},
      {path, "N", std::errc(), std::errc(), std::errc::file_exists, std::errc()},
      {"/proc/self/status", "N", std::errc::not_supported, std::errc::not_supported,
       std::errc::not_supported, std::errc::not_supported},
      {"/proc/self", "user.note", std::errc::not_supported, std::errc::not_supported,
       std::errc::not_supported, std::errc::not_supported},
      {readOnly, "N", std::errc(), std::errc::read_only_file_system,
       std::errc::read_only_file_system, std::errc::read_only_file_system},
      // The kernel tells a read-only volume before a missing attribute.
      {readOnly, "M", std::errc::no_message_available, std::errc::read_only_file_system,
       std::errc::read_only_file_system, std::errc::read_only_file_system},
      {readOnly, "user.none", std::errc::no_message_available, std::errc::read_only_file_system,
       std::errc::read_only_file_system, std::errc::read_only_file_system},
  };
  for (const Case& c : cases) {
    if (c.path.empty()) {
      continue;  // no read-only bind mount on this machine
    }
    SCOPED_TRACE(c.path + " " + c.name);
    std::string before = state();
    const sorv::value written(c.name.find('.') == std::string::npos ? B_INT32_TYPE : B_RAW_TYPE,
                              std::string("\7\0\0\0", 4));
    sorv::result<sorv::file> file = sorv::file::open(c.path);
    // What the file set up tells, or the error of setting it up.
    auto setUp = [&](auto call) { return file ? call(*file) : file.error(); };
    std::error_code get = sorv::get(c.path, c.name).error();
    EXPECT_EQ(get, setUp([&](const sorv::file& f) { return f.get(c.name).error(); }));
    EXPECT_EQ(get, c.get) << get.message();
    std::error_code create = sorv::set(c.path, c.name, written, sorv::existing::refuse);
    EXPECT_EQ(create, c.create) << create.message();
    EXPECT_EQ(create, setUp([&](const sorv::file& f) {
                return f.set(c.name, written, sorv::existing::refuse);
              }));
    if (c.set != std::errc()) {
      std::error_code set = sorv::set(c.path, c.name, written);
      EXPECT_EQ(set, c.set) << set.message();
      EXPECT_EQ(set, setUp([&](const sorv::file& f) { return f.set(c.name, written); }));
    }
    if (c.remove != std::errc()) {
      std::error_code remove = sorv::remove(c.path, c.name);
      EXPECT_EQ(remove, c.remove) << remove.message();
      EXPECT_EQ(remove, setUp([&](const sorv::file& f) { return f.remove(c.name); }));
    }
    EXPECT_EQ(state(), before);
  }
  unlink(fifo.c_str());
  unlink(link.c_str());
}

TEST_F(PathCallsTest, AValueThatGrowsWhileItIsReadIsReadWhole) {
  // Larger than the first buffer, and larger again after its size was asked: then it is read
  // into a buffer as large as the kernel's largest value.
  setAttr("user.big", std::string(5000, 'a'));
  gBefore = [&](const char* call, const char* name, size_t size) {
    if (std::string(call) == "lgetxattr" && name == std::string("user.big") && size > 4096 &&
        size < 65536) {
      setAttr("user.big", std::string(6000, 'b'));
    }
  };
  sorv::result<sorv::value> got = sorv::get(path, "user.big");
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->bytes(), std::string(6000, 'b'));
  EXPECT_EQ(counted(), "lgetxattr 4");
}

TEST_F(PathCallsTest, ARawValueWrittenBetweenTheLookAndTheWriteIsNotReplaced) {
  // Another process writes a short raw value under the typed name's kernel name right after the
  // set looked and found none: the write, which creates only, fails, and the file set up tells
  // that the name holds a raw value.
  bool written = false;
  gBefore = [&](const char* call, const char*, size_t) {
    if (std::string(call) == "lsetxattr" && !written) {
      written = true;
      setAttr("user.beos.N", "ab");
    }
  };
  EXPECT_EQ(sorv::set(path, "N", B_INT32_TYPE, "42"), std::errc::file_exists);
  EXPECT_EQ(stored("user.beos.N"), "ab");
}

TEST_F(PathCallsTest, AnAttributeRemovedBetweenTheLookAndTheRemovalIsMissing) {
  setAttr("user.beos.N", kLong42);
  gBefore = [&](const char* call, const char* name, size_t) {
    if (std::string(call) == "lremovexattr") {
      ASSERT_EQ(gMachine.lremovexattr(path.c_str(), name), 0);
    }
  };
  EXPECT_EQ(sorv::remove(path, "N"), std::errc::no_message_available);
  EXPECT_EQ(counted(), "lgetxattr 1, lremovexattr 1");
}

}  // namespace
