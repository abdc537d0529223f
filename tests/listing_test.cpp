/*
 * Checks the table that AttrFile::PrintAttributes writes to stdout, and the status it returns,
 * against a fake volume holding one file, "/f". A test fills in the file's attributes, schemas or
 * error statuses first and only then lists, comparing the captured text with a header, the
 * expected rows and a closing empty line. Some rows are spelled out character by character to pin
 * the column widths; the others come from tableRow, so that those tests are about types, origins
 * and order.
 */
#include <gtest/gtest.h>

#include "attrfile/AttrFile.h"
#include "tests/Capture.h"
#include "tests/FakeStorage.h"
#include "tests/TableText.h"

namespace {

// These codes appear in the table as "Text", "Int-32" and "MIME str".
constexpr type_code kString = makeTypeCode('C', 'S', 'T', 'R');
constexpr type_code kInt32 = makeTypeCode('L', 'O', 'N', 'G');
constexpr type_code kMimeString = makeTypeCode('M', 'I', 'M', 'S');

struct Listing {
  int32_t result;
  std::string out;
};

class ListingTest : public ::testing::Test {
 protected:
  ListingTest() {
    world.addVolume(1, "disk");
    file = &world.addEntry("/f");
  }

  // Sets up a new AttrFile on each call, so a test can change the entry and list again. The
  // AttrFile is gone on return; a test that looks at its state afterwards has to make its own.
  Listing list() {
    AttrFile attrFile("/f");
    EXPECT_EQ(attrFile.status, B_OK);
    Listing listing;
    listing.out = captureStdout([&] { listing.result = attrFile.PrintAttributes(); });
    return listing;
  }

  // Constructing a FakeStorage installs it as the platform's storage, which is how AttrFile
  // reaches this world without being given it.
  FakeStorage world;
  // Belongs to world; tests change the entry through this pointer.
  FakeStorage::Entry* file;
};

TEST_F(ListingTest, FileWithoutAttributesPrintsHeaderAndEmptyLine) {
  Listing listing = list();
  EXPECT_EQ(listing.result, B_OK);
  EXPECT_EQ(listing.out, kTableHeader + "\n");
}

TEST_F(ListingTest, TypeAttributeRowIsExact) {
  file->attrs = {{"BEOS:TYPE", kMimeString, std::string(21, 'x')}};
  // Type right-aligned to 10, size ending at column 21, three spaces, name right-aligned to 31,
  // two spaces, origin right-aligned to 9: 10 + 11 + 3 + 31 + 2 + 9 = 66.
  std::string row = std::string(2, ' ') + "MIME str" + std::string(2, ' ') + std::string(7, ' ') +
                    "21" + std::string(3, ' ') + std::string(22, ' ') + "BEOS:TYPE" +
                    std::string(2, ' ') + std::string(5, ' ') + "BeOS";
  ASSERT_EQ(row.size(), 66u);
  EXPECT_EQ(list().out, kTableHeader + row + "\n\n");
}

TEST_F(ListingTest, RowsShowTypeNamesSizesAndNamesAsTheColumnsCutThem) {
  // A fourth value sets the size reported without needing that many bytes. Sizes are never cut:
  // nine digits push the rest of the row one column right, ten digits two. Names are cut to 31
  // bytes, and a type code without a name is shown in hexadecimal.
  file->attrs = {
      {"one", 1, ""},
      {"all", 0xffffffff, "abcd"},
      {"nine", kString, "", 123456789},
      {"ten", kString, "", 4294967296},
      {"a-name-that-is-longer-than-31-bytes", kInt32, "1234"},
      {"messenger", makeTypeCode('M', 'S', 'N', 'G'), "m"},
  };
  EXPECT_EQ(list().out, kTableHeader +
                            "       0x1          0                               one    foreign\n"
                            "0xffffffff          4                               all    foreign\n"
                            "      Text   123456789                              nine    foreign\n"
                            "      Text   4294967296                               ten    foreign\n"
                            "    Int-32          4   a-name-that-is-longer-than-31-b    foreign\n"
                            " messenger          1                         messenger    foreign\n"
                            "\n");
}

TEST_F(ListingTest, RowsBeyondOneBufferOfOutputAllArriveInOrder) {
  std::string expected = kTableHeader;
  // Each row takes 67 bytes with its newline, so the hundred rows make 6700 bytes. Value i has i
  // bytes, which makes every row different and shows a lost or swapped one.
  for (int i = 0; i < 100; ++i) {
    std::string size = std::to_string(i);
    file->attrs.push_back({"n" + size, B_RAW_TYPE, std::string(size_t(i), 'v')});
    std::string name = "n" + size;
    expected += "       Raw  " + std::string(9 - size.size(), ' ') + size + "   " +
                std::string(31 - name.size(), ' ') + name + "    foreign\n";
  }
  EXPECT_EQ(list().out, expected + "\n");
}

TEST_F(ListingTest, OriginClassesFollowPrefixesThenSchema) {
  // The prefix decides before the schema: BEOS:declared is in the schema with its own type and
  // still shows "BeOS". Prefixes and schema names are matched by case, and "_trk" without its
  // slash is no Tracker name.
  file->attrs = {
      {"BEOS:TYPE", kMimeString, "text/x-test"},
      {"Title", kString, "t"},
      {"Count", kString, "c"},
      {"Twice", kString, "w"},
      {"Again", kString, "a"},
      {"BEOS:declared", kString, "d"},
      {"beos:lower", kString, "l"},
      {"_trk/", kString, "k"},
      {"_trk", kString, "k"},
      {"title", kString, "t"},
  };
  // Count is declared with another type; Twice is declared twice, the other type first; Again
  // is declared twice, its own type first.
  world.addSchema(
      "text/x-test",
      makeSchema({"Title", "Count", "Twice", "Twice", "Again", "Again", "BEOS:declared"},
                 {kString, kInt32, kInt32, kString, kString, kInt32, kString},
                 {"T", "C", "W1", "W2", "A1", "A2", "D"}));
  EXPECT_EQ(
      list().out,
      kTableHeader + tableRow("MIME str", "11", "BEOS:TYPE", "BeOS") +
          tableRow("Text", "1", "Title", "native") + tableRow("Text", "1", "Count", "foreign") +
          tableRow("Text", "1", "Twice", "native") + tableRow("Text", "1", "Again", "native") +
          tableRow("Text", "1", "BEOS:declared", "BeOS") +
          tableRow("Text", "1", "beos:lower", "foreign") +
          tableRow("Text", "1", "_trk/", "Tracker") + tableRow("Text", "1", "_trk", "foreign") +
          tableRow("Text", "1", "title", "foreign") + "\n");
}

TEST_F(ListingTest, MissingOrInvalidTypeUsesTheSchemaOfUnknown) {
  world.addSchema("unknown", makeSchema({"Title"}, {kString}, {"T"}));
  // The empty string stands for a file with no BEOS:TYPE attribute at all.
  for (const char* type : {"", "text/../x", "a/b/c"}) {
    file->attrs = {{"Title", kString, "t"}};
    if (type[0] != '\0') {
      file->attrs.push_back({"BEOS:TYPE", kMimeString, type});
    }
    Listing listing = list();
    // Searches for the one row because the BEOS:TYPE row is present in only two of the three
    // cases.
    EXPECT_NE(listing.out.find(tableRow("Text", "1", "Title", "native")), std::string::npos)
        << "type '" << type << "'\n"
        << listing.out;
  }
}

TEST_F(ListingTest, ListingKeepsTheSchemaItFetched) {
  file->attrs = {{"BEOS:TYPE", kMimeString, "text/x-test"}};
  world.addSchema("text/x-test", makeSchema({"Title"}, {kString}, {"T"}));
  AttrFile attrFile("/f");
  captureStdout([&] { attrFile.PrintAttributes(); });
  EXPECT_STREQ(attrFile.attrInfo.FindString("attr:name", 0), "Title");
}

TEST_F(ListingTest, AttributeThatCannotBeQueriedShowsUnknownAndOneThatVanishedIsLeftOut) {
  file->attrs = {{"gone", kString, "g"},
                 {"locked", kString, "l"},
                 {"BEOS:locked", kString, "l"},
                 {"kept", kString, "k"}};
  // Only B_ENTRY_NOT_FOUND drops the row. With another error the name is still known, so the
  // origin is still worked out from its prefix.
  file->infoStatus = {{"gone", B_ENTRY_NOT_FOUND},
                      {"locked", B_PERMISSION_DENIED},
                      {"BEOS:locked", B_PERMISSION_DENIED}};
  EXPECT_EQ(list().out, kTableHeader + tableRow("unknown", "unknown", "locked", "foreign") +
                            tableRow("unknown", "unknown", "BEOS:locked", "BeOS") +
                            tableRow("Text", "1", "kept", "foreign") + "\n");
}

TEST_F(ListingTest, NodeThatDoesNotOpenOrNameErrorGivesAnEmptyTableAndTheError) {
  file->attrs = {{"kept", kString, "k"}};
  // Setting up the AttrFile still succeeds, as list() expects; the error shows only when printing,
  // where B_ENTRY_NOT_FOUND comes back as B_ENTRY_GONE.
  file->nodeStatus = B_ENTRY_NOT_FOUND;
  Listing listing = list();
  EXPECT_EQ(listing.result, B_ENTRY_GONE);
  EXPECT_EQ(listing.out, kTableHeader + "\n");

  // The node has to open again, or its error would hide that of listing the names.
  file->nodeStatus = B_OK;
  file->listStatus = B_IO_ERROR;
  listing = list();
  EXPECT_EQ(listing.result, B_IO_ERROR);
  EXPECT_EQ(listing.out, kTableHeader + "\n");
}

TEST_F(ListingTest, VolumeWithoutAttributesPrintsNothing) {
  world.addVolume(1, "disk").info.knowsAttr = false;
  file->attrs = {{"BEOS:TYPE", kMimeString, "text/x-test"}};
  world.addSchema("text/x-test", makeSchema({"Title"}, {kString}, {"T"}));
  AttrFile attrFile("/f");
  int32_t result = 0;
  EXPECT_EQ(captureStdout([&] { result = attrFile.PrintAttributes(); }), "");
  EXPECT_EQ(result, kNoAttributeSupport);
  // The type has a schema here, so an empty attrInfo shows that the listing stopped without
  // keeping one.
  EXPECT_TRUE(attrFile.attrInfo.IsEmpty());
}

}  // namespace
