// End to end: the built command on real files with real extended attributes.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "tests/CommandFixture.h"

namespace {

class CommandTest : public CommandFixture {
 protected:
  // A file with typed and plain attributes, whose type's schema declares two of them.
  void makeDocument(const std::string& name) {
    makeFile(name);
    setTyped(name, "BEOS:TYPE", "MIMS", "text/x-sorv");
    // The explicit length keeps the closing zero byte in the value, which is why the table shows 6
    // bytes and not 5.
    setTyped(name, "Title", "CSTR", std::string("Hello\0", 6));
    setTyped(name, "Count", "LONG", std::string("\x2a\0\0\0", 4));
    // Stored as LONG while the schema of SetUpDocument declares CSTR: a name that the schema knows
    // with another type has to come out as foreign.
    setTyped(name, "Wrong", "LONG", std::string("\x01\0\0\0", 4));
    setTyped(name, "_trk/pinfo", "RAWT", "12345678");
    setAttr(name, "user.xdg.origin.url", "https://example.org/");
    // These two are set without a type, one with two bytes and one with none; both are expected as
    // Raw, under their full names with the "user.beos." prefix.
    setAttr(name, "user.beos.ab", "ab");
    setAttr(name, "user.beos.empty", "");
  }

  // The rows the document must give, each keyed by the attribute's full name on disk, while a
  // typed attribute's row shows the name without "user.beos.". Sizes are those of the values
  // alone: "text/x-sorv" gives 11 and the URL 20. Title and Count are native only when the schema
  // is in place.
  std::string documentTable(const std::string& name) {
    return table(
        name, {
                  {"user.beos.BEOS:TYPE", tableRow("MIME str", "11", "BEOS:TYPE", "BeOS")},
                  {"user.beos.Title", tableRow("Text", "6", "Title", "native")},
                  {"user.beos.Count", tableRow("Int-32", "4", "Count", "native")},
                  {"user.beos.Wrong", tableRow("Int-32", "4", "Wrong", "foreign")},
                  {"user.beos._trk/pinfo", tableRow("Raw", "8", "_trk/pinfo", "Tracker")},
                  {"user.xdg.origin.url", tableRow("Raw", "20", "user.xdg.origin.url", "foreign")},
                  {"user.beos.ab", tableRow("Raw", "2", "user.beos.ab", "foreign")},
                  {"user.beos.empty", tableRow("Raw", "0", "user.beos.empty", "foreign")},
              });
  }

  // This is not the SetUp that googletest calls by itself, so each test that wants the document
  // with its schema has to call it.
  void SetUpDocument() {
    makeDocument("doc");
    writeSchema("text/x-sorv", "Title\tCSTR\tThe title\nCount\tLONG\nWrong\tCSTR\n");
  }
};

TEST_F(CommandTest, NoPathPrintsUsage) {
  // The usage line goes to standard output, and its exit(-1) is seen as 255.
  ChildRun result = run({});
  EXPECT_EQ(result.out, "usage: sorv_listattr 'filename' ['filename' ...]\n");
  EXPECT_EQ(result.exitStatus, 255);
}

TEST_F(CommandTest, OnePathPrintsItsTableAlone) {
  SetUpDocument();
  ChildRun result = run({"doc"});
  EXPECT_EQ(result.out, documentTable("doc"));
  EXPECT_EQ(result.exitStatus, 0);
}

TEST_F(CommandTest, SchemaFoundInALaterDataDirectoryAndTypeMatchedWithoutCase) {
  // No schema is written with writeSchema here, so the one below the second data directory has to
  // be what makes Title native.
  makeDocument("doc");
  std::string other = at("other");
  std::string command = "mkdir -p '" + other + "/sorv_listattr/mime/text'";
  ASSERT_EQ(system(command.c_str()), 0);
  std::ofstream(other + "/sorv_listattr/mime/text/x-sorv") << "Title\tCSTR\n";
  setTyped("doc", "BEOS:TYPE", "MIMS", "Text/X-Sorv");
  // The first directory of the list does not exist, so the search must go on past it. The type now
  // reads Text/X-Sorv while the schema's file is in lower case.
  ChildRun result = run({"doc"}, {"env", "XDG_DATA_DIRS=/nonexistent:" + other});
  EXPECT_NE(result.out.find(tableRow("Text", "6", "Title", "native")), std::string::npos)
      << result.out;
  // This schema declares Title alone, so Count, native in the other tests, turns foreign.
  EXPECT_NE(result.out.find(tableRow("Int-32", "4", "Count", "foreign")), std::string::npos)
      << result.out;
}

TEST_F(CommandTest, SeveralPathsEachGetTheirLineAndTheSamePathTwiceIsListedTwice) {
  SetUpDocument();
  makeFile("plain");
  setAttr("plain", "user.note", "n");
  std::string plainTable =
      table("plain", {{"user.note", tableRow("Raw", "1", "user.note", "foreign")}});
  ChildRun result = run({"doc", "plain", "doc"});
  EXPECT_EQ(result.out, "file doc\n" + documentTable("doc") + "file plain\n" + plainTable +
                            "file doc\n" + documentTable("doc"));
  EXPECT_EQ(result.exitStatus, 0);
}

// The missing path ends the run with -1, so the third path, though it exists, leaves no line in
// the output.
TEST_F(CommandTest, SecondOfThreePathsMissingEndsTheRun) {
  SetUpDocument();
  ChildRun result = run({"doc", "missing", "doc"});
  EXPECT_EQ(result.out, "file doc\n" + documentTable("doc") + "File was not found\n");
  EXPECT_EQ(result.exitStatus, 255);
}

TEST_F(CommandTest, FailureRowsThatLinuxProduces) {
  makeFile("file");
  // The link points to itself, so resolving loop/x fails with too many links, which has to be told
  // apart from a path that does not exist.
  ASSERT_EQ(symlink("loop", at("loop").c_str()), 0);
  // 5000 characters are more than Linux takes for a name (255) or for a whole path (4096).
  std::string longPath(5000, 'x');
  struct Case {
    std::string path;
    std::string printed;
  } cases[] = {
      {"missing", "File was not found\n"},
      {"missing/deeper", "File was not found\n"},
      {"file/x", "File was not found\n"},
      {"", "File was not found\n"},
      {"loop/x", "There was a problem reading the file\nUnknown file error\n"},
      {longPath, "There was a problem reading the file\nUnknown file error\n"},
      {"/proc/self/status", "/proc is not a BeOS volume. Attribute support is undefined:\n"},
  };
  for (const Case& c : cases) {
    ChildRun result = run({c.path});
    EXPECT_EQ(result.out, c.printed) << c.path.substr(0, 40);
    // The /proc path is found but its volume is refused, which ends the run with -2, seen as 254;
    // the other cases fail in setup with -1, seen as 255. The path in the message is cut to 40
    // characters because of the long one.
    EXPECT_EQ(result.exitStatus, c.path.rfind("/proc", 0) == 0 ? 254 : 255) << c.path.substr(0, 40);
  }
}

TEST_F(CommandTest, SymbolicLinksAreListedThemselvesNeverTheirTargets) {
  SetUpDocument();
  ASSERT_EQ(symlink("doc", at("link").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", at("dangling").c_str()), 0);
  // A link into /proc lies on this directory's volume, which has attributes.
  ASSERT_EQ(symlink("/proc/self/status", at("into-proc").c_str()), 0);
  std::map<std::string, std::string> linkRows;
  // Only a privileged user can give a link attributes of its own.
  if (lsetxattr(at("link").c_str(), "trusted.sorv", "xyz", 3, 0) == 0) {
    linkRows["trusted.sorv"] = tableRow("Raw", "3", "trusted.sorv", "foreign");
  }
  // The target of the first link has eight attributes, so following the link would show at once as
  // extra rows. The dangling link would fail as a missing file if its target were looked up.
  ChildRun result = run({"link", "dangling", "into-proc"});
  EXPECT_EQ(result.out, "file link\n" + table("link", linkRows) + "file dangling\n" + kTableHeader +
                            "\nfile into-proc\n" + kTableHeader + "\n");
  EXPECT_EQ(result.exitStatus, 0);
}

TEST_F(CommandTest, DirectoryAndFifoAreListedWithoutBlocking) {
  ASSERT_EQ(mkdir(at("directory").c_str(), 0755), 0);
  setTyped("directory", "BEOS:TYPE", "MIMS", "application/x-vnd.Be-directory");
  // A plain open of a fifo for reading waits until something opens it for writing; nothing does
  // here, so a command that opened it that way would hang.
  ASSERT_EQ(mkfifo(at("fifo").c_str(), 0644), 0);
  ChildRun result = run({"directory", "fifo", "/dev/null"});
  EXPECT_EQ(result.out,
            "file directory\n" +
                table("directory",
                      {{"user.beos.BEOS:TYPE", tableRow("MIME str", "30", "BEOS:TYPE", "BeOS")}}) +
                "file fifo\n" + kTableHeader + "\nfile /dev/null\n" + kTableHeader + "\n");
  EXPECT_EQ(result.exitStatus, 0);
}

// Only root can switch to another user, and setpriv does the switching before it starts the
// command.
bool canDropToNobody() {
  return geteuid() == 0 && access("/usr/bin/setpriv", X_OK) == 0;
}

// Words put before the command. Clearing the supplementary groups matters, since a group kept from
// root could still grant the access that these tests need refused.
const std::vector<std::string> kAsNobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                            "--clear-groups"};

TEST_F(CommandTest, UnreadableValuesKeepTheirRowsWithUnknownTypeAndSize) {
  if (!canDropToNobody()) {
    GTEST_SKIP() << "needs root and setpriv to run as an unprivileged user";
  }
  makeFile("secret");
  setTyped("secret", "BEOS:TYPE", "MIMS", "text/plain");
  setAttr("secret", "user.note", "n");
  // Without read permission the values of user attributes cannot be read, but their names can
  // still be listed. The rows therefore stay, and the exit status stays 0: only names that cannot
  // be read make it 1.
  chmod(at("secret").c_str(), 0);
  ChildRun result = run({"secret"}, kAsNobody);
  EXPECT_EQ(
      result.out,
      table("secret", {{"user.beos.BEOS:TYPE", tableRow("unknown", "unknown", "BEOS:TYPE", "BeOS")},
                       {"user.note", tableRow("unknown", "unknown", "user.note", "foreign")}}));
  EXPECT_EQ(result.exitStatus, 0);
}

TEST_F(CommandTest, FileInADirectoryThatCannotBeSearchedIsAProblemNotMissing) {
  if (!canDropToNobody()) {
    GTEST_SKIP() << "needs root and setpriv to run as an unprivileged user";
  }
  // Mode 0700 leaves the directory to its owner, so the lookup of closed/f by another user fails
  // with a permission error before it can tell whether the file exists.
  ASSERT_EQ(mkdir(at("closed").c_str(), 0700), 0);
  makeFile("closed/f");
  ChildRun result = run({"closed/f"}, kAsNobody);
  EXPECT_EQ(result.out, "There was a problem reading the file\nUnknown file error\n");
  EXPECT_EQ(result.exitStatus, 255);
}

TEST_F(CommandTest, VolumeIsNamedByTheMountThatHoldsThePath) {
  // The blanks are deliberate: the kernel's mount table writes a blank as \040, and the name
  // printed must have it turned back.
  std::string mountPoint = at("proc with blank");
  ASSERT_EQ(mkdir(mountPoint.c_str(), 0755), 0);
  if (mount("/proc", mountPoint.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "cannot bind-mount here: " << strerror(errno);
  }
  // Both paths lie on the same proc file system, yet the message must name the bind mount that the
  // first goes through. That path ends the run, so the second prints nothing.
  ChildRun result = run({"proc with blank/self/status", "/proc/self/status"});
  // Detached before the checks, so that /proc no longer hangs below the test's directory whatever
  // they find.
  umount2(mountPoint.c_str(), MNT_DETACH);
  EXPECT_EQ(result.out, mountPoint + " is not a BeOS volume. Attribute support is undefined:\n");
  EXPECT_EQ(result.exitStatus, 254);
}

}  // namespace

namespace {

// Many threads list the paths ahead of the one being printed; what the command prints, on both
// outputs and in which order, and how it ends must be what one thread gives, wherever the run
// ends early.
TEST_F(CommandTest, ManyThreadsPrintWhatOneThreadPrintsWhereverTheRunEnds) {
  std::vector<std::string> files;
  for (int i = 0; i < 60; ++i) {
    std::string name = "f" + std::to_string(i);
    makeFile(name);
    // File i gets i % 7 + 1 attributes of i * k bytes: f13 has seven, from 0 to 78 bytes. Listings
    // thus differ in size and work, and threads may finish them out of order.
    for (int k = 0; k <= i % 7; ++k) {
      setAttr(name, "user.k" + std::to_string(k), std::string(size_t(i * k), 'v'));
    }
    files.push_back(name);
  }
  // Runs the command through a shell that joins the two outputs. "$0" is the command and "$@" its
  // paths; exec puts the command in the shell's place, so the exit status is the command's own.
  auto runWith = [&](const char* threads, const std::vector<std::string>& paths) {
    std::string variable = std::string("SORV_LISTATTR_THREADS=") + threads;
    // Standard error joins standard output, so that the order of the two is compared too.
    ChildRun result =
        run(paths, {"/usr/bin/env", variable, "/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1"});
    return std::make_pair(result.out, result.exitStatus);
  };
  // The path is inserted before the file with index at, so 60 puts it after the last one; an empty
  // path inserts nothing.
  struct Case {
    const char* what;
    size_t at;
    std::string path;
    int status;
  } cases[] = {
      {"every path listed", 0, "", 0},
      {"a missing path first", 0, "missing", 255},
      {"a missing path in the middle", 23, "missing", 255},
      {"a missing path last", 60, "missing", 255},
      {"a volume without user attributes", 41, "/proc/self/status", 254},
      {"a path not a directory", 17, "f0/", 255},
      {"a path whose names cannot be read, the run going on", 30, "", 1},
  };
  // tmpfs holds more names than the kernel hands out in one list.
  std::string crowded = "/dev/shm/sorv_crowded." + std::to_string(getpid());
  std::ofstream(crowded) << "x";
  // Each name takes 247 to 249 bytes with its closing zero, about 74,000 in all, which is over the
  // 65,536 that Linux returns in one list of names.
  for (int i = 0; i < 300; ++i) {
    std::string name = "user." + std::to_string(i) + std::string(240, 'n');
    lsetxattr(crowded.c_str(), name.c_str(), "v", 1, 0);
  }
  // Fills in the last row of the table, whose path is known only now; the index has to follow if
  // rows are added or moved.
  cases[6].path = crowded;
  for (const Case& c : cases) {
    std::vector<std::string> paths = files;
    if (!c.path.empty()) {
      paths.insert(paths.begin() + long(c.at), c.path);
    }
    auto one = runWith("1", paths);
    // The single-threaded run is the reference for the others, so its own status is checked first;
    // otherwise runs that were all wrong in the same way would pass.
    EXPECT_EQ(one.second, c.status) << c.what << "\n" << one.first;
    for (const char* threads : {"2", "8", "32"}) {
      EXPECT_EQ(runWith(threads, paths), one) << c.what << ", " << threads << " threads";
    }
  }
  // The file lies in /dev/shm, outside the test's directory, so the test removes it itself.
  unlink(crowded.c_str());
}

}  // namespace
