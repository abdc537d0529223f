/*
 * Runs listattr_main in a child process over a FakeStorage and compares what it printed, its exit
 * status and the trace of the entries it asked the storage for. A test must finish its volumes and
 * entries before it calls runDriver, since the child works on the world as it stands then. An exit
 * status keeps only its low eight bits, so a return of -1 is seen as 255 and one of -2 as 254.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sorv_listattr/Driver.h"
#include "tests/Capture.h"
#include "tests/FakeStorage.h"
#include "tests/TableText.h"

namespace {

// Runs the command in a child on the world as it stands, and records the entries it asked for.
// One thread lists the paths one after the other, so that none after a failure is asked for.
ChildRun runDriver(FakeStorage& world, std::vector<std::string> args) {
  // listattr_main takes its paths from argv[1] on, so the command's name has to come first.
  args.insert(args.begin(), "sorv_listattr");
  return runInChild([&](int traceFd) {
    setenv("SORV_LISTATTR_THREADS", "1", 1);
    world.traceTo(traceFd);
    std::vector<char*> argv;
    for (std::string& arg : args) {
      argv.push_back(arg.data());
    }
    // The array ends with a null as main's does; the count passed on leaves it out, so one path
    // gives an argc of 2.
    argv.push_back(nullptr);
    return listattr_main(int(argv.size() - 1), argv.data());
  });
}

class DriverTest : public ::testing::Test {
 protected:
  DriverTest() {
    world.addVolume(1, "disk");
    world.addEntry("/a").attrs = {{"Title", makeTypeCode('C', 'S', 'T', 'R'), "t"}};
    world.addEntry("/c");
  }

  FakeStorage world;
  const std::string tableOfA = kTableHeader + tableRow("Text", "1", "Title", "foreign") + "\n";
};

TEST_F(DriverTest, VolumeWithoutQueriesIsRefusedByName) {
  world.addVolume(2, "Half Volume").info.knowsQuery = false;
  world.addEntry("/half/f", 2);
  ChildRun run = runDriver(world, {"/a", "/half/f", "/c"});
  EXPECT_EQ(run.out, "file /a\n" + tableOfA +
                         "Half Volume is not a BeOS volume. Attribute support is undefined:\n");
  EXPECT_EQ(run.exitStatus, 254);
  // The trace stops at the refused path: with one thread, /c is not even looked up.
  EXPECT_EQ(run.trace, "/a\n/half/f\n");
}

TEST_F(DriverTest, EachMissingCapabilityClosesTheGate) {
  for (int missing = 0; missing < 3; ++missing) {
    FakeStorage::Volume& volume = world.addVolume(2, "v");
    (missing == 0   ? volume.info.knowsAttr
     : missing == 1 ? volume.info.knowsMime
                    : volume.info.knowsQuery) = false;
    world.addEntry("/v/f", 2);
    ChildRun run = runDriver(world, {"/v/f"});
    EXPECT_EQ(run.out, "v is not a BeOS volume. Attribute support is undefined:\n");
    EXPECT_EQ(run.exitStatus, 254);
  }
}

TEST_F(DriverTest, ReadOnlyVolumeIsListedLikeAnyOther) {
  world.addVolume(1, "disk").info.isReadOnly = true;
  ChildRun run = runDriver(world, {"/a"});
  // A path given alone gets no "file /a" line before its table.
  EXPECT_EQ(run.out, tableOfA);
  EXPECT_EQ(run.exitStatus, 0);
}

TEST_F(DriverTest, FailuresEndTheRunAndLaterPathsAreNeverAsked) {
  // Volume 9 is not added to the world, so the entry is there but its volume cannot be found.
  world.addEntry("/lost", 9);
  FakeStorage::Entry& locked = world.addEntry("/locked");
  locked.statStatus = B_PERMISSION_DENIED;
  struct Case {
    const char* path;
    std::string printed;
  } cases[] = {
      {"/missing", "File was not found\n"},
      {"/locked", "There was a problem reading the file\nUnknown file error\n"},
      {"/lost", "Problem finding where drive is\nUnknown file error\n"},
  };
  for (const Case& c : cases) {
    ChildRun run = runDriver(world, {"/a", c.path, "/c"});
    EXPECT_EQ(run.out, "file /a\n" + tableOfA + c.printed) << c.path;
    EXPECT_EQ(run.exitStatus, 255) << c.path;
    EXPECT_EQ(run.trace, "/a\n" + std::string(c.path) + "\n") << c.path;
  }
}

}  // namespace
