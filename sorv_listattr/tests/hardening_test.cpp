// The command against hostile files, names, values, types and schemas, and against a terminal
// or an output that cannot be written.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/CommandFixture.h"

namespace {

// Runs the command as a child process on input chosen to break it, and checks its output, messages
// and exit status exactly. The base fixture adds two ways to run it, on a terminal and with an
// output that takes no data. The fixtures derived from it prepare the files: one with awkward
// attribute names, one on tmpfs with very large attributes, one with schemas planted outside the
// database, and one, built on the tmpfs fixture, for runs with little memory. Each run starts a
// new process, so the only state that passes between runs is what lies on disk.
class HardeningTest : public CommandFixture {
 protected:
  // Runs the command with a terminal as its standard output, and gives what the terminal got,
  // without the carriage returns that the terminal adds to each line end.
  ChildRun runOnTerminal(const std::vector<std::string>& args) {
    std::vector<std::string> command = commandLine(args);
    // The leading colons are needed: this member has the same name as the free function and would
    // otherwise hide it.
    return ::runOnTerminal([&] {
      enterDirectory();
      execute(command);
      // Reached only when execute comes back, which means that the command did not start.
      return 127;
    });
  }

  ChildRun runIntoDevFull(const std::vector<std::string>& args) {
    std::vector<std::string> command = commandLine(args);
    return runInChild([&](int) {
      // Each write to /dev/full fails with ENOSPC, as on a full disk. Status 126 marks a failed
      // setup, apart from 127 for a command that did not start.
      int full = open("/dev/full", O_WRONLY);
      if (full < 0 || dup2(full, 1) < 0) {
        return 126;
      }
      enterDirectory();
      execute(command);
      return 127;
    });
  }
};

// Opening would go wrong in a different way for each kind: a FIFO with no writer blocks a reader,
// a socket file cannot be opened at all, and a link to itself ends in ELOOP when followed. A full
// listing with status 0 shows that each path was looked at in place.
TEST_F(HardeningTest, EveryKindOfFileIsListedWithoutOpeningIt) {
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socketPath = at("sock");
  // Strictly less, so that the copy below has room for the terminating zero.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(symlink("loop", at("loop").c_str()), 0);
  ASSERT_EQ(mkfifo(at("fifo").c_str(), 0644), 0);
  std::vector<std::string> paths = {"sock", "loop", "fifo"};
  struct stat info;
  // A device that this machine does not have is left out of both the arguments and the expected
  // output.
  for (const char* device : {"/dev/null", "/dev/tty"}) {
    if (lstat(device, &info) == 0) {
      paths.push_back(device);
    }
  }
  ChildRun result = run(paths);
  close(sock);
  std::string expected;
  for (const std::string& path : paths) {
    expected += "file " + path + "\n" + kTableHeader + "\n";
  }
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.exitStatus, 0);
}

TEST_F(HardeningTest, OverlongNameIsAProblemReadingTheFile) {
  // A single path component may have at most 255 bytes, so looking up this one fails with
  // ENAMETOOLONG and not with the error for a missing file.
  ChildRun result = run({std::string(300, 'n')});
  EXPECT_EQ(result.out, "There was a problem reading the file\nUnknown file error\n");
  EXPECT_EQ(result.exitStatus, 255);
}

TEST_F(HardeningTest, SysfsIsJudgedByWhatItAnswers) {
  struct stat info;
  if (lstat("/sys/kernel", &info) != 0) {
    GTEST_SKIP() << "no /sys here";
  }
  errno = 0;
  // Whether sysfs takes user attributes depends on the kernel, so the test asks first and picks
  // the expected result by the answer. Any error but EOPNOTSUPP, such as ENODATA for a name that
  // is not set, means that attributes are known here.
  bool knows = lgetxattr("/sys/kernel", "user.probe", nullptr, 0) >= 0 || errno != EOPNOTSUPP;
  char list[16];
  // The table expected below has no rows, which holds only when the directory carries no attribute
  // names.
  ASSERT_EQ(llistxattr("/sys/kernel", list, sizeof list), 0);
  ChildRun result = run({"/sys/kernel"});
  if (knows) {
    // A single path gets no "file" line; that line appears only when several paths are given.
    EXPECT_EQ(result.out, kTableHeader + "\n");
    EXPECT_EQ(result.exitStatus, 0);
  } else {
    EXPECT_EQ(result.out, "/sys is not a BeOS volume. Attribute support is undefined:\n");
    EXPECT_EQ(result.exitStatus, 254);
  }
}

// Gives one file six attributes whose names are awkward to print, and builds the table expected
// for them. The two forms of the table differ only in the names that hold control characters.
class HostileNames : public HardeningTest {
 protected:
  void SetUp() override {
    HardeningTest::SetUp();
    makeFile("f");
    setTyped("f", "ctl\x01\x1b[31m\x7f", "CSTR", "a");
    // C1 controls: U+009B in UTF-8, a stray 0x9b byte, and beside them a character whose
    // later bytes lie in the same range and are no control.
    setTyped("f", "c1\xc2\x9bx\x9by\xe2\x82\xac", "CSTR", "a");
    // These two bytes are not valid UTF-8 but are no control characters either, so they are
    // expected unchanged even on a terminal.
    setTyped("f", "bad\xff\xfeutf8", "CSTR", "b");
    // Were the name ever used as a format string, these would read arguments that do not exist.
    // They must come out as they are.
    setTyped("f", "100%s%n%%", "CSTR", "c");
    // With "user.beos." in front this makes 10 + 245 = 255 bytes, the longest name that the kernel
    // takes. The next one reaches the same length as 5 + 250.
    setTyped("f", std::string(245, 'N'), "CSTR", "d");
    setAttr("f", "user." + std::string(250, 'r'), "e");
  }

  std::string expected(bool terminal) {
    return table(
        "f",
        {
            {"user.beos.ctl\x01\x1b[31m\x7f",
             tableRow("Text", "1", terminal ? "ctl??[31m?" : "ctl\x01\x1b[31m\x7f", "foreign")},
            {"user.beos.c1\xc2\x9bx\x9by\xe2\x82\xac",
             tableRow("Text", "1", terminal ? "c1?x?y\xe2\x82\xac" : "c1\xc2\x9bx\x9by\xe2\x82\xac",
                      "foreign")},
            {"user.beos.bad\xff\xfeutf8", tableRow("Text", "1", "bad\xff\xfeutf8", "foreign")},
            {"user.beos.100%s%n%%", tableRow("Text", "1", "100%s%n%%", "foreign")},
            {"user.beos." + std::string(245, 'N'),
             tableRow("Text", "1", std::string(245, 'N'), "foreign")},
            {"user." + std::string(250, 'r'),
             tableRow("Raw", "1", "user." + std::string(250, 'r'), "foreign")},
        });
  }
};

TEST_F(HostileNames, PassUnchangedIntoAPipe) {
  ChildRun result = run({"f"});
  EXPECT_EQ(result.out, expected(false));
  EXPECT_EQ(result.exitStatus, 0);
}

TEST_F(HostileNames, ShowControlBytesAsQuestionMarksOnATerminal) {
  // Opened only to find out whether there are pseudo-terminals, and closed again at once. O_NOCTTY
  // keeps it from becoming the test's own controlling terminal.
  int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  if (terminal < 0) {
    GTEST_SKIP() << "no pseudo-terminals here";
  }
  close(terminal);
  ChildRun result = runOnTerminal({"f"});
  EXPECT_EQ(result.out, expected(true));
  EXPECT_EQ(result.exitStatus, 0);
}

TEST_F(HostileNames, PathLinesShowControlBytesAsQuestionMarksOnATerminalOnly) {
  makeFile("a\x1b[2Jb");
  std::string empty = kTableHeader + "\n";
  // The path is given twice because only a run with several paths prints the "file" lines that
  // this test is about.
  EXPECT_EQ(run({"a\x1b[2Jb", "a\x1b[2Jb"}).out,
            "file a\x1b[2Jb\n" + empty + "file a\x1b[2Jb\n" + empty);
  int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  if (terminal < 0) {
    GTEST_SKIP() << "no pseudo-terminals here";
  }
  close(terminal);
  EXPECT_EQ(runOnTerminal({"a\x1b[2Jb", "a\x1b[2Jb"}).out,
            "file a?[2Jb\n" + empty + "file a?[2Jb\n" + empty);
}

TEST_F(HardeningTest, OutputThatCannotBeWrittenFailsTheRun) {
  makeFile("f");
  setTyped("f", "BEOS:TYPE", "MIMS", "text/plain");
  // The run's own end, by a gate or a missing file, does not hide that its output was lost.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"f"}, {"f", "f"}, {}, {"/proc/self/status"}, {"f", "missing"}}) {
    ChildRun result = runIntoDevFull(args);
    EXPECT_EQ(result.exitStatus, 255) << args.size();
    EXPECT_EQ(result.err, "sorv_listattr: write error: " + std::string(strerror(ENOSPC)) + "\n");
  }
}

// Puts the test's files on tmpfs, where attributes can be far larger than on many disk file
// systems. It does not call the base SetUp, since it asks for a directory in /dev/shm instead.
class TmpfsTest : public HardeningTest {
 protected:
  void SetUp() override {
    if (!makeDirectory("/dev/shm")) {
      GTEST_SKIP() << "no /dev/shm";
    }
    makeFile("f");
    // 65,536 bytes is the most that the kernel accepts for one value. Trying it first turns a
    // tmpfs without such support into a skip rather than a failure in each test.
    std::string probe(65536, 'v');
    if (lsetxattr(at("f").c_str(), "user.probe", probe.data(), probe.size(), 0) != 0) {
      GTEST_SKIP() << "this tmpfs takes no 64 KiB attributes: " << strerror(errno);
    }
    // Takes the probe away again, or it would show up as a row in the tables.
    lremovexattr(at("f").c_str(), "user.probe");
  }
};

TEST_F(TmpfsTest, ValuesFromNothingTo64KiB) {
  // The four bytes of the type are stored in front of the value, so 65,532 bytes of text fill the
  // limit of 65,536 exactly. The untyped value below can use all of it.
  setTyped("f", "Big", "CSTR", std::string(65532, 'b'));
  setAttr("f", "user.big", std::string(65536, 'r'));
  // Only the type is stored here. The row must still say Text with size 0, unlike the untyped
  // empty value, which is Raw.
  setTyped("f", "Nothing", "CSTR", "");
  setAttr("f", "user.nothing", "");
  ChildRun result = run({"f"});
  EXPECT_EQ(result.out,
            table("f", {
                           {"user.beos.Big", tableRow("Text", "65532", "Big", "foreign")},
                           {"user.big", tableRow("Raw", "65536", "user.big", "foreign")},
                           {"user.beos.Nothing", tableRow("Text", "0", "Nothing", "foreign")},
                           {"user.nothing", tableRow("Raw", "0", "user.nothing", "foreign")},
                       }));
  EXPECT_EQ(result.exitStatus, 0);
}

TEST_F(TmpfsTest, TheLargestNameListTheKernelAllows) {
  std::map<std::string, std::string> rows;
  // 256 names of 255 bytes fill the kernel's 64 KiB list exactly.
  for (int i = 0; i < 256; ++i) {
    char prefix[16];
    snprintf(prefix, sizeof prefix, "user.%03d", i);
    // The prefix has 8 bytes and 247 follow. Each name also takes a terminating zero in the list,
    // which gives 256 times 256, or 65,536 bytes.
    std::string name = prefix + std::string(255 - strlen(prefix), 'x');
    setAttr("f", name, "v");
    rows[name] = tableRow("Raw", "1", name, "foreign");
  }
  ChildRun result = run({"f"});
  EXPECT_EQ(result.out, table("f", rows));
  EXPECT_EQ(result.exitStatus, 0);
}

TEST_F(TmpfsTest, AMessageShowsControlBytesAsQuestionMarksWhenItsOwnStreamIsATerminal) {
  int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  if (terminal < 0) {
    GTEST_SKIP() << "no pseudo-terminals here";
  }
  close(terminal);
  // More names than the kernel hands out in one list: the path fails with a message.
  const std::string path = "big\x1b[2Jx";
  makeFile(path);
  for (int i = 0; i < 300; ++i) {
    char prefix[16];
    snprintf(prefix, sizeof prefix, "user.%03d", i);
    setAttr(path, prefix + std::string(250 - strlen(prefix), 'x'), "v");
  }
  // Standard error on the terminal and standard output into a file, then the other way round;
  // each stream shows the path as its own kind of file needs.
  std::string shown = "big?[2Jx";
  // Within this test the name hides the fixture's function that builds tables. Only the header is
  // needed, since listing the names fails before there is a row.
  std::string table = kTableHeader + "\n";
  // The value is the descriptor that goes into the file: with 1 the terminal receives the
  // messages, with 2 the listing.
  for (int intoFile : {1, 2}) {
    std::vector<std::string> command = commandLine({path, path});
    std::string other = at("other");
    ChildRun result = ::runOnTerminal([&] {
      // Truncated because both rounds write to the same file, and the second must not find what is
      // left of the first.
      int file = open(other.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (file < 0 || dup2(file, intoFile) < 0) {
        return 126;
      }
      enterDirectory();
      execute(command);
      return 127;
    });
    std::ifstream written(other);
    // The extra parentheses around the first iterator keep the line from being read as the
    // declaration of a function.
    std::string inFile((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    auto lines = [&](const std::string& name) { return "file " + name + "\n" + table; };
    auto told = [&](const std::string& name) {
      return "sorv_listattr: " + name + ": Argument list too long\n";
    };
    if (intoFile == 1) {
      EXPECT_EQ(result.out, told(shown) + told(shown));
      EXPECT_EQ(inFile, lines(path) + lines(path));
    } else {
      EXPECT_EQ(result.out, lines(shown) + lines(shown));
      EXPECT_EQ(inFile, told(path) + told(path));
    }
    EXPECT_EQ(result.exitStatus, 1) << intoFile;
  }
}

class TypeEscapes : public HardeningTest {
 protected:
  void SetUp() override {
    HardeningTest::SetUp();
    // Schemas that declare Evil, in every place that a type could lead a lookup to outside the
    // database directory; only the one at text/x-ok is inside it.
    std::string evil = "Evil\tCSTR\n";
    writeSchema("text/x-ok", evil);
    for (const char* place : {"share/sorv_listattr/evil", "share/evil", "evil", "share/x/evil"}) {
      // Cuts off the last part of the path, which leaves the directory that has to exist. For
      // plain "evil" that is the test's own directory, which mkdir -p accepts.
      std::string directory = at(place).substr(0, at(place).rfind('/'));
      ASSERT_EQ(system(("mkdir -p '" + directory + "'").c_str()), 0);
      std::ofstream(at(place)) << evil;
    }
  }

  // Tells where the listing says that "Evil" comes from: native when the file's type led to a
  // schema that declares it, foreign when it did not. Each call sets the type on the same file
  // anew.
  std::string originOfEvil(const std::string& type) {
    makeFile("f");
    setTyped("f", "BEOS:TYPE", "MIMS", type);
    setTyped("f", "Evil", "CSTR", "e");
    ChildRun result = run({"f"});
    EXPECT_EQ(result.exitStatus, 0);
    size_t row = result.out.find("Evil  ");
    // Skips the name and two spaces, then takes the nine characters of the right-aligned column.
    // That is why the expected words are padded: three spaces before "native", two before
    // "foreign".
    return row == std::string::npos ? "missing" : result.out.substr(row + 6, 9);
  }
};

TEST_F(TypeEscapes, TypesNeverLeadOutsideTheDatabase) {
  EXPECT_EQ(originOfEvil("text/x-ok"), "   native");
  // Lookup ignores case, so this finds the same schema.
  EXPECT_EQ(originOfEvil("TEXT/X-OK"), "   native");
  // The 14 bytes are 9 of type, a zero and 4 of junk. The type ends at the zero, which leaves
  // "text/x-ok".
  EXPECT_EQ(originOfEvil(std::string("text/x-ok\0junk", 14)), "   native");
  // Among these are climbing and absolute paths to schemas that exist, a directory in place of a
  // file, a name too long for any file, and types with control bytes. Neither the one that is
  // empty nor the one that starts with a zero byte may match anything.
  for (const std::string& type :
       {std::string("../evil"), std::string("../../evil"), std::string("../../../evil"),
        std::string("text/.."), std::string("../x/evil"), std::string("x/../../evil"), at("evil"),
        std::string("/evil"), std::string(300, 'a'), std::string("text/x-ok\x01"),
        std::string("text\n/x-ok"), std::string(""), std::string("\0../evil", 8)}) {
    EXPECT_EQ(originOfEvil(type), "  foreign") << type;
  }
}

TEST_F(HardeningTest, MalformedAndHugeSchemasAreReadSafely) {
  makeFile("f");
  setTyped("f", "BEOS:TYPE", "MIMS", "text/x-huge");
  setTyped("f", "Title", "CSTR", "t");
  setTyped("f", "Count", "LONG", "1234");
  // Ten megabytes of declarations before the one that matters.
  std::string huge;
  while (huge.size() < 10'000'000) {
    huge += "Filler\tCSTR\tA filler line\n";
  }
  // The first three lines are malformed: one has no tab, one has a type of nine hex digits, more
  // than 32 bits can hold, and one has a name of stray bytes. They must be passed over without
  // losing the good lines after them. Title ends in a carriage return as well, and the type of
  // Count is given as a number that has to match the LONG on the file.
  writeSchema("text/x-huge", huge +
                                 "NoTab\nBad\t0x123456789\n\x01\x02\xff\tCSTR\r\nTitle\tCSTR\r\n"
                                 "Count\t0x4c4f4e47\n");
  ChildRun result = run({"f"});
  EXPECT_EQ(result.out,
            table("f", {
                           {"user.beos.BEOS:TYPE", tableRow("MIME str", "11", "BEOS:TYPE", "BeOS")},
                           {"user.beos.Title", tableRow("Text", "1", "Title", "native")},
                           {"user.beos.Count", tableRow("Int-32", "4", "Count", "native")},
                       }));

  std::string binary;
  for (int i = 0; i < (1 << 20); ++i) {
    // The top byte of a product that wraps at 32 bits gives scattered bytes that are the same in
    // each run, so a failure can be repeated. The first three are 0, 158 and 60.
    binary.push_back(char((i * 2654435761u) >> 24));
  }
  writeSchema("text/x-huge", binary);
  result = run({"f"});
  EXPECT_EQ(result.exitStatus, 0);
  // The new schema has replaced the old one and no longer declares Title, so its row turns from
  // native to foreign.
  EXPECT_NE(result.out.find(tableRow("Text", "1", "Title", "foreign")), std::string::npos);
}

// Files whose listing needs memory: a value of 64 KiB and a schema of ten megabytes, between
// two small files.
class ResourceLimits : public TmpfsTest {
 protected:
  void SetUp() override {
    TmpfsTest::SetUp();
    // A skip in the base SetUp returns only from that function, so without this check the rest
    // would run without a usable directory.
    if (IsSkipped()) {
      return;
    }
    makeFile("small");
    setAttr("small", "user.a", "1");
    setTyped("f", "BEOS:TYPE", "MIMS", "text/x-huge");
    setTyped("f", "Title", "CSTR", "t");
    setAttr("f", "user.big", std::string(65536, 'r'));
    std::string huge;
    while (huge.size() < 10'000'000) {
      huge += "Filler\tCSTR\tA filler line\n";
    }
    writeSchema("text/x-huge", huge + "Title\tCSTR\n");
    paths = {"small", "f", "small"};
    tables = {table("small", {{"user.a", tableRow("Raw", "1", "user.a", "foreign")}}),
              table("f", {{"user.beos.BEOS:TYPE", tableRow("MIME str", "11", "BEOS:TYPE", "BeOS")},
                          {"user.beos.Title", tableRow("Text", "1", "Title", "native")},
                          {"user.big", tableRow("Raw", "65536", "user.big", "foreign")}})};
  }

  // Runs the command from a shell that first applies the limit, which the command inherits. exec
  // replaces the shell, so that the status and signal are the command's own. The arguments are put
  // in single quotes and must not contain one themselves.
  ChildRun runLimited(const std::string& limit, const std::vector<std::string>& args) {
    std::string command = limit + " && exec";
    for (const std::string& arg : commandLine(args)) {
      command += " '" + arg + "'";
    }
    return run({}, {"sh", "-c", command});
  }

  std::string expected() const {
    std::string out;
    for (size_t i = 0; i < paths.size(); ++i) {
      out += "file " + paths[i] + "\n" + tables[i == 1 ? 1 : 0];
    }
    return out;
  }

  // Paths to pass to the command. The first and last are the same small file, so they share the
  // first entry of tables, and the middle one uses the second.
  std::vector<std::string> paths;
  std::vector<std::string> tables;
};

TEST_F(ResourceLimits, RunningOutOfMemoryFailsThePathNeverTheProcess) {
  if (kSanitized) {
    GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
  }
  // The least address space in which the command starts at all.
  int floor = 0;
  for (int kib = 1024; kib < 262144 && floor == 0; kib += 256) {
    // With no arguments the command ends with 255 once it can start. Below that limit loading it
    // fails in some other way, so the first 255 marks the floor.
    if (runLimited("ulimit -v " + std::to_string(kib), {}).exitStatus == 255) {
      floor = kib;
    }
  }
  ASSERT_NE(floor, 0);
  int failedRuns = 0;
  // 80 limits, from the one where the command barely starts to 40 MiB above it, so that memory
  // runs out at different places in the work.
  for (int kib = floor; kib < floor + 40960; kib += 512) {
    SCOPED_TRACE("ulimit -v " + std::to_string(kib));
    ChildRun result = runLimited("ulimit -v " + std::to_string(kib), paths);
    // A process killed by a signal, as after a crash or an abort, counts as a failure at any
    // limit.
    ASSERT_EQ(result.signal, 0) << result.err;
    ASSERT_TRUE(result.exitStatus == 0 || result.exitStatus == 1) << result.exitStatus;
    // Each path is either listed whole, or reported on standard error with an empty table or
    // none at all; nothing else may show.
    std::string out = result.out;
    std::string err = result.err;
    for (size_t i = 0; i < paths.size(); ++i) {
      std::string whole = "file " + paths[i] + "\n" + tables[i == 1 ? 1 : 0];
      std::string empty = "file " + paths[i] + "\n" + kTableHeader + "\n";
      std::string told = "sorv_listattr: " + paths[i] + ": Cannot allocate memory\n";
      // rfind from position 0 asks only whether the text starts with this. What each path accounts
      // for is cut from the front of the two streams, in the order of the paths, so anything extra
      // or out of place remains and fails the checks after the loop.
      if (out.rfind(whole, 0) == 0) {
        out.erase(0, whole.size());
        continue;
      }
      ASSERT_EQ(err.rfind(told, 0), 0u) << result.out << result.err;
      err.erase(0, told.size());
      if (out.rfind(empty, 0) == 0) {
        out.erase(0, empty.size());
      }
    }
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    failedRuns += result.exitStatus == 1;
  }
  // Without this the test would also pass if each limit were generous enough and running out of
  // memory were never tried.
  EXPECT_GT(failedRuns, 0) << "no limit made memory run out";
  // "true" sets no limit, which shows that the same paths are listed whole when memory is there.
  ChildRun unlimited = runLimited("true", paths);
  EXPECT_EQ(unlimited.out, expected());
  EXPECT_EQ(unlimited.exitStatus, 0);
}

TEST_F(ResourceLimits, ASmallStackIsEnough) {
  // The limit is 68 KiB and the largest value has 64, so a buffer for it on the stack would leave
  // at most 4 KiB for everything else.
  ChildRun result = runLimited("ulimit -s 68", paths);
  EXPECT_EQ(result.out, expected());
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitStatus, 0);
}

}  // namespace
