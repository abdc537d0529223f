// The library on real files: scanning, fetching and renaming through the machine's storage.

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "attrfile/AttrFile.h"
#include "attribute/Attribute.h"
#include "tests/Capture.h"
#include "tests/KernelOrder.h"
#include "tests/MachineStorage.h"
#include "tests/ReadOnlyBind.h"
#include "tests/TableText.h"

namespace {

// The machine's storage reads the data directories once per process, so they are set before any
// test runs.
struct DataHome {
  // mkdtemp rewrites the trailing X's in place, so the pattern has to be a writable array. If it
  // fails, directory stays empty, which SetUp checks before a test touches any file.
  DataHome() {
    char pattern[] = "/tmp/sorv_lib.XXXXXX";
    if (mkdtemp(pattern) != nullptr) {
      directory = pattern;
    }
    setenv("XDG_DATA_HOME", (directory + "/share").c_str(), 1);
    // Points the system-wide data search at a path meant not to exist, so that schemas installed
    // on the machine cannot change what the tests see.
    setenv("XDG_DATA_DIRS", "/nonexistent", 1);
  }
  // Runs at static destruction, after the tests are done. The option --one-file-system keeps rm
  // from descending into another file system mounted below the directory.
  ~DataHome() {
    std::string command = "rm -rf --one-file-system '" + directory + "'";
    if (system(command.c_str()) != 0) {
      fprintf(stderr, "could not remove %s\n", directory.c_str());
    }
  }
  std::string directory;
} gDataHome;

// Gives each test a file of its own, named after the test, so attributes set in one test cannot
// show up in the listing of another.
class LibraryTest : public MachineStorageTest {
 protected:
  void SetUp() override {
    MachineStorageTest::SetUp();
    ASSERT_FALSE(gDataHome.directory.empty());
    path =
        gDataHome.directory + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before a test sets attributes or opens the file.
    std::ofstream(path) << "content";
  }

  // Takes the full kernel name and the stored bytes, type code included. Flags of 0 create the
  // attribute or replace its value. A failed ASSERT leaves only this helper, not the test that
  // called it.
  void set(const std::string& kernelName, const std::string& value) {
    ASSERT_EQ(lsetxattr(path.c_str(), kernelName.c_str(), value.data(), value.size(), 0), 0)
        << strerror(errno);
  }

  // A failed read comes back as the error text in angle brackets, so a comparison with an expected
  // value fails and shows the reason.
  std::string get(const std::string& kernelName) {
    std::vector<char> value(65536);
    ssize_t size = lgetxattr(path.c_str(), kernelName.c_str(), value.data(), value.size());
    return size < 0 ? "<" + std::string(strerror(errno)) + ">" : std::string(value.data(), size);
  }

  // The type must contain a slash: text/x-libscan makes the directory mime/text and writes the
  // schema to mime/text/x-libscan below the data home.
  void writeSchema(const std::string& type, const std::string& text) {
    std::string directory =
        gDataHome.directory + "/share/sorv_listattr/mime/" + type.substr(0, type.find('/'));
    ASSERT_EQ(system(("mkdir -p '" + directory + "'").c_str()), 0);
    std::ofstream(gDataHome.directory + "/share/sorv_listattr/mime/" + type) << text;
  }

  // Pieces of output keyed by kernel name, joined in the order in which the kernel lists them.
  std::string inListOrder(const std::map<std::string, std::string>& pieces) {
    return inKernelOrder(path, pieces, true);
  }

  std::string listing() {
    // A new AttrFile for each call, so that the listing does not rest on anything an earlier
    // object has read.
    AttrFile file(path.c_str());
    return captureStdout([&] { file.PrintAttributes(); });
  }

  std::string path;
};

// Kept apart from LibraryTest because it needs no file of its own: it reads one in /proc.
class LibraryListingTest : public MachineStorageTest {};

TEST_F(LibraryListingTest, RowsAreWhatTheKernelListsAlsoOnAVolumeWithoutUserAttributes) {
  AttrFile file("/proc/self/status", true);
  ASSERT_EQ(file.status, B_OK);
  EXPECT_FALSE(file.knowsAttr);
  std::vector<platform::AttrRow> rows;
  EXPECT_EQ(file.CollectAttributes(&rows, true), B_OK);
  // The expected count is taken from the kernel at run time, since a security module may list
  // attributes even on a file in /proc.
  EXPECT_EQ(rows.size(), kernelNames("/proc/self/status").size());
}

TEST_F(LibraryTest, RowsCarryTheKernelNamesThatTheKernelListed) {
  // A typed attribute, a value under a typed attribute's kernel name too short to hold a type
  // code, which is shown under that kernel name, and an attribute of its own namespace.
  set("user.beos.Pages", std::string("LONG") + std::string("\x2a\0\0\0", 4));
  set("user.beos.Short", "ab");
  set("user.xdg.origin.url", "https://example.org/");
  AttrFile file(path.c_str(), true);
  std::vector<platform::AttrRow> rows;
  ASSERT_EQ(file.CollectAttributes(&rows, false), B_OK);
  std::map<std::string, std::string> shown;
  std::vector<std::string> listed;
  for (const platform::AttrRow& row : rows) {
    shown[row.kernelName] = row.name;
    listed.push_back(row.kernelName);
  }
  // Compares order as well as content; the map of shown names below sorts its keys and would hide
  // a wrong order.
  EXPECT_EQ(listed, kernelNames(path));
  EXPECT_EQ(shown,
            (std::map<std::string, std::string>{{"user.beos.Pages", "Pages"},
                                                {"user.beos.Short", "user.beos.Short"},
                                                {"user.xdg.origin.url", "user.xdg.origin.url"}}));
}

TEST_F(LibraryTest, ScanOfARealFileWithASchema) {
  // The expected date is in local time: the stored 0x3e is 62 seconds after the epoch, which reads
  // 00:01:02 only in UTC. The setting stays in force for later tests in the same process.
  setenv("TZ", "UTC", 1);
  tzset();
  set("user.beos.BEOS:TYPE", std::string("MIMS") + "text/x-libscan");
  set("user.beos.Title", std::string("CSTR") + std::string("Hello\0", 6));
  set("user.beos.Count", std::string("LONG") + std::string("\x2a\0\0\0", 4));
  set("user.beos.When", std::string("TIME") + std::string("\x3e\0\0\0", 4));
  set("user.note", "plain");
  // Title agrees with its schema type and Count does not, being stored as LONG but declared CSTR.
  // When is absent from the schema, so the scan is expected to count one mime attribute and two
  // extra ones.
  writeSchema("text/x-libscan", "Title\tCSTR\tThe Title\nCount\tCSTR\tCounter\n");
  AttrFile file(path.c_str());
  ASSERT_EQ(file.status, B_OK);
  int32_t result = -1;
  std::string out = captureStdout([&] { result = file.ReadAttributes(); });
  EXPECT_EQ(result, B_OK);
  // The numbers are type codes read as big-endian characters: 1129534546 is 0x43535452, CSTR;
  // 1280265799 is LONG; 1380013908 is RAWT, reported for the untyped user.note.
  EXPECT_EQ(out,
            "mime type is: text/x-libscan\n"
            "MIME type has 2 attribute(s)\n" +
                inListOrder({
                    {"user.beos.BEOS:TYPE", "> Attr name: BEOS:TYPE - common type\n"},
                    {"user.beos.Title",
                     "> Attr name: Title - attr_info: 1129534546 and mime info: 1129534546\n"
                     "mime type\n"
                     "is a mime type - string\n"
                     "attribute data: 'Hello'\n"
                     "nice name: 'The Title'\n"},
                    {"user.beos.Count",
                     "> Attr name: Count - attr_info: 1280265799 and mime info: 1129534546\n"
                     "almost mime type\n"
                     "not a mime type - int32\n"
                     "attribute data: '42'\n"
                     "nice name: 'Counter'\n"
                     "extra type\n"},
                    {"user.beos.When",
                     "> Attr name: When - not a mime type - date\n"
                     "attribute data: '1970/01/01, 00:01:02'\n"
                     "nice name: 'When'\n"
                     "extra type\n"},
                    {"user.note",
                     "> Attr name: user.note - not a mime type - unknown: "
                     "1380013908\n"},
                }) +
                "\nfile has 1 mime attributes\nfile has 2 extra attributes\n");
}

TEST_F(LibraryTest, FetchReadsTheValueBytesAsStored) {
  set("user.beos.Count", std::string("LONG") + std::string("\x2a\0\0\0", 4));
  set("user.beos.Empty", "CSTR");
  set("user.beos.ab", "ab");
  set("user.note", "plain");
  AttrFile file(path.c_str());
  struct Case {
    const char* name;
    type_code type;
    std::string bytes;
  } cases[] = {
      {"Count", makeTypeCode('L', 'O', 'N', 'G'), std::string("\x2a\0\0\0", 4)},
      {"Empty", makeTypeCode('C', 'S', 'T', 'R'), ""},
      {"user.note", B_RAW_TYPE, "plain"},
      // A kernel name gives the bytes of its extended attribute as dump shows them, whatever the
      // listing shows them as.
      {"user.beos.Count", B_RAW_TYPE, std::string("LONG\x2a\0\0\0", 8)},
      {"user.beos.ab", B_RAW_TYPE, "ab"},
  };
  for (const Case& c : cases) {
    Attribute* record = nullptr;
    // The result is the number of bytes after the type code, so Empty, which stores just the four
    // bytes CSTR, gives 0 and still yields a record. The caller deletes that record.
    EXPECT_EQ(file.GetAttr(c.name, &record), int32_t(c.bytes.size())) << c.name;
    ASSERT_NE(record, nullptr) << c.name;
    EXPECT_EQ(record->type, c.type);
    // Built with an explicit length because the values hold zero bytes, at which a C string would
    // end.
    EXPECT_EQ(std::string(static_cast<char*>(record->data), size_t(record->size)), c.bytes);
    delete record;
  }
  // Starts as null so that the last check can show that a failed fetch hands out no record.
  Attribute* record = nullptr;
  EXPECT_EQ(file.GetAttr("Missing", &record), B_ENTRY_NOT_FOUND);
  // Too short for a type code, the value is the raw attribute user.beos.ab, not a typed ab.
  EXPECT_EQ(file.GetAttr("ab", &record), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(record, nullptr);
}

TEST_F(LibraryTest, RenameIsSeenByTheListing) {
  set("user.beos.Title", std::string("CSTR") + "Hello");
  set("user.note", "plain");
  AttrFile file(path.c_str());
  int32_t first = -1;
  int32_t second = -1;
  // Both renames go through one AttrFile, so the second also shows that the object stays usable
  // after the first.
  std::string out = captureStdout([&] {
    first = file.RenameAttr("Title", "Heading");
    second = file.RenameAttr("user.note", "memo");
  });
  EXPECT_EQ(first, B_OK);
  EXPECT_EQ(second, B_OK);
  EXPECT_EQ(out,
            "node init check: Success\nrenaming Title to Heading\nstring error Success\n"
            "node init check: Success\nrenaming user.note to memo\nstring error Success\n");
  EXPECT_EQ(get("user.beos.Heading"), "CSTRHello");
  // A plain attribute moved to a name without a namespace becomes a typed one: RAWT is put before
  // its bytes. The listing still gives size 5, as the type code is not counted.
  EXPECT_EQ(get("user.beos.memo"), "RAWTplain");
  EXPECT_EQ(listing(), kTableHeader +
                           inListOrder({
                               {"user.beos.Heading", tableRow("Text", "5", "Heading", "foreign")},
                               {"user.beos.memo", tableRow("Raw", "5", "memo", "foreign")},
                           }) +
                           "\n");
}

TEST_F(LibraryTest, RenamesThatCannotHappenChangeNothing) {
  set("user.beos.Title", std::string("CSTR") + "Hello");
  set("user.beos.Other", std::string("LONG") + "1234");
  set("user.note", "plain");
  std::string before = listing();
  AttrFile file(path.c_str());
  // With the ten characters of user.beos. in front, the name comes to 260 bytes, over the 255 that
  // Linux allows for an attribute name.
  const std::string tooLong(250, 'n');
  struct Case {
    const char* from;
    const char* to;
    status_t status;
  } cases[] = {
      {"Title", "Other", B_NAME_IN_USE},
      {"Title", "Title", B_NAME_IN_USE},
      {"Missing", "Any", B_ENTRY_NOT_FOUND},
      {"Title", "user.title", B_BAD_VALUE},
      {"Title", "", B_BAD_VALUE},
      {"Title", tooLong.c_str(), B_BAD_VALUE},
  };
  // The cases share one AttrFile, so each also checks that the refusal before it left the object
  // usable.
  for (const Case& c : cases) {
    int32_t result = 0;
    std::string out = captureStdout([&] { result = file.RenameAttr(c.from, c.to); });
    EXPECT_EQ(result, c.status) << c.from << " to " << c.to;
    EXPECT_NE(out.find("string error " + std::string(platform::strerror(c.status)) +
                       "\nrename status: " + std::to_string(c.status) + "\n"),
              std::string::npos)
        << out;
  }
  EXPECT_EQ(listing(), before);
  // A table row shows type, size and name but not the value, so changed bytes of the same length
  // would go unnoticed by the comparison above.
  EXPECT_EQ(get("user.beos.Title"), "CSTRHello");
}

TEST_F(LibraryTest, RenameOnAReadOnlyMountIsRefused) {
  std::string source = gDataHome.directory + "/ro-source";
  std::string target = gDataHome.directory + "/ro-target";
  ASSERT_EQ(mkdir(source.c_str(), 0755), 0);
  std::ofstream(source + "/f") << "content";
  // Set through the source directory before the bind is made, since the target side is to refuse
  // writes.
  ASSERT_EQ(lsetxattr((source + "/f").c_str(), "user.beos.Title", "CSTRx", 5, 0), 0);
  ReadOnlyBind bind(source, target);
  if (!bind.mounted()) {
    GTEST_SKIP() << "cannot make a read-only bind mount here: " << bind.error();
  }
  AttrFile file((target + "/f").c_str());
  int32_t result = 0;
  std::string out = captureStdout([&] { result = file.RenameAttr("Title", "Other"); });
  EXPECT_TRUE(file.isReadOnly);
  EXPECT_EQ(result, kReadOnlyVolume);
  // The refusal comes before the rename report starts, so nothing is printed, unlike the refusals
  // in RenamesThatCannotHappenChangeNothing.
  EXPECT_EQ(out, "");
  char value[16];
  // Read through the source: all 5 bytes, the type code and one character, are still under the old
  // name.
  EXPECT_EQ(lgetxattr((source + "/f").c_str(), "user.beos.Title", value, sizeof value), 5);
}

// Every kernel attribute of the file with its value, and its mode bits.
std::string stateOf(const std::string& path) {
  // The map sorts the names, so two states compare equal even if the kernel lists the attributes
  // in another order.
  std::map<std::string, std::string> values;
  for (const std::string& name : kernelNames(path)) {
    std::vector<char> value(65536);
    ssize_t length = lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
    // A failed read returns -1 and is recorded as an empty value.
    values[name] = std::string(value.data(), size_t(std::max<ssize_t>(length, 0)));
  }
  struct stat info;
  lstat(path.c_str(), &info);
  // The mode belongs to the state because setting an access list can also change the file's
  // permission bits.
  std::string state = "mode " + std::to_string(info.st_mode) + "\n";
  for (const auto& [name, value] : values) {
    state += name + "=" + std::to_string(value.size()) + ":" + value + "\n";
  }
  return state;
}

TEST_F(LibraryTest, RenamesToAndFromAccessListsAreRefusedAndChangeNothing) {
  // Only a directory can carry a default access list, so the cases need one beside the file.
  std::string directory = path + ".d";
  ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
  if (system(("setfacl -m u:nobody:r '" + path + "' && setfacl -d -m u:nobody:rx '" + directory +
              "' 2>/dev/null")
                 .c_str()) != 0) {
    GTEST_SKIP() << "needs setfacl and a file system with access lists";
  }
  // A value that is itself a valid access list, which the kernel would take in place of the
  // file's own whatever XATTR_CREATE says.
  std::string list = get("system.posix_acl_access");
  set("user.saved", list);
  ASSERT_EQ(lsetxattr(directory.c_str(), "user.saved", list.data(), list.size(), 0), 0);
  struct Case {
    const std::string* file;
    const char* from;
    const char* to;
  } cases[] = {
      {&path, "user.saved", "system.posix_acl_access"},
      {&path, "system.posix_acl_access", "user.moved"},
      {&path, "system.posix_acl_access", "system.posix_acl_default"},
      {&directory, "user.saved", "system.posix_acl_default"},
      {&directory, "system.posix_acl_default", "user.moved"},
      {&directory, "user.saved", "system.posix_acl_access"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " to " + c.to);
    std::string before = stateOf(*c.file);
    AttrFile file(c.file->c_str());
    // MoveAttr gives the refusal itself, while RenameAttr maps the same refusal to kReadOnlyVolume
    // and names the cause only in its report, as the text of EPERM.
    EXPECT_EQ(file.MoveAttr(c.from, c.to), B_NOT_ALLOWED);
    int32_t mapped = 0;
    std::string out = captureStdout([&] { mapped = file.RenameAttr(c.from, c.to); });
    EXPECT_EQ(mapped, kReadOnlyVolume);
    EXPECT_NE(out.find("string error " + std::string(strerror(EPERM)) + "\n"), std::string::npos)
        << out;
    EXPECT_EQ(stateOf(*c.file), before);
  }
}

TEST_F(LibraryTest, RenameReportShowsControlBytesAsQuestionMarksOnATerminal) {
  set("user.beos.ctl\x01x", "CSTRv");
  int terminal = -1;
  // The child's standard output is a pseudo-terminal, so the report takes its terminal form;
  // captureStdout could not show that.
  pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    execl(SORV_RENAME_REPORT_PATH, "rename_report", path.c_str(), "ctl\x01x", "new\x1b[2Jname",
          nullptr);
    // Reached only if execl fails. Plain exit would run the destructor of gDataHome in the child
    // and delete the directory the parent is still using.
    _exit(127);
  }
  std::string seen;
  char buffer[4096];
  ssize_t count;
  // Reads until the child's side is closed, which Linux reports as an error rather than as end of
  // file. Draining before waitpid keeps the child from blocking on a full terminal buffer.
  while ((count = read(terminal, buffer, sizeof buffer)) > 0) {
    seen.append(buffer, size_t(count));
  }
  close(terminal);
  waitpid(child, nullptr, 0);
  // The terminal turns the newline into \r\n. Only the control bytes are replaced: the escape byte
  // becomes a question mark and the [2J after it stays.
  EXPECT_NE(seen.find("renaming ctl?x to new?[2Jname\r\n"), std::string::npos) << seen;
  // The replacement is for display alone; the attribute is stored under the exact bytes that were
  // given.
  EXPECT_EQ(get("user.beos.new\x1b[2Jname"), "CSTRv");
}

}  // namespace
