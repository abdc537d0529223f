// The library called by a program that installed no storage: every call fails with B_NO_STORAGE,
// whose text names the installing call, never with a status of the file's own (a missing file),
// prints nothing and leaves the file as it was; the one installing call makes the same calls work.

#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

#include "attrfile/AttrFile.h"
#include "linux/LinuxStorage.h"
#include "platform/Errors.h"
#include "platform/Message.h"
#include "platform/MimeType.h"
#include "platform/Node.h"
#include "platform/Storage.h"
#include "platform/Volume.h"
#include "sorv/attributes.h"
#include "sorv/errors.h"
#include "sorv/find.h"
#include "tests/Capture.h"
#include "tests/FakeStorage.h"
#include "tests/SorvFixture.h"

namespace {

const char kNoStorage[] = "No storage is installed: call linuxos::installLinuxStorage() first";

class NoStorageTest : public SorvTest {
 protected:
  void SetUp() override {
    SorvTest::SetUp();
    setAttr("user.beos.Title", std::string("CSTRhello", 9));
    platform::setStorage(nullptr);
  }
};

TEST_F(NoStorageTest, EveryCallFailsWithNoStorageAndPrintsNothing) {
  EXPECT_STREQ(platform::strerror(B_NO_STORAGE), kNoStorage);
  EXPECT_EQ(sorv::make_error_code(B_NO_STORAGE).message(), kNoStorage);
  std::string before = state();
  std::string printed = captureStdout([&] {
    for (bool quiet : {false, true}) {
      for (bool follow : {false, true}) {
        AttrFile file(path.c_str(), quiet, follow);
        EXPECT_EQ(file.status, B_NO_STORAGE) << quiet << follow;
        EXPECT_EQ(file.SetupReason(), B_NO_STORAGE) << quiet << follow;
        EXPECT_EQ(file.SetupMessage(), nullptr) << quiet << follow;
      }
    }
    entry_ref ref;
    ref.path = path;
    EXPECT_EQ(AttrFile(ref).status, B_NO_STORAGE);

    BEntry entry;
    EXPECT_EQ(entry.SetTo(path.c_str()), B_NO_STORAGE);
    BNode node(&entry);
    EXPECT_EQ(node.InitCheck(), B_NO_STORAGE);
    BVolume volume;
    EXPECT_EQ(volume.SetTo(0), B_NO_STORAGE);
    BMessage schema;
    EXPECT_EQ(BMimeType("text/plain").GetAttrInfo(&schema), B_NO_STORAGE);

    const std::error_code none = sorv::make_error_code(B_NO_STORAGE);
    std::vector<std::error_code> errors = {
        sorv::list(path).error(),
        sorv::list(path, sorv::values::read).error(),
        sorv::get(path, "Title").error(),
        sorv::get(path, "user.beos.Title").error(),
        sorv::set(path, "Pages", B_INT32_TYPE, "7"),
        sorv::set(path, "user.note", B_RAW_TYPE, "x"),
        sorv::remove(path, "Title"),
        sorv::rename(path, "Title", "Heading"),
        sorv::file::open(path).error(),
        sorv::file::open(path, sorv::links::follow).error(),
    };
    // find takes the query, and tells of the walk that it could not begin through on_error.
    std::vector<std::string> found;
    std::error_code taken = sorv::find(
        "Title", {path}, sorv::find_options(),
        [&](const sorv::find_hit& hit) {
          found.emplace_back(hit.path);
          return true;
        },
        [&](const sorv::find_error& error) {
          found.emplace_back(error.message);
          errors.push_back(error.error);
        });
    EXPECT_FALSE(taken) << taken.message();
    EXPECT_EQ(found, std::vector<std::string>{kNoStorage});
    for (size_t i = 0; i < errors.size(); ++i) {
      EXPECT_EQ(errors[i], none) << i << ": " << errors[i].message();
      EXPECT_EQ(errors[i].message(), kNoStorage) << i;
    }
  });
  EXPECT_EQ(printed, "");
  EXPECT_EQ(state(), before);

  // One line installs the machine's storage, and the same calls reach the file.
  linuxos::installLinuxStorage();
  EXPECT_EQ(AttrFile(path.c_str(), true).status, B_OK);
  sorv::result<sorv::value> title = sorv::get(path, "Title");
  ASSERT_TRUE(title) << title.error().message();
  EXPECT_EQ(title->as_text().value_or(""), "hello");
}

// A storage that the program installed stays: the installing call puts the machine's in place
// only where none is, so that a caller that makes it too takes no storage of a test's away.
TEST_F(NoStorageTest, TheInstallingCallKeepsAStorageInstalledBefore) {
  {
    FakeStorage fake;
    linuxos::installLinuxStorage();
    EXPECT_EQ(&platform::storage(), &fake);
  }
  EXPECT_EQ(sorv::get(path, "Title").error(), sorv::make_error_code(B_NO_STORAGE));
  linuxos::installLinuxStorage();
  linuxos::installLinuxStorage();
  EXPECT_EQ(&platform::storage(), &linuxos::linuxStorage());
}

}  // namespace
