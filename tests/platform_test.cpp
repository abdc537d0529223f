/*
 * Checks the platform layer and the attribute codec at their edges: which MIME strings pass, how
 * schema text becomes fields of a BMessage, what a message gives for fields it lacks, how errnos
 * turn into statuses and statuses into text, and how kernel attribute names map to shown names and
 * back. The schema tests go through parse(), which reads the message back as rows. The
 * table-driven loops stream the input with each expectation, so a failure names its case. No test
 * needs a file on disk.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "codec/AttrNames.h"
#include "linux/SchemaDirectories.h"
#include "platform/Errors.h"
#include "platform/Message.h"
#include "platform/MimeType.h"

namespace {

// Length is tested at its limit: 255 characters pass and 256 fail. Dots may stand inside a name,
// as in x-vnd.Be-elfexecutable, but a part made of dots alone is refused on either side of the
// slash. Besides a second slash, the refused characters are a space, a semicolon, control
// characters, DEL and bytes above ASCII.
TEST(MimeTypeTest, AcceptsTokensAndRejectsWhatCouldLeaveTheDatabase) {
  // The literal with \x01 is split in two because a hex escape takes every hex digit that follows:
  // written in one piece, the a of "ain" would become part of the escape.
  struct Case {
    std::string type;
    bool valid;
  } cases[] = {
      {"text/plain", true},
      {"text", true},
      {"application/vnd.ms-excel", true},
      {"application/x-vnd.Be-elfexecutable", true},
      {"a/!#$%&'*+-.^_`{|}~", true},
      {std::string(255, 'a'), true},
      {std::string(256, 'a'), false},
      {"", false},
      {"/", false},
      {"text/", false},
      {"/plain", false},
      {"a/b/c", false},
      {"../../etc", false},
      {"text/..", false},
      {"../x", false},
      {"./x", false},
      {"text/.", false},
      {"/etc/passwd", false},
      {"text/pla in", false},
      {"text/plain;x=1", false},
      {"text/pl\x01"
       "ain",
       false},
      {"text/pl\x7f", false},
      {"text/pl\xc3\xa9", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BMimeType::IsValid(c.type.c_str()), c.valid) << c.type;
  }
  // Stands outside the table because a std::string cannot be built from a null pointer.
  EXPECT_FALSE(BMimeType::IsValid(nullptr));
}

// One declared attribute, gathered from the three parallel message fields that parseSchemaInto
// fills.
struct Declared {
  std::string name;
  type_code type;
  std::string publicName;
};

std::vector<Declared> parse(const std::string& text) {
  BMessage schema;
  linuxos::parseSchemaInto(text, &schema);
  std::vector<Declared> declared;
  int32_t count = 0;
  type_code type;
  // The number of names sets the number of rows. Count starts at 0, so a schema that declares
  // nothing gives an empty vector.
  schema.GetInfo("attr:name", &type, &count);
  for (int32_t i = 0; i < count; ++i) {
    // Entry i of each field belongs to the same attribute, so the parser has to add to all three
    // fields for every row. FindString gives null past the end of a field, and a std::string must
    // not be built from null.
    declared.push_back({schema.FindString("attr:name", i),
                        type_code(schema.FindInt32("attr:type", i)),
                        schema.FindString("attr:public_name", i)});
  }
  return declared;
}

// Of the fifteen lines five survive. The skipped ones are the comment, the blank line, a line
// without a tab, an empty name, a fourth column, and types that are neither four printable
// characters nor 0x with one to eight hex digits. The rejected rows are named Bad, NoTab or
// nothing, so one that slipped through would change the size and shift the indexes below.
TEST(SchemaTest, ParsesDeclaredAttributesAndSkipsTheRest) {
  std::string text =
      "# a comment\n"
      "\n"
      "Title\tCSTR\tThe Title\n"
      "Count\t0x4c4f4e47\n"
      "Plain\tTXT \t\n"
      "Hex\t0x1\r\n"
      "NoTab\n"
      "Bad\tCSTRX\n"
      "Bad\t0x123456789\n"
      "Bad\t0xg\n"
      "Bad\t0x\n"
      "\tCSTR\n"
      "Bad\tCSTR\tpublic\textra\n"
      "Bad\tCS\x01R\n"
      "Last\tLONG\tNo newline";
  std::vector<Declared> declared = parse(text);
  // Fatal on purpose: the lines below index up to 4 and would read past the end of a shorter
  // vector.
  ASSERT_EQ(declared.size(), 5u);
  EXPECT_EQ(declared[0].name, "Title");
  EXPECT_EQ(declared[0].type, makeTypeCode('C', 'S', 'T', 'R'));
  EXPECT_EQ(declared[0].publicName, "The Title");
  EXPECT_EQ(declared[1].name, "Count");
  // 0x4c4f4e47 spells the bytes L, O, N, G, so the hex form and the four-letter form give the same
  // code.
  EXPECT_EQ(declared[1].type, makeTypeCode('L', 'O', 'N', 'G'));
  // Without a third column the name doubles as the public name; Plain below shows the same for a
  // column that is present but empty.
  EXPECT_EQ(declared[1].publicName, "Count");
  EXPECT_EQ(declared[2].type, makeTypeCode('T', 'X', 'T', ' '));
  EXPECT_EQ(declared[2].publicName, "Plain");
  EXPECT_EQ(declared[3].name, "Hex");
  // The row ends in a carriage return and a newline; the type still reads as 1, so the carriage
  // return is not taken for part of the number.
  EXPECT_EQ(declared[3].type, 1u);
  EXPECT_EQ(declared[4].publicName, "No newline");
}

TEST(SchemaTest, BinaryInputNeverDeclaresAnythingMalformed) {
  std::string text;
  for (int i = 0; i < 4096; ++i) {
    // 7919 is odd, so its multiples modulo 256 run through all byte values before they repeat:
    // 4096 bytes hold each value 16 times, NUL, tab and newline included. The input is the same on
    // every run.
    text.push_back(char((i * 7919) & 0xff));
  }
  for (const Declared& d : parse(text)) {
    EXPECT_FALSE(d.name.empty());
    EXPECT_LT(d.name.size(), 256u);
  }
}

TEST(MessageTest, AbsentFieldsCountZeroAndGiveNothing) {
  BMessage message;
  // Starts at 5 to prove that a failed GetInfo sets the count to 0 rather than leaving it alone.
  int32_t count = 5;
  type_code type;
  EXPECT_NE(message.GetInfo("attr:name", &type, &count), B_OK);
  EXPECT_EQ(count, 0);
  message.AddString("attr:name", "a");
  EXPECT_EQ(message.GetInfo("attr:name", &type, &count), B_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(type, B_STRING_TYPE);
  EXPECT_EQ(message.FindString("attr:name", 1), nullptr);
  EXPECT_EQ(message.FindString("attr:name", -1), nullptr);
  // Asking for the wrong type gives 0, not the bytes of the string read as a number.
  EXPECT_EQ(message.FindInt32("attr:name", 0), 0);
  // A field keeps the type of its first value, so an integer cannot join a string field.
  EXPECT_NE(message.AddInt32("attr:name", 1), B_OK);
}

TEST(ErrorsTest, ErrnosMapOntoNamedStatuses) {
  EXPECT_EQ(platform::statusFromErrno(0), B_OK);
  // A missing file and a missing attribute, ENOENT and ENODATA, fall together into one status.
  EXPECT_EQ(platform::statusFromErrno(ENOENT), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(platform::statusFromErrno(ENODATA), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(platform::statusFromErrno(EPERM), B_NOT_ALLOWED);
  EXPECT_EQ(platform::statusFromErrno(EBADF), B_FILE_ERROR);
  EXPECT_EQ(platform::statusFromErrno(EACCES), B_PERMISSION_DENIED);
  EXPECT_EQ(platform::statusFromErrno(EEXIST), B_NAME_IN_USE);
  EXPECT_EQ(platform::statusFromErrno(EBUSY), B_BUSY);
  // An errno without a named status keeps its number as an offset from B_ERRNO_ERROR_BASE, so it
  // can be recovered later.
  EXPECT_EQ(platform::statusFromErrno(EROFS), B_ERRNO_ERROR_BASE + EROFS);
  EXPECT_EQ(platform::statusFromErrno(EOPNOTSUPP), B_ERRNO_ERROR_BASE + EOPNOTSUPP);
  // Pins the numeric values themselves. The cast is needed because the constants are negative as
  // 32-bit statuses.
  EXPECT_EQ(B_ENTRY_NOT_FOUND, int32_t(0x80006003));
  EXPECT_EQ(B_FILE_ERROR, int32_t(0x80006000));
  EXPECT_EQ(B_NOT_ALLOWED, int32_t(0x8000000f));
}

// Every status that the library gives reads as what it stands for; a status that the library
// also gives for attributes, or for a file that kept changing, says so.
TEST(ErrorsTest, EveryStatusHasATextOfItsOwn) {
  // Where the text is the system's own, the unqualified strerror of the C library supplies it, so
  // the table holds on any libc wording. The std::string copies it at once, since a later strerror
  // call may reuse the buffer.
  struct Case {
    status_t status;
    std::string text;
  } cases[] = {
      {B_OK, strerror(0)},
      {kReadOnlyVolume, strerror(EROFS)},
      {kNoAttributeSupport, "File system does not support extended attributes"},
      {kFileNotFound, strerror(ENOENT)},
      {kInvalidMimeType, "File has no valid MIME type"},
      {B_NO_MEMORY, strerror(ENOMEM)},
      {B_IO_ERROR, strerror(EIO)},
      {B_PERMISSION_DENIED, strerror(EACCES)},
      {B_BAD_INDEX, "Index out of range"},
      {B_BAD_TYPE, "Bad type"},
      {B_BAD_VALUE, strerror(EINVAL)},
      {B_MISMATCHED_VALUES, "Mismatched values"},
      {B_NAME_NOT_FOUND, "Name not found"},
      {B_NAME_IN_USE, "File or attribute exists"},
      {B_TIMED_OUT, strerror(ETIMEDOUT)},
      {B_INTERRUPTED, strerror(EINTR)},
      {B_WOULD_BLOCK, strerror(EAGAIN)},
      {B_CANCELED, strerror(ECANCELED)},
      {B_NO_INIT, "Not initialized"},
      {B_BUSY, "Resource busy or file kept changing"},
      {B_ENTRY_NOT_CONFIRMED, "Entry is not the one its directory listed"},
      {B_NO_STORAGE, "No storage is installed: call linuxos::installLinuxStorage() first"},
      {B_NOT_ALLOWED, strerror(EPERM)},
      {B_FILE_ERROR, strerror(EBADF)},
      {B_ENTRY_NOT_FOUND, "No such file, directory or attribute"},
      {B_ENTRY_GONE, strerror(ENOENT)},
      {B_ERRNO_ERROR_BASE + EOPNOTSUPP, strerror(EOPNOTSUPP)},
      {B_ERRNO_ERROR_BASE + E2BIG, strerror(E2BIG)},
      {5, "Unknown error"},
      {-1, "Unknown error"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::strerror(c.status), c.text) << c.status;
  }
}

TEST(AttrCodecTest, EveryKernelNameShowsUnderOneNameThatLeadsBackToIt) {
  namespace codec = sorv::codec;
  // Typed is a four-byte type code and one byte of value. Raw has only two bytes, too few for a
  // code, so even under user.beos. it counts as raw and keeps its full kernel name.
  const std::string typed = "CSTRx";
  const std::string raw = "ab";
  struct Case {
    std::string kernel;
    std::string stored;
    std::string shown;
    type_code type;
  } cases[] = {
      {"user.beos.BEOS:TYPE", typed, "BEOS:TYPE", B_STRING_TYPE},
      {"user.beos._trk/pos", typed, "_trk/pos", B_STRING_TYPE},
      {"user.beos.Title.v2", typed, "Title.v2", B_STRING_TYPE},
      {"user.beos.user.x", typed, "user.beos.user.x", B_RAW_TYPE},
      {"user.beos.file.name", typed, "user.beos.file.name", B_RAW_TYPE},
      {"user.beos.ab", raw, "user.beos.ab", B_RAW_TYPE},
      {"user.beos.", typed, "user.beos.", B_RAW_TYPE},
      {"user.xdg.origin.url", typed, "user.xdg.origin.url", B_RAW_TYPE},
      {"security.selinux", raw, "security.selinux", B_RAW_TYPE},
      {"system.posix_acl_access", raw, "system.posix_acl_access", B_RAW_TYPE},
      {"btrfs.compression", raw, "btrfs.compression", B_RAW_TYPE},
      {"com.apple.quarantine", raw, "com.apple.quarantine", B_RAW_TYPE},
      // Names without a namespace, or in the namespace that escapes them, come only from FUSE.
      {"Title", typed, "raw.Title", B_RAW_TYPE},
      {"BEOS:TYPE", raw, "raw.BEOS:TYPE", B_RAW_TYPE},
      {"Com.x", raw, "raw.Com.x", B_RAW_TYPE},
      {".hidden", raw, "raw..hidden", B_RAW_TYPE},
      {"raw.x", raw, "raw.raw.x", B_RAW_TYPE},
      {"raw.", raw, "raw.raw.", B_RAW_TYPE},
  };
  // Each case goes both ways: decode gives the shown name, and kernelNameFor must lead from that
  // name back to the same kernel name. That is why user.beos.user.x is shown whole: shortened to
  // user.x it would lead to a different attribute.
  for (const Case& c : cases) {
    std::string name;
    std::string_view value;
    EXPECT_EQ(codec::decode(c.kernel, c.stored, &name, &value), c.type) << c.kernel;
    EXPECT_EQ(name, c.shown) << c.kernel;
    // The value excludes the type header for typed attributes and is the whole stored content for
    // raw ones.
    EXPECT_EQ(value.size() + (c.type == B_RAW_TYPE ? 0 : codec::kTypeHeaderSize), c.stored.size());
    bool isTyped = false;
    EXPECT_EQ(codec::kernelNameFor(name, &isTyped), c.kernel) << c.shown;
    EXPECT_EQ(isTyped, c.type != B_RAW_TYPE) << c.shown;
  }
  // Starts true to show that a name that leads nowhere also clears the flag.
  bool isTyped = true;
  EXPECT_EQ(codec::kernelNameFor("", &isTyped), "");
  EXPECT_FALSE(isTyped);
  // The escape prefix needs a name behind it. The flag pointer may be null when the caller does
  // not want it.
  EXPECT_EQ(codec::kernelNameFor("raw.", nullptr), "");
  // Names that lead to an attribute shown under another name are no names.
  EXPECT_EQ(codec::kernelNameFor("raw.user.x", nullptr), "");
  EXPECT_EQ(codec::kernelNameFor("raw.system.posix_acl_access", nullptr), "");
  std::string stored = codec::encodeTyped(makeTypeCode('C', 'S', 'T', 'R'), "ab");
  EXPECT_EQ(stored, "CSTRab");
  EXPECT_EQ(codec::decodeType(stored.data()), makeTypeCode('C', 'S', 'T', 'R'));
}

}  // namespace
