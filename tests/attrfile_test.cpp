/*
 * Checks what an AttrFile holds and prints after it is built from a path, from an entry_ref or
 * from facts already gathered. Each test sets up a FakeStorage first, because its constructor
 * installs it as the storage in use, and then compares the status, flags, volume name or printed
 * messages with the world it described.
 */
#include <gtest/gtest.h>

#include "attrfile/AttrFile.h"
#include "tests/Capture.h"
#include "tests/FakeStorage.h"

namespace {

TEST(AttrFileTest, ReadyFileHoldsTheVolumeAndNothingElse) {
  FakeStorage world;
  // 255 bytes is the longest name that stays whole; the next test shows 300 cut to that length.
  world.addVolume(7, std::string(255, 'v')).info.isReadOnly = true;
  world.addEntry("/ro/f", 7);
  std::string out = captureStdout([&] {
    AttrFile file("/ro/f");
    EXPECT_EQ(file.status, B_OK);
    EXPECT_TRUE(file.knowsAttr);
    EXPECT_TRUE(file.knowsMime);
    EXPECT_TRUE(file.knowsQuery);
    EXPECT_TRUE(file.isReadOnly);
    EXPECT_EQ(std::string(file.volumeName), std::string(255, 'v'));
    EXPECT_EQ(file.volume.InitCheck(), B_NO_INIT);
    EXPECT_TRUE(file.attrInfo.IsEmpty());
    EXPECT_EQ(file.mimeAttributes, nullptr);
    EXPECT_EQ(file.extraAttributes, nullptr);
  });
  EXPECT_EQ(out, "");
}

TEST(AttrFileTest, VolumeNameLongerThan255BytesIsCut) {
  FakeStorage world;
  world.addVolume(1, std::string(300, 'n'));
  world.addEntry("/f");
  AttrFile file("/f");
  EXPECT_EQ(std::string(file.volumeName), std::string(255, 'n'));
}

TEST(AttrFileTest, FactsThatADirectoryReadToldAreKeptWhole) {
  // The world has no volume at first, so a probe by the constructor would fail; B_OK shows that
  // the given facts were enough.
  FakeStorage world;
  platform::EntryInfo found;
  found.status = B_OK;
  found.volume = 3;
  found.identity.known = true;
  found.identity.inode = 42;
  found.identity.changeUnknown = true;
  platform::VolumeInfo told;
  told.knowsAttr = told.knowsQuery = true;
  told.name = "told";
  AttrFile file("/d/f", found, told);
  ASSERT_EQ(file.status, B_OK);
  EXPECT_EQ(file.EntryInformation().volume, 3);
  EXPECT_TRUE(file.EntryInformation().exists);
  EXPECT_EQ(file.EntryInformation().identity.inode, 42u);
  EXPECT_TRUE(file.EntryInformation().identity.changeUnknown);
  EXPECT_EQ(file.VolumeInformation().name, "told");
  EXPECT_STREQ(file.volumeName, "told");
  EXPECT_TRUE(file.knowsAttr && file.knowsQuery);
  EXPECT_FALSE(file.knowsMime || file.isReadOnly);
  // A probe that finds the volume writes the same facts that the flags and the name show.
  file.CollectVolumeInformation(1);
  // Device 1 is not there yet, so the probe fails; after addVolume the same call has to replace
  // this status with B_OK.
  EXPECT_EQ(file.status, B_ENTRY_NOT_FOUND);
  world.addVolume(1, std::string(300, 'n')).info.isReadOnly = true;
  file.CollectVolumeInformation(1);
  ASSERT_EQ(file.status, B_OK);
  EXPECT_EQ(file.VolumeInformation().name, std::string(255, 'n'));
  // This compares addresses, not text: volumeName has to point into the stored information, also
  // after a probe has replaced the name.
  EXPECT_EQ(file.volumeName, file.VolumeInformation().name.c_str());
  EXPECT_TRUE(file.VolumeInformation().isReadOnly && file.isReadOnly);
  EXPECT_TRUE(file.VolumeInformation().knowsMime && file.knowsMime);
}

TEST(AttrFileTest, EntryFailuresGiveTheirStatusAndMessage) {
  FakeStorage world;
  world.addVolume(1, "disk");
  FakeStorage::Entry& locked = world.addEntry("/locked");
  locked.statStatus = B_PERMISSION_DENIED;
  locked.exists = true;
  FakeStorage::Entry& gone = world.addEntry("/gone");
  gone.statStatus = B_ERRNO_ERROR_BASE + 20;
  gone.exists = false;
  world.addEntry("/lost", 9);

  // The exists flag separates the first three: "/gone" and "/missing" fail with different statuses
  // but both give kFileNotFound in silence, while "/locked" exists and keeps its own status.
  // "/lost" is found, but its device 9 was never added, so the volume probe fails.
  struct Case {
    const char* path;
    status_t status;
    const char* printed;
  } cases[] = {
      {"/missing", kFileNotFound, ""},
      {"/gone", kFileNotFound, ""},
      {"/locked", B_PERMISSION_DENIED, "There was a problem reading the file\n"},
      {"/lost", B_ENTRY_NOT_FOUND, "Problem finding where drive is\n"},
  };
  for (const Case& c : cases) {
    status_t status = B_OK;
    std::string out = captureStdout([&] { status = AttrFile(c.path).status; });
    EXPECT_EQ(status, c.status) << c.path;
    EXPECT_EQ(out, c.printed) << c.path;
  }
}

TEST(AttrFileTest, VolumeIsProbedOnlyForAUsableEntry) {
  FakeStorage world;
  // Both the entry and its volume are set to fail, so the single message shows that the entry's
  // failure came first.
  world.addVolume(1, "disk").status = B_IO_ERROR;
  FakeStorage::Entry& locked = world.addEntry("/locked");
  locked.statStatus = B_PERMISSION_DENIED;
  std::string out = captureStdout([] { AttrFile file("/locked"); });
  EXPECT_EQ(out, "There was a problem reading the file\n");
}

TEST(AttrFileTest, ConstructorFromReferenceNeverGivesFileNotFoundAndPrintsNothing) {
  FakeStorage world;
  world.addVolume(1, "disk");
  world.addEntry("/f");
  FakeStorage::Entry& locked = world.addEntry("/locked");
  locked.statStatus = B_PERMISSION_DENIED;

  entry_ref ref;
  ref.device = 1;
  ref.path = "/f";
  std::string out = captureStdout([&] {
    EXPECT_EQ(AttrFile(ref).status, B_OK);
    ref.path = "/missing";
    // The same missing path gives kFileNotFound when AttrFile is built from a path string.
    EXPECT_EQ(AttrFile(ref).status, B_ENTRY_NOT_FOUND);
    ref.path = "/locked";
    EXPECT_EQ(AttrFile(ref).status, B_PERMISSION_DENIED);
  });
  EXPECT_EQ(out, "");
}

}  // namespace
