/*
 * Checks what a full attribute scan returns, prints and leaves in the two lists of an AttrFile.
 * The fixture sets up one volume and the file /f holding only its type; a test then adds
 * attributes, a schema or statuses through the shared entry pointer and calls scan(). That helper
 * runs ReadAttributes with standard output captured, so result and report are compared together.
 * The world has to be set up before an AttrFile is made, because the AttrFile is given only a
 * path.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "attrfile/AttrFile.h"
#include "attribute/Attribute.h"
#include "tests/Capture.h"
#include "tests/FakeStorage.h"

namespace {

constexpr type_code kString = makeTypeCode('C', 'S', 'T', 'R');
constexpr type_code kInt32 = makeTypeCode('L', 'O', 'N', 'G');
constexpr type_code kTime = makeTypeCode('T', 'I', 'M', 'E');
constexpr type_code kByte = makeTypeCode('B', 'Y', 'T', 'E');
constexpr type_code kMimeString = makeTypeCode('M', 'I', 'M', 'S');

// Joins the names in list order, each followed by a semicolon, so one string comparison checks
// content, order and count. An empty list gives an empty string.
std::string names(const BList* list) {
  std::string text;
  for (int32_t i = 0; i < list->CountItems(); ++i) {
    text += static_cast<Attribute*>(list->ItemAt(i))->name + std::string(";");
  }
  return text;
}

class ScanTest : public ::testing::Test {
 protected:
  ScanTest() {
    // The report prints dates in local time. Fixing the zone to UTC, with tzset to make the C
    // library take it up, lets a zero time print as 1970/01/01, 00:00:00 on every machine.
    setenv("TZ", "UTC", 1);
    tzset();
    world.addVolume(1, "disk");
    file = &world.addEntry("/f");
    file->attrs = {{"BEOS:TYPE", kMimeString, "text/x-test"}};
  }

  struct Scan {
    int32_t result;
    std::string out;
  };

  Scan scan(AttrFile& attrFile) {
    Scan s;
    s.out = captureStdout([&] { s.result = attrFile.ReadAttributes(); });
    return s;
  }

  FakeStorage world;
  FakeStorage::Entry* file;
};

// No schema is added, so the type has 0 attributes. BEOS:TYPE itself is reported as common and
// counted in neither list.
TEST_F(ScanTest, FileWithOnlyItsTypeReportsOneCommonAttribute) {
  AttrFile attrFile("/f");
  Scan s = scan(attrFile);
  EXPECT_EQ(s.result, B_OK);
  EXPECT_EQ(s.out,
            "mime type is: text/x-test\n"
            "MIME type has 0 attribute(s)\n"
            "> Attr name: BEOS:TYPE - common type\n"
            "\n"
            "file has 0 mime attributes\n"
            "file has 0 extra attributes\n");
}

// An attribute whose type agrees with a schema row goes to the mime list, and one that disagrees
// or has no row goes to the extra list. Flag (int8) and Blob (unknown type) print no data and
// enter neither list. The common prefix is matched by case: BEOS: is common, beos:lower is not.
TEST_F(ScanTest, ReportShowsEachShapeAndSortsTheRecords) {
  // Title carries its closing NUL and the other strings do not; both forms print whole. Values
  // with zero bytes need an explicit length. Count holds 2a 00 00 00, which is 42 in little-endian
  // order.
  file->attrs.insert(file->attrs.end(), {
                                            {"Title", kString, std::string("Hello\0", 6)},
                                            {"Count", kInt32, std::string("\x2a\0\0\0", 4)},
                                            {"Stamp", kTime, std::string(4, '\0')},
                                            {"Twice", kString, "w"},
                                            {"Flag", kByte, "\x01"},
                                            {"Blob", makeTypeCode('R', 'A', 'W', 'T'), "raw"},
                                            {"BEOS:", kString, "b"},
                                            {"beos:lower", kString, "l"},
                                            {"_trk/x", kString, "k"},
                                            {"NoPublic", kString, "n"},
                                        });
  // The three lists are parallel: names, types, public names. Twice is declared first as int32 and
  // then as string, so the scan reports "almost", goes on and matches the second row, yet shows
  // T1, the first row's public name. A null public name falls back to the attribute's own name.
  world.addSchema("text/x-test",
                  makeSchema({"Title", "Count", "Twice", "Twice", "Flag", "NoPublic"},
                             {kString, kString, kInt32, kString, kByte, kString},
                             {"The Title", "Counter", "T1", "T2", "F", nullptr}));
  AttrFile attrFile("/f");
  Scan s = scan(attrFile);
  EXPECT_EQ(s.result, B_OK);
  // Type codes print as decimal numbers: CSTR is 0x43535452, or 1129534546, and LONG is
  // 0x4c4f4e47, or 1280265799.
  EXPECT_EQ(s.out,
            "mime type is: text/x-test\n"
            "MIME type has 6 attribute(s)\n"
            "> Attr name: BEOS:TYPE - common type\n"
            "> Attr name: Title - attr_info: 1129534546 and mime info: 1129534546\n"
            "mime type\n"
            "is a mime type - string\n"
            "attribute data: 'Hello'\n"
            "nice name: 'The Title'\n"
            "> Attr name: Count - attr_info: 1280265799 and mime info: 1129534546\n"
            "almost mime type\n"
            "not a mime type - int32\n"
            "attribute data: '42'\n"
            "nice name: 'Counter'\n"
            "extra type\n"
            "> Attr name: Stamp - not a mime type - date\n"
            "attribute data: '1970/01/01, 00:00:00'\n"
            "nice name: 'Stamp'\n"
            "extra type\n"
            "> Attr name: Twice - attr_info: 1129534546 and mime info: 1280265799\n"
            "almost mime type\n"
            "attr_info: 1129534546 and mime info: 1129534546\n"
            "mime type\n"
            "is a mime type - string\n"
            "attribute data: 'w'\n"
            "nice name: 'T1'\n"
            "> Attr name: Flag - attr_info: 1113150533 and mime info: 1113150533\n"
            "mime type\n"
            "is a mime type - int8\n"
            "> Attr name: Blob - not a mime type - unknown: 1380013908\n"
            "> Attr name: BEOS: - common type\n"
            "> Attr name: beos:lower - not a mime type - string\n"
            "attribute data: 'l'\n"
            "nice name: 'beos:lower'\n"
            "extra type\n"
            "> Attr name: _trk/x - not a mime type - string\n"
            "attribute data: 'k'\n"
            "nice name: '_trk/x'\n"
            "extra type\n"
            "> Attr name: NoPublic - attr_info: 1129534546 and mime info: 1129534546\n"
            "mime type\n"
            "is a mime type - string\n"
            "attribute data: 'n'\n"
            "nice name: 'NoPublic'\n"
            "\n"
            "file has 3 mime attributes\n"
            "file has 4 extra attributes\n");
  EXPECT_EQ(names(attrFile.mimeAttributes), "Title;Twice;NoPublic;");
  EXPECT_EQ(names(attrFile.extraAttributes), "Count;Stamp;beos:lower;_trk/x;");
  // The record keeps the type stored in the file, int32, not the string type that the schema
  // declares for Count.
  auto* count = static_cast<Attribute*>(attrFile.extraAttributes->ItemAt(0));
  EXPECT_EQ(count->type, kInt32);
  EXPECT_EQ(count->size, 4);
}

TEST_F(ScanTest, RefusalsPrintLittleAndLeaveEmptyLists) {
  struct Case {
    bool knowsAttr;
    const char* type;
    int32_t result;
    const char* out;
  } cases[] = {
      {false, "text/x-test", kNoAttributeSupport, ""},
      {true, nullptr, kInvalidMimeType, "mime type is: \n"},
      {true, "text/../x", kInvalidMimeType, "mime type is: text/../x\n"},
  };
  // The first row has a valid type but no attribute support, and its empty output shows that
  // support is checked before the type is read and printed.
  for (const Case& c : cases) {
    world.addVolume(1, "disk").info.knowsAttr = c.knowsAttr;
    file->attrs.clear();
    if (c.type != nullptr) {
      file->attrs.push_back({"BEOS:TYPE", kMimeString, c.type});
    }
    // With Title present, empty lists prove that the scan stopped early, not that there was
    // nothing to find.
    file->attrs.push_back({"Title", kString, "t"});
    AttrFile attrFile("/f");
    Scan s = scan(attrFile);
    EXPECT_EQ(s.result, c.result);
    EXPECT_EQ(s.out, c.out);
    ASSERT_NE(attrFile.mimeAttributes, nullptr);
    ASSERT_NE(attrFile.extraAttributes, nullptr);
    EXPECT_EQ(attrFile.mimeAttributes->CountItems(), 0);
    EXPECT_EQ(attrFile.extraAttributes->CountItems(), 0);
    EXPECT_TRUE(attrFile.attrInfo.IsEmpty());
  }
}

TEST_F(ScanTest, SecondScanReplacesTheLists) {
  // A scan only reads, so a read-only volume must not make it refuse.
  world.addVolume(1, "disk").info.isReadOnly = true;
  file->attrs.push_back({"Title", kString, "t"});
  AttrFile attrFile("/f");
  Scan first = scan(attrFile);
  file->attrs.push_back({"Other", kString, "o"});
  Scan second = scan(attrFile);
  EXPECT_EQ(first.result, B_OK);
  EXPECT_EQ(second.result, B_OK);
  // If the second scan appended to the old records, this would read Title;Title;Other; instead.
  EXPECT_EQ(names(attrFile.extraAttributes), "Title;Other;");
  EXPECT_NE(second.out.find("file has 2 extra attributes\n"), std::string::npos) << second.out;
}

TEST_F(ScanTest, VanishedAndUnreadableAttributesAndShrunkValues) {
  file->attrs.insert(file->attrs.end(), {{"gone", kString, "g"},
                                         {"locked", kString, "l"},
                                         {"Title", kString, "Hello"},
                                         {"Lost", kString, "x"}});
  // A name that is gone by the time it is queried is skipped without a word. Any other failure, as
  // for locked, is printed on that attribute's line and the scan goes on.
  file->infoStatus = {{"gone", B_ENTRY_NOT_FOUND}, {"locked", B_PERMISSION_DENIED}};
  file->shrunk = {{"Title", "He"}};
  AttrFile attrFile("/f");
  Scan s = scan(attrFile);
  EXPECT_EQ(s.out,
            "mime type is: text/x-test\n"
            "MIME type has 0 attribute(s)\n"
            "> Attr name: BEOS:TYPE - common type\n"
            "> Attr name: locked - Permission denied\n"
            "> Attr name: Title - not a mime type - string\n"
            "attribute data: 'He'\n"
            "nice name: 'Title'\n"
            "extra type\n"
            "> Attr name: Lost - not a mime type - string\n"
            "attribute data: 'x'\n"
            "nice name: 'Lost'\n"
            "extra type\n"
            "\n"
            "file has 0 mime attributes\n"
            "file has 2 extra attributes\n");
  auto* title = static_cast<Attribute*>(attrFile.extraAttributes->ItemAt(0));
  // The record keeps the size queried before the read, 5, although only the two bytes of "He"
  // arrived.
  EXPECT_EQ(title->size, 5);
}

}  // namespace
