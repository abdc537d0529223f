// sorv/attributes.h on real files: listings, errors and renames.

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <sstream>

#include "attrfile/AttrFile.h"
#include "codec/TypeCode.h"
#include "sorv/attributes.h"
#include "tests/Capture.h"
#include "tests/ReadOnlyBind.h"
#include "tests/SorvFixture.h"

namespace {

// The number 42 as four little-endian bytes. The length is given because the literal holds zero
// bytes. A typed attribute is stored with its four-character type code in front, so "LONG" +
// kLong42 makes 8 bytes.
const std::string kLong42("\x2a\0\0\0", 4);

// One attribute of a listing on one line, its value last when the listing has it.
std::string line(const sorv::attribute& listed) {
  std::ostringstream out;
  out << listed.name << " | " << listed.kernel_name << " | "
      << sorv::codec::typeCodeText(listed.type) << " " << listed.type_name << " | " << listed.size
      << " | " << sorv::origin_name(listed.origin) << " | ";
  // An error takes the last column before any value does. A dash means neither is there, as in a
  // listing made without reading values.
  if (listed.error) {
    out << "error " << listed.error.message();
  } else if (listed.value) {
    out << *listed.value;
  } else {
    out << "-";
  }
  return out.str() + "\n";
}

// Each row ends in a newline, the same form as the expected rows passed to inKernelOrder, so a
// whole listing is compared as one text.
std::string lines(const std::vector<sorv::attribute>& listed) {
  std::string text;
  for (const sorv::attribute& each : listed) {
    text += line(each);
  }
  return text;
}

class SorvListTest : public SorvTest {};

TEST_F(SorvListTest, EveryAttributeInTheKernelsOrderWithOriginsAgainstTheSchema) {
  // Each schema row is name, type and description, separated by tabs. Pages is stored as LONG, as
  // declared, and so is native; Title is declared LONG but stored as CSTR, and so is foreign.
  writeSchema("text/x-sorv-list", "Pages\tLONG\tPage count\nTitle\tLONG\tTitle\n");
  // 21 bytes: 4 for the type code, 16 for the text and 1 for the closing NUL. The listing gives
  // the size without the type code, 17, and shows the value without the NUL.
  setAttr("user.beos.BEOS:TYPE", std::string("MIMStext/x-sorv-list\0", 21));
  setAttr("user.beos.Pages", "LONG" + kLong42);
  // Declared with another type, so not native; stored without a closing NUL.
  setAttr("user.beos.Title", "CSTRReport");
  setAttr("user.beos._trk/pinfo", "RAWT\x01\x02");
  setAttr("user.xdg.origin.url", "https://example.org/");
  // Too short to hold a type code, so the raw attribute of its own name.
  setAttr("user.beos.short", "AB");
  // withoutValue is the row up to its last column. One table thus serves both listings: a dash is
  // added for the one without values, and the value for the other. Raw bytes show as quoted text
  // when printable, as with "AB", and as hex otherwise, as with 0x0102.
  struct Row {
    const char* kernelName;
    std::string withoutValue;
    std::string value;
  } rows[] = {
      {"user.beos.BEOS:TYPE", "BEOS:TYPE | user.beos.BEOS:TYPE | MIMS MIME str | 17 | BeOS | ",
       "text/x-sorv-list"},
      {"user.beos.Pages", "Pages | user.beos.Pages | LONG Int-32 | 4 | native | ", "42"},
      {"user.beos.Title", "Title | user.beos.Title | CSTR Text | 6 | foreign | ", "Report"},
      {"user.beos._trk/pinfo", "_trk/pinfo | user.beos._trk/pinfo | RAWT Raw | 2 | Tracker | ",
       "0x0102"},
      {"user.xdg.origin.url",
       "user.xdg.origin.url | user.xdg.origin.url | RAWT Raw | 20 | foreign | ",
       "\"https://example.org/\""},
      {"user.beos.short", "user.beos.short | user.beos.short | RAWT Raw | 2 | foreign | ",
       "\"AB\""},
  };
  // Keyed by kernel name because the order in which the kernel lists attributes is not the order
  // they were set in. inKernelOrder arranges the expected rows to follow it.
  std::map<std::string, std::string> skipped;
  std::map<std::string, std::string> read;
  for (const Row& row : rows) {
    skipped[row.kernelName] = row.withoutValue + "-\n";
    read[row.kernelName] = row.withoutValue + row.value + "\n";
  }
  sorv::result<std::vector<sorv::attribute>> names = sorv::list(path);
  ASSERT_TRUE(names) << names.error().message();
  EXPECT_EQ(lines(*names), inKernelOrder(path, skipped, true));
  sorv::result<std::vector<sorv::attribute>> values = sorv::list(path, sorv::values::read);
  ASSERT_TRUE(values) << values.error().message();
  EXPECT_EQ(lines(*values), inKernelOrder(path, read, true));
  EXPECT_EQ(values->front().error, std::error_code());

  // A file without attributes is a success with an empty vector, not an error.
  std::ofstream(at("empty")) << "";
  sorv::result<std::vector<sorv::attribute>> none = sorv::list(at("empty"));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST_F(SorvListTest, AnAttributeListedButNotReadableKeepsItsRowWithTheError) {
  // Only root can switch to another user. As root itself the test would prove nothing, since root
  // may read the file whatever its mode.
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root to take another user's identity";
  }
  setAttr("user.beos.Pages", "LONG" + kLong42);
  setAttr("user.note", "plain");
  // The directory must be open to others so that the child can reach the file; mode 0600 on the
  // file then denies it the values alone.
  ASSERT_EQ(chmod(gSorvDirectory.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  // Another user may list the names of a file that it may not read, but not read the values.
  ChildRun run = runInChild([&](int) {
    // The group is changed first, because after setuid the process no longer has the right to
    // change it. The switch happens in a child, so the test process stays root. Exit code 126
    // tells a failed switch from a failed listing, which exits with 1.
    if (setgid(65534) != 0 || setuid(65534) != 0) {
      return 126;
    }
    sorv::result<std::vector<sorv::attribute>> listed = sorv::list(path, sorv::values::read);
    if (!listed) {
      printf("%s\n", listed.error().message().c_str());
      return 1;
    }
    for (const sorv::attribute& each : *listed) {
      // Prints 1 only if the row has the permission error and no value, so a row with a different
      // error or with a value gives 0 and fails the comparison.
      printf("%s %s %d\n", each.name.c_str(), each.kernel_name.c_str(),
             each.error == std::errc::permission_denied && !each.value);
    }
    return 0;
  });
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(run.out, inKernelOrder(path, {{"user.beos.Pages", "Pages user.beos.Pages 1\n"},
                                          {"user.note", "user.note user.note 1\n"}}));
}

// Covers calls that succeed and calls that fail, since either could print. A std::error_code is
// true when it holds an error, so EXPECT_FALSE on set, rename and remove means success, while the
// results of list and get are true on success.
TEST_F(SorvListTest, NoCallPrintsAnything) {
  setAttr("user.beos.Title", "CSTRHello");
  std::string out = captureStdout([&] {
    EXPECT_TRUE(sorv::list(path, sorv::values::read));
    EXPECT_TRUE(sorv::get(path, "Title"));
    EXPECT_FALSE(sorv::set(path, "Pages", B_INT32_TYPE, "7"));
    EXPECT_FALSE(sorv::rename(path, "Title", "Heading"));
    EXPECT_EQ(sorv::rename(path, "Gone", "Other"), std::errc::no_message_available);
    EXPECT_FALSE(sorv::remove(path, "Pages"));
    EXPECT_EQ(sorv::set(at("missing"), "Pages", B_INT32_TYPE, "7"),
              std::errc::no_such_file_or_directory);
  });
  EXPECT_EQ(out, "");
}

class SorvErrorTest : public SorvTest {};

TEST_F(SorvErrorTest, EachFailureGivesTheErrorOfItsCauseAndChangesNothing) {
  // Three kinds of attribute for the cases to meet: a typed one, one under the typed prefix but
  // too short for a type code, and a plain raw one. The short one is listed under its kernel name,
  // yet it still occupies the place of a typed attribute named "short".
  setAttr("user.beos.Title", "CSTRHello");
  setAttr("user.beos.short", "ab");
  setAttr("user.note", "plain");
  const std::string missing = at("missing");
  // Linux allows 255 bytes for a whole attribute name. The prefix user.beos. takes 10, so 246 more
  // make 256, one too many.
  const std::string tooLong(246, 'n');
  // The explicit length keeps the NUL inside the string. Without it the name would end at "Ti" and
  // the cases would test an ordinary name.
  const std::string withNul("Ti\0tle", 6);
  struct Case {
    const char* what;
    // Held as a function so that nothing runs while the table is built: the state is recorded
    // first and the calls follow. The lambdas refer to the locals above, which outlive the loop.
    std::function<std::error_code()> call;
    std::errc error;
  } cases[] = {
      {"list of a missing file", [&] { return sorv::list(missing).error(); },
       std::errc::no_such_file_or_directory},
      {"get of a missing file", [&] { return sorv::get(missing, "Title").error(); },
       std::errc::no_such_file_or_directory},
      {"set on a missing file", [&] { return sorv::set(missing, "Title", B_STRING_TYPE, "x"); },
       std::errc::no_such_file_or_directory},
      {"remove on a missing file", [&] { return sorv::remove(missing, "Title"); },
       std::errc::no_such_file_or_directory},
      {"rename on a missing file", [&] { return sorv::rename(missing, "Title", "New"); },
       std::errc::no_such_file_or_directory},
      {"a path with a NUL byte", [&] { return sorv::list(path + std::string(1, '\0')).error(); },
       std::errc::invalid_argument},
      {"get through a file", [&] { return sorv::get(path + "/", "Title").error(); },
       std::errc::not_a_directory},
      {"get of a missing attribute", [&] { return sorv::get(path, "Missing").error(); },
       std::errc::no_message_available},
      {"remove of a missing attribute", [&] { return sorv::remove(path, "Missing"); },
       std::errc::no_message_available},
      {"get of the empty name", [&] { return sorv::get(path, "").error(); },
       std::errc::invalid_argument},
      {"get of raw. before a name shown as it is",
       [&] { return sorv::get(path, "raw.user.note").error(); }, std::errc::invalid_argument},
      {"remove of a name with a NUL byte", [&] { return sorv::remove(path, withNul); },
       std::errc::invalid_argument},
      {"remove of a name too long", [&] { return sorv::remove(path, tooLong); },
       std::errc::filename_too_long},
      {"set of a name too long", [&] { return sorv::set(path, tooLong, B_STRING_TYPE, "x"); },
       std::errc::filename_too_long},
      {"set of a name with a NUL byte",
       [&] { return sorv::set(path, withNul, B_STRING_TYPE, "x"); }, std::errc::invalid_argument},
      {"set of a value that does not parse",
       [&] { return sorv::set(path, "Pages", B_INT32_TYPE, "many"); }, std::errc::invalid_argument},
      {"set of a typed value under a name with a namespace",
       [&] { return sorv::set(path, "user.note", B_STRING_TYPE, "x"); },
       std::errc::invalid_argument},
      {"set that refuses to replace",
       [&] { return sorv::set(path, "Title", B_STRING_TYPE, "x", sorv::existing::refuse); },
       std::errc::file_exists},
      {"set of a typed value under a name that shows a raw one",
       [&] { return sorv::set(path, "short", sorv::value(B_STRING_TYPE, "x")); },
       std::errc::file_exists},
      {"rename of a typed attribute to a kernel name",
       [&] { return sorv::rename(path, "Title", "user.title"); }, std::errc::invalid_argument},
      {"get on /proc", [&] { return sorv::get("/proc/self/status", "Title").error(); },
       std::errc::not_supported},
      {"set on /proc", [&] { return sorv::set("/proc/self/status", "N", B_INT32_TYPE, "1"); },
       std::errc::not_supported},
      {"remove on /proc", [&] { return sorv::remove("/proc/self/status", "N"); },
       std::errc::not_supported},
  };
  std::string before = state();
  for (const Case& c : cases) {
    std::error_code error = c.call();
    EXPECT_EQ(error, c.error) << c.what << ": " << error.message();
    // Comparing with an errc also succeeds for an equal error of the standard generic category.
    // Comparing the category's address proves that the error comes from the library's own one.
    EXPECT_EQ(&error.category(), &sorv::status_category()) << c.what;
  }
  // Compared once, after all the cases, so a difference shows that one of the calls wrote to the
  // file but not which one.
  EXPECT_EQ(state(), before);
}

TEST_F(SorvErrorTest, AKernelNameStandsForItsExtendedAttributeWhateverItHolds) {
  setAttr("user.beos.Title", "CSTRHello");
  // What dump shows: the stored bytes, type code and all, as a raw value.
  sorv::result<sorv::value> got = sorv::get(path, "user.beos.Title");
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got, sorv::value(B_RAW_TYPE, "CSTRHello"));
  // Written as they are: a short value is the raw attribute user.beos.Title, a longer one the
  // typed attribute its type code names.
  EXPECT_EQ(sorv::set(path, "user.beos.Title", sorv::value(B_RAW_TYPE, "ab")), std::error_code());
  // Two bytes cannot hold a type code, so no typed attribute named Title is left; the bytes are
  // reachable only by the kernel name.
  EXPECT_EQ(sorv::get(path, "Title").error(), std::errc::no_message_available);
  EXPECT_EQ(*sorv::get(path, "user.beos.Title"), sorv::value(B_RAW_TYPE, "ab"));
  // The first four bytes, 4c 4f 4e 47, spell LONG, and 2a 00 00 00 is 42. Written raw under the
  // kernel name, they read back below as the int32 attribute Title.
  EXPECT_EQ(sorv::set(path, "user.beos.Title", B_RAW_TYPE, "0x4c4f4e472a000000"),
            std::error_code());
  EXPECT_EQ(*sorv::get(path, "Title"), sorv::value(B_INT32_TYPE, std::string("\x2a\0\0\0", 4)));
  // Between two kernel names the stored bytes move as they are, type code included, so Pages still
  // reads as an int32.
  EXPECT_EQ(sorv::rename(path, "user.beos.Title", "user.beos.Pages"), std::error_code());
  EXPECT_EQ(*sorv::get(path, "Pages"), sorv::value(B_INT32_TYPE, std::string("\x2a\0\0\0", 4)));
  EXPECT_EQ(sorv::remove(path, "user.beos.Pages"), std::error_code());
  EXPECT_EQ(sorv::remove(path, "user.beos.Pages"), std::errc::no_message_available);
}

TEST_F(SorvListTest, AFileSystemWithoutUserAttributesListsWhatTheKernelLists) {
  sorv::result<std::vector<sorv::attribute>> listed = sorv::list("/proc/self/status");
  ASSERT_TRUE(listed) << listed.error().message();
  // Compared with the kernel's own count rather than with zero, because the kernel may list names
  // outside the user namespace here. Unlike get, set and remove on this file, list does not fail.
  EXPECT_EQ(listed->size(), kernelNames("/proc/self/status").size());
}

// A missing file fails at open, with its own error. Once the file is open, a failing call speaks
// of the attribute, as get and remove do here for a name that is not there. The one handle serves
// a write, a read, a rename and two removals in turn.
TEST_F(SorvErrorTest, AFileOpenedOnceTellsItsOwnFailureFromThatOfACall) {
  sorv::result<sorv::file> missing = sorv::file::open(at("missing"));
  EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
  sorv::result<sorv::file> opened = sorv::file::open(path);
  ASSERT_TRUE(opened) << opened.error().message();
  EXPECT_EQ(opened->get("Absent").error(), std::errc::no_message_available);
  EXPECT_EQ(opened->set("Pages", sorv::value(B_INT32_TYPE, std::string("\7\0\0\0", 4))),
            std::error_code());
  EXPECT_EQ(*opened->get("Pages"), sorv::value(B_INT32_TYPE, std::string("\7\0\0\0", 4)));
  EXPECT_EQ(opened->rename("Pages", "Count"), std::error_code());
  EXPECT_EQ(opened->remove("Count"), std::error_code());
  EXPECT_EQ(opened->remove("Count"), std::errc::no_message_available);
}

// Each value or name is refused for a reason of its own, and the text must say which. The first
// number, 2147483648, is one more than an int32 can hold.
TEST_F(SorvErrorTest, ARefusedValueSaysWhyBeforeTheFileIsTouched) {
  struct Case {
    std::string name;
    type_code type;
    std::string text;
    std::string problem;
  } cases[] = {
      {"Pages", B_INT32_TYPE, "2147483648",
       "invalid LONG value '2147483648': out of range (-2147483648 to 2147483647)"},
      {"Flag", B_BOOL_TYPE, "maybe",
       "invalid BOOL value 'maybe': not true, false, yes, no, on, off or a number from 0 to 255"},
      {"user.note", B_STRING_TYPE, "x",
       "'user.note' has a namespace, so it is a kernel attribute and takes only the type RAWT"},
      {"raw.user.note", B_RAW_TYPE, "x", "'raw.user.note' is no attribute name"},
      {"Ratio", makeTypeCode('R', 'E', 'C', 'T'), "3.14",
       "invalid RECT value '3.14': RECT has no text form: give 0x and hex digits, 0s and base64 "
       "or \"quoted text\""},
  };
  for (const Case& c : cases) {
    // Old text is put in first, so the comparison shows that the call replaces what the string
    // held and does not add to it.
    std::string problem = "left from before";
    // On a missing file: a refusal comes before the file is looked for.
    EXPECT_EQ(sorv::set(at("missing"), c.name, c.type, c.text, sorv::existing::replace, &problem),
              std::errc::invalid_argument);
    EXPECT_EQ(problem, c.problem);
  }
  // Here the value is good and only the file is missing. The problem text is emptied although the
  // call fails: it speaks of refused names and values, and the returned error tells of the file.
  std::string problem = "left from before";
  EXPECT_EQ(sorv::set(at("missing"), "Pages", B_INT32_TYPE, "1", sorv::existing::replace, &problem),
            std::errc::no_such_file_or_directory);
  EXPECT_EQ(problem, "");
}

TEST_F(SorvErrorTest, AReadOnlyBindMountIsReadButNeverWritten) {
  std::string source = at("ro-source");
  ASSERT_EQ(mkdir(source.c_str(), 0755), 0);
  std::ofstream(source + "/f") << "content";
  // Stored directly in the source directory, before the bind mount exists, because nothing can be
  // written through the target later.
  ASSERT_EQ(lsetxattr((source + "/f").c_str(), "user.beos.Title", "CSTRx", 5, 0), 0);
  ReadOnlyBind bind(source, at("ro-target"));
  // A bind mount needs rights that the test may not have, so failing to make one skips the test
  // and does not fail it.
  if (!bind.mounted()) {
    GTEST_SKIP() << "cannot make a read-only bind mount here: " << bind.error();
  }
  std::string file = at("ro-target/f");
  sorv::result<std::vector<sorv::attribute>> listed = sorv::list(file);
  ASSERT_TRUE(listed) << listed.error().message();
  EXPECT_EQ(listed->size(), 1u);
  sorv::result<sorv::value> title = sorv::get(file, "Title");
  ASSERT_TRUE(title) << title.error().message();
  EXPECT_EQ(title->as_text(), "x");
  // All three calls run while the list is built, before the first check, so each meets the file as
  // the others left it. None may get through, or the next would work on a changed file.
  for (std::error_code error :
       {sorv::set(file, "Title", B_STRING_TYPE, "y"), sorv::remove(file, "Title"),
        sorv::rename(file, "Title", "Heading")}) {
    EXPECT_EQ(error, std::errc::read_only_file_system) << error.message();
    EXPECT_EQ(error.message(), "Read-only file system");
  }
  // Read through the writable source, which shows the stored bytes themselves: no write, removal
  // or rename reached them.
  EXPECT_EQ(storedAt(source + "/f", "user.beos.Title"), "CSTRx");
}

// Callers can compare with std::errc without knowing the library's statuses. kFileNotFound and
// B_ENTRY_GONE both mean a missing file, while B_ENTRY_NOT_FOUND means a missing attribute and has
// its own condition and message. The last row is a status built from an errno, E2BIG added to the
// base, which must lead back to that errno's meaning.
TEST(SorvStatusCategoryTest, StatusesCompareEqualToTheErrcOfTheSameMeaning) {
  struct Case {
    status_t status;
    std::errc error;
    const char* message;
  } cases[] = {
      {kFileNotFound, std::errc::no_such_file_or_directory, "No such file or directory"},
      {B_ENTRY_GONE, std::errc::no_such_file_or_directory, "No such file or directory"},
      {B_ENTRY_NOT_FOUND, std::errc::no_message_available, "No such attribute"},
      {B_NAME_IN_USE, std::errc::file_exists, "Attribute exists"},
      {B_NOT_ALLOWED, std::errc::operation_not_permitted, "Operation not permitted"},
      {B_PERMISSION_DENIED, std::errc::permission_denied, "Permission denied"},
      {kReadOnlyVolume, std::errc::read_only_file_system, "Read-only file system"},
      {kNoAttributeSupport, std::errc::not_supported, "Operation not supported"},
      {B_BAD_VALUE, std::errc::invalid_argument, "Invalid argument"},
      {B_BAD_TYPE, std::errc::invalid_argument, "Bad type"},
      {B_NO_MEMORY, std::errc::not_enough_memory, "Cannot allocate memory"},
      {B_BUSY, std::errc::device_or_resource_busy, "Resource busy or file kept changing"},
      {B_ERRNO_ERROR_BASE + E2BIG, std::errc::argument_list_too_long, "Argument list too long"},
  };
  for (const Case& c : cases) {
    std::error_code error = sorv::make_error_code(c.status);
    EXPECT_EQ(error, c.error) << c.status;
    EXPECT_EQ(error.message(), c.message) << c.status;
  }
  // Equality of error codes compares the category as well as the value. Success must therefore be
  // the default error code itself, not a zero in the library's own category.
  EXPECT_EQ(sorv::make_error_code(B_OK), std::error_code());
  // A status without an errno of its meaning stands for itself alone.
  std::error_code own = sorv::make_error_code(B_NO_INIT);
  // The condition stays in the library's category, so the status equals no errc, not even one that
  // seems close, such as invalid_argument.
  EXPECT_EQ(own.default_error_condition().category(), sorv::status_category());
  EXPECT_NE(own, std::errc::invalid_argument);
  EXPECT_EQ(own.message(), "Not initialized");
  EXPECT_EQ(sorv::make_error_code(kInvalidMimeType).message(), "File has no valid MIME type");
}

class SorvRenameTest : public SorvTest {};

// The rows run in order on one file and the last depends on the one before it: Memo exists only
// after user.memo was renamed to it. Its second rename keeps RAWTkept as it is and adds no second
// type code.
TEST_F(SorvRenameTest, TypedAndRawAttributesKeepTheirTypeAndBytes) {
  setAttr("user.beos.Pages", "LONG" + kLong42);
  // The NUL in the middle shows that a value is moved by its length: copied as a C string it would
  // end after "pl".
  setAttr("user.note", std::string("pl\0ain", 6));
  setAttr("user.memo", "kept");
  struct Case {
    const char* from;
    const char* to;
    const char* fromKernel;
    const char* toKernel;
    std::string stored;
  } cases[] = {
      {"Pages", "Page count", "user.beos.Pages", "user.beos.Page count", "LONG" + kLong42},
      {"user.note", "user.moved", "user.note", "user.moved", std::string("pl\0ain", 6)},
      // A raw attribute given a typed name keeps its bytes under the type RAWT.
      {"user.memo", "Memo", "user.memo", "user.beos.Memo", "RAWTkept"},
      {"Memo", "Memo again", "user.beos.Memo", "user.beos.Memo again", "RAWTkept"},
  };
  for (const Case& c : cases) {
    std::error_code error = sorv::rename(path, c.from, c.to);
    EXPECT_FALSE(error) << c.from << ": " << error.message();
    EXPECT_EQ(stored(c.toKernel), c.stored) << c.to;
    // The old name must be gone too, since a copy that left the source behind would pass the check
    // of the new name.
    EXPECT_EQ(stored(c.fromKernel), "<none>") << c.from;
  }
  // Three attributes were set and four renames made, so three names must remain, with no leftover
  // under some other name.
  EXPECT_EQ(kernelNames(path).size(), 3u);
}

// A name in use is never replaced, and an attribute's own name counts as in use, so Title to Title
// is refused too. A name in the system namespace is refused on either side, as source or as
// target.
TEST_F(SorvRenameTest, ARenameThatCannotHappenLeavesTheFileAsItWas) {
  setAttr("user.beos.Title", "CSTRHello");
  setAttr("user.beos.Other", "LONG" + kLong42);
  setAttr("user.note", "plain");
  setAttr("user.taken", "mine");
  struct Case {
    const char* from;
    const char* to;
    std::errc error;
  } cases[] = {
      {"Title", "Other", std::errc::file_exists},
      {"user.note", "user.taken", std::errc::file_exists},
      {"Title", "Title", std::errc::file_exists},
      {"Missing", "Any", std::errc::no_message_available},
      // A kernel name has no room for the type code.
      {"Title", "user.title", std::errc::invalid_argument},
      {"Title", "", std::errc::invalid_argument},
      {"", "Title", std::errc::invalid_argument},
      {"Title", "system.posix_acl_access", std::errc::operation_not_permitted},
      {"system.posix_acl_access", "user.acl", std::errc::operation_not_permitted},
  };
  std::string before = state();
  for (const Case& c : cases) {
    std::error_code error = sorv::rename(path, c.from, c.to);
    EXPECT_EQ(error, c.error) << c.from << " to " << c.to << ": " << error.message();
    // Compared after every case, so a failure names the rename that changed the file, and each
    // later case is known to start from the same state.
    EXPECT_EQ(state(), before) << c.from << " to " << c.to;
  }
}

}  // namespace
