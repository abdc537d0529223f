/*
 * Checks fetching and renaming a single attribute through AttrFile against a FakeStorage entry.
 * The fixture gives /f an int32, an empty string and a text; tests then set statuses on the entry
 * to make the query, the node or the rename fail. GetAttr returns a byte count or a status and
 * hands the record over through its out parameter, after which the caller has to delete it.
 * RenameAttr is judged by its result, its printed lines and the name left in the entry.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "attrfile/AttrFile.h"
#include "attribute/Attribute.h"
#include "tests/Capture.h"
#include "tests/FakeStorage.h"

namespace {

constexpr type_code kInt32 = makeTypeCode('L', 'O', 'N', 'G');
constexpr type_code kString = makeTypeCode('C', 'S', 'T', 'R');

// The legend that follows a failed rename. Only the first two lines end in a newline; the rest is
// one long line, and the output stops without a line break.
const std::string kStatusTexts =
    "status list:\n"
    "b_entry_not_found: -2147459069, b_file_error: -2147459072, b_not_allowed: -2147483633\n"
    "b_no_memory -2147483648, b_io_error -2147483647, b_permission -2147483646, b_bad_index "
    "-2147483645 bad_type -2147483644 bad_value -2147483643 mismatched value -2147483642 name not "
    "found -2147483641 name in use -2147483640 timed_out -2147483639 interrupted: -2147483638, "
    "wouldblock -2147483637, canceled -2147483636, noinit -2147483635, busy -2147483634, "
    "notallowed -2147483633";

class SingleAttrTest : public ::testing::Test {
 protected:
  SingleAttrTest() {
    world.addVolume(1, "disk");
    file = &world.addEntry("/f");
    // Count has to stay first, since the rename tests look at attrs[0] to see whether its name
    // changed.
    file->attrs = {{"Count", kInt32, std::string("\x2a\0\0\0", 4)},
                   {"Empty", kString, ""},
                   {"Title", kString, "Hello"}};
  }

  FakeStorage world;
  FakeStorage::Entry* file;
};

TEST_F(SingleAttrTest, FetchGivesTheBytesReadAndARecordOfTheQueriedSize) {
  AttrFile attrFile("/f");
  Attribute* record = nullptr;
  EXPECT_EQ(attrFile.GetAttr("Count", &record), 4);
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->name, "Count");
  EXPECT_EQ(record->type, kInt32);
  EXPECT_EQ(record->size, 4);
  EXPECT_EQ(memcmp(record->data, "\x2a\0\0\0", 4), 0);
  delete record;

  // Cleared so that the next check proves this call set the pointer. An empty attribute is a
  // success: 0 bytes, with a record of size 0.
  record = nullptr;
  EXPECT_EQ(attrFile.GetAttr("Empty", &record), 0);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->size, 0);
  delete record;

  // The value is 5 bytes when queried but only 2 when read. The call returns 2, the record keeps
  // size 5, and the bytes not read are zero.
  file->shrunk = {{"Title", "He"}};
  record = nullptr;
  EXPECT_EQ(attrFile.GetAttr("Title", &record), 2);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->size, 5);
  EXPECT_EQ(memcmp(record->data, "He\0\0\0", 5), 0);
  delete record;
}

TEST_F(SingleAttrTest, FetchFailuresLeaveTheOutParameterAlone) {
  file->infoStatus = {{"locked", B_PERMISSION_DENIED}};
  file->attrs.push_back({"locked", kString, "x"});
  AttrFile attrFile("/f");
  // An address that is neither null nor real and is never dereferenced, so any write to the out
  // parameter shows, even one of null.
  auto* sentinel = reinterpret_cast<Attribute*>(0x1);
  Attribute* record = sentinel;
  EXPECT_EQ(attrFile.GetAttr("missing", &record), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(attrFile.GetAttr("locked", &record), B_PERMISSION_DENIED);
  // Set after the AttrFile was made, and Count does exist, so the failure shows that the node's
  // state counts at the time of the call.
  file->nodeStatus = B_ENTRY_NOT_FOUND;
  EXPECT_EQ(attrFile.GetAttr("Count", &record), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(record, sentinel);
}

// The first row has both causes and gets kNoAttributeSupport, so support is checked before the
// read-only flag. A read-only volume refuses the fetch as well as the rename, and the empty output
// shows that both stop before the first report line.
TEST_F(SingleAttrTest, RefusalsComeFirstInTheirOrderAndTouchNothing) {
  struct Case {
    bool knowsAttr;
    bool readOnly;
    int32_t result;
  } cases[] = {{false, true, kNoAttributeSupport},
               {false, false, kNoAttributeSupport},
               {true, true, kReadOnlyVolume}};
  for (const Case& c : cases) {
    FakeStorage::Volume& volume = world.addVolume(1, "disk");
    volume.info.knowsAttr = c.knowsAttr;
    volume.info.isReadOnly = c.readOnly;
    AttrFile attrFile("/f");
    Attribute* record = nullptr;
    int32_t fetched = 0;
    int32_t renamed = 0;
    std::string out = captureStdout([&] {
      fetched = attrFile.GetAttr("Count", &record);
      renamed = attrFile.RenameAttr("Count", "Other");
    });
    EXPECT_EQ(fetched, c.result);
    EXPECT_EQ(renamed, c.result);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(out, "");
    EXPECT_EQ(file->attrs[0].name, "Count");
  }
}

TEST_F(SingleAttrTest, SuccessfulRenamePrintsThreeLines) {
  AttrFile attrFile("/f");
  // Starts at a value other than B_OK, so the success must come from the call.
  int32_t result = -1;
  std::string out = captureStdout([&] { result = attrFile.RenameAttr("Count", "Total"); });
  EXPECT_EQ(result, B_OK);
  EXPECT_EQ(out,
            "node init check: Success\n"
            "renaming Count to Total\n"
            "string error Success\n");
  EXPECT_EQ(file->attrs[0].name, "Total");
  Attribute* record = nullptr;
  EXPECT_EQ(attrFile.GetAttr("Count", &record), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(attrFile.GetAttr("Total", &record), 4);
  delete record;
}

// B_NOT_ALLOWED becomes kReadOnlyVolume and B_FILE_ERROR becomes kFileNotFound; the other statuses
// are returned unchanged. The report prints the status before this mapping.
TEST_F(SingleAttrTest, FailedRenamesReportEveryStatusAndMapSome) {
  struct Case {
    status_t status;
    int32_t result;
  } cases[] = {
      {B_ENTRY_NOT_FOUND, B_ENTRY_NOT_FOUND},
      {B_NOT_ALLOWED, kReadOnlyVolume},
      {B_FILE_ERROR, kFileNotFound},
      {B_NAME_IN_USE, B_NAME_IN_USE},
      {B_IO_ERROR, B_IO_ERROR},
  };
  for (const Case& c : cases) {
    file->renameStatus = c.status;
    AttrFile attrFile("/f");
    int32_t result = 0;
    std::string out = captureStdout([&] { result = attrFile.RenameAttr("Count", "Total"); });
    EXPECT_EQ(result, c.result) << c.status;
    EXPECT_EQ(out,
              "node init check: Success\n"
              "renaming Count to Total\n"
              "string error " +
                  std::string(platform::strerror(c.status)) +
                  "\nrename status: " + std::to_string(c.status) + "\n" + kStatusTexts)
        << c.status;
    EXPECT_EQ(file->attrs[0].name, "Count");
  }
}

// A node that fails to open is reported but does not end the call: the rename is still attempted,
// and its own status decides the result.
TEST_F(SingleAttrTest, RenameIsTriedWhenTheNodeDoesNotOpen) {
  file->nodeStatus = B_PERMISSION_DENIED;
  AttrFile attrFile("/f");
  int32_t result = 0;
  std::string out = captureStdout([&] { result = attrFile.RenameAttr("Count", "Total"); });
  std::string denied = platform::strerror(B_PERMISSION_DENIED);
  EXPECT_EQ(out, "node init check: " + denied + "\nrenaming Count to Total\nstring error " +
                     denied + "\nrename status: -2147483646\n" + kStatusTexts);
  EXPECT_EQ(result, B_PERMISSION_DENIED);
}

}  // namespace
