// The index commands as a user runs them: their exit statuses and messages, the files that are
// no index of this program, a read-only index, another user's index and the default place of
// an index.

#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sorv_attr/tests/ToolFixture.h"
#include "tests/ReadOnlyBind.h"

namespace {

// Binary mode and a copy of the whole buffer keep NULs and line ends, which a comparison of
// database files depends on.
std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A short mark of a file's bytes, which a failure can print.
size_t mark(const std::string& path) {
  return std::hash<std::string>()(contents(path));
}

// Each test starts from a tree of three entries: the directory itself, report.txt with Pages 42,
// and notes without attributes. The counts the tests expect, such as "files: 3", include the
// directory, so an entry added here changes them.
class IndexCommandTest : public ToolFixture {
 protected:
  void SetUp() override {
    ToolFixture::SetUp();
    ASSERT_EQ(mkdir(at("tree").c_str(), 0755), 0);
    makeFile("tree/report.txt");
    // A stored value is its four-byte type code and then the data: here 0x2a, or 42, as a
    // little-endian 32-bit number. The length 8 is given because the text holds NULs, at the first
    // of which a plain C string would end.
    setAttr("tree/report.txt", "user.beos.Pages", std::string("LONG\x2a\0\0\0", 8));
    makeFile("tree/notes");
  }

  // Extra options go before the tree, which is named relative to the directory the tool runs in.
  ToolRun build(const std::string& db, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"index", "build", "--db", db};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back("tree");
    return tool(args);
  }

  // Changes an index behind the tool's back. The connection is closed before the tool opens the
  // file again, so that no lock or open handle of the test gets in its way.
  void sql(const std::string& db, const char* statements) {
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(at(db).c_str(), &handle), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(handle, statements, nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(handle);
    sqlite3_close(handle);
  }
};

TEST_F(IndexCommandTest, AnswersAndExitsAsFindDoes) {
  ASSERT_EQ(build("x.db").status, 0);
  ToolRun found = tool({"index", "query", "--db", "x.db", "Pages == 42", "tree"});
  EXPECT_EQ(found.out, "tree/report.txt\n");
  EXPECT_EQ(found.status, 0);
  // No match is still status 0, and the tree may be written in another form than the one it was
  // built with.
  ToolRun none = tool({"index", "query", "--db", "x.db", "Pages == 43", "./tree/"});
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.status, 0);
  // The directory has no Pages either, so it is listed too: 5 bytes for "tree" and 11 for
  // "tree/notes", each with its NUL, make 16.
  ToolRun nul = tool({"index", "query", "--db", "x.db", "-0", "!Pages", "tree"});
  EXPECT_EQ(nul.out, std::string("tree\0tree/notes\0", 16));
  EXPECT_EQ(tool({"index", "query", "--db", "x.db", "--count", "true", "tree"}).out, "3\n");
  ToolRun json = tool({"index", "query", "--db", "x.db", "--json", "Pages", "tree"});
  // The size counts the data without the type code, and the base64 is of the same four bytes, 2a
  // 00 00 00.
  EXPECT_EQ(json.out,
            "{\"path\":\"tree/report.txt\",\"name\":\"Pages\",\"type\":\"LONG\",\"type_name\":"
            "\"Int-32\",\"size\":4,\"origin\":\"foreign\",\"value\":42,\"bytes\":\"KgAAAA==\"}\n");
  ToolRun bad = tool({"index", "query", "--db", "x.db", "Pages >=", "tree"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("the query does not parse"), std::string::npos) << bad.err;
  // The caret stands after two spaces of indent and the eight characters of the query, so just
  // past its end, where the operand is missing.
  EXPECT_NE(bad.err.find("  Pages >=\n          ^\n"), std::string::npos) << bad.err;
  // A well-formed query that the index cannot answer gives status 1; errors of syntax or usage
  // give 2.
  ToolRun outside = tool({"index", "query", "--db", "x.db", "Pages", "/etc"});
  EXPECT_EQ(outside.status, 1);
  EXPECT_EQ(outside.err, "sorv_attr: /etc: no index holds it\n");
  ToolRun unknown = tool({"index", "rebuild"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(tool({"index", "query", "--db", "x.db", "--limit", "x", "true"}).status, 2);
}

TEST_F(IndexCommandTest, SaysWhichNamesItDoesNotHold) {
  ASSERT_EQ(build("x.db", {"--names", "user.beos.*"}).status, 0);
  EXPECT_EQ(tool({"index", "query", "--db", "x.db", "Pages", "tree"}).out, "tree/report.txt\n");
  // An empty answer would wrongly say that no file matches, so these are refused. One name outside
  // the index is enough, even where the other side of || is held, and {user.*} reaches beyond
  // user.beos.*.
  for (const char* query : {"user.xdg.tags", "{user.*}", "Pages || trusted.x"}) {
    ToolRun refused = tool({"index", "query", "--db", "x.db", query, "tree"});
    EXPECT_EQ(refused.status, 1) << query;
    EXPECT_NE(refused.err.find("the index holds no attribute"), std::string::npos) << refused.err;
  }
  // The short pattern is accepted, as the short name Pages was above, although the index was
  // limited by the full names.
  EXPECT_EQ(tool({"index", "query", "--db", "x.db", "{P*}", "tree"}).out, "tree/report.txt\n");
}

TEST_F(IndexCommandTest, RefusesWhatIsNoIndexOfItsOwn) {
  std::ofstream(at("junk.db")) << "no database at all";
  ASSERT_EQ(build("foreign.db").status, 0);
  // The tables stay as they were; only the id in the database header differs, so the refusal must
  // come from that id alone.
  sql("foreign.db", "PRAGMA application_id = 42");
  ASSERT_EQ(build("newer.db").status, 0);
  // One above the version that this program reads, as the message expected below spells out.
  sql("newer.db", "PRAGMA user_version = 2");
  // A file made by someone else to run SQL of theirs where the rows of a table are read: a
  // view in place of the roots that never ends, and a trigger.
  ASSERT_EQ(build("view.db").status, 0);
  sql("view.db",
      "DROP TABLE roots; CREATE VIEW roots(path, file) AS WITH RECURSIVE r(x) AS (SELECT 1 "
      "UNION ALL SELECT x + 1 FROM r) SELECT x, x FROM r");
  ASSERT_EQ(build("trigger.db").status, 0);
  sql("trigger.db", "CREATE TRIGGER t AFTER INSERT ON files BEGIN DELETE FROM attr; END");
  ASSERT_EQ(build("damaged.db").status, 0);
  {
    std::string bytes = contents(at("damaged.db"));
    // Every page but the first, with the header that tells it is SQLite's, made noise.
    for (size_t i = 4096; i < bytes.size(); ++i) {
      bytes[i] = char(i * 7);
    }
    // The temporary stream is closed at the end of this statement, so the noise is on disk before
    // the tool runs.
    std::ofstream(at("damaged.db"), std::ios::binary | std::ios::trunc) << bytes;
  }
  struct Case {
    const char* db;
    const char* why;
  } cases[] = {
      {"junk.db", "not an index of sorv_attr: no SQLite database"},
      {"foreign.db", "not an index of sorv_attr: another program's database"},
      {"newer.db", "the index is of a newer sorv_attr (index version 2, this one reads 1)"},
      {"view.db", "not an index of sorv_attr: its schema holds views or triggers"},
      {"trigger.db", "not an index of sorv_attr: its schema holds views or triggers"},
      {"damaged.db", "the index is damaged ("},
  };
  for (const Case& each : cases) {
    // Taken before the query, stats and plain build below, so the comparison after them shows that
    // none of the three changed a byte of the refused file.
    size_t before = mark(at(each.db));
    ToolRun query = tool({"index", "query", "--db", each.db, "Pages"});
    EXPECT_EQ(query.status, 1) << each.db;
    // Only the first line is compared, and it must start with this text. The damage message is
    // given up to its bracket, as the detail after it is left open.
    EXPECT_EQ(query.err.substr(0, query.err.find('\n') + 1)
                  .find(std::string("sorv_attr: ") + each.db + ": " + each.why),
              0u)
        << query.err;
    EXPECT_EQ(tool({"index", "stats", "--db", each.db}).status, 1);
    ToolRun refused = build(each.db);
    EXPECT_EQ(refused.status, 1) << each.db;
    EXPECT_NE(refused.err.find("'sorv_attr index build --force' replaces it"), std::string::npos)
        << each.db << ": " << refused.err;
    EXPECT_EQ(mark(at(each.db)), before) << each.db;
    // With --force the same file is replaced, and the query after it shows that the new index
    // works.
    ASSERT_EQ(build(each.db, {"--force"}).status, 0) << each.db;
    EXPECT_EQ(tool({"index", "query", "--db", each.db, "Pages", "tree"}).out, "tree/report.txt\n");
  }
}

TEST_F(IndexCommandTest, AnswersFromAReadOnlyIndex) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root for a bind mount";
  }
  // The index gets a directory of its own, so that the read-only mount covers it and not the tree.
  ASSERT_EQ(mkdir(at("ix").c_str(), 0755), 0);
  // The build has to come before the mount, while the directory can still be reached for writing;
  // the queries then go through the "ro" path.
  ASSERT_EQ(build("ix/x.db").status, 0);
  ReadOnlyBind readOnly(at("ix"), at("ro"));
  if (!readOnly.mounted()) {
    GTEST_SKIP() << "no bind mount: " << readOnly.error();
  }
  EXPECT_EQ(tool({"index", "query", "--db", "ro/x.db", "Pages", "tree"}).out, "tree/report.txt\n");
  EXPECT_EQ(tool({"index", "stats", "--db", "ro/x.db"}).status, 0);
  // Query and stats only read, but an update has to write, so it must fail here.
  ToolRun update = tool({"index", "update", "--db", "ro/x.db"});
  EXPECT_EQ(update.status, 1);
}

TEST_F(IndexCommandTest, AnotherUsersIndexTellsOnlyOfFilesTheCallerMayRead) {
  if (!canDropToNobody()) {
    GTEST_SKIP() << "needs root and setpriv";
  }
  setAttr("tree/notes", "user.v", "public");
  makeFile("tree/secret");
  setAttr("tree/secret", "user.v", "secret");
  // This file is closed to others by its own mode. The inner one below is 0644 but lies in a 0700
  // directory, so a check of the file's mode alone would let it through.
  ASSERT_EQ(chmod(at("tree/secret").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(at("tree/closed").c_str(), 0700), 0);
  makeFile("tree/closed/inner");
  setAttr("tree/closed/inner", "user.v", "inner secret");
  ASSERT_EQ(chmod(at("tree/closed/inner").c_str(), 0644), 0);
  ASSERT_EQ(build("x.db").status, 0);
  // Others may open the database itself, so what they are kept from seeing depends on the tool's
  // own checks and not on the file's mode.
  ASSERT_EQ(chmod(at("x.db").c_str(), 0644), 0);
  std::vector<std::string> nobody = kAsNobody;
  nobody.push_back(SORV_ATTR_PATH);
  std::string line;
  for (const std::string& word : nobody) {
    // Quotes around each word keep the shell from splitting or expanding it.
    line += "'" + word + "' ";
  }
  int status = -1;
  std::string out = shell(line + "index query --db x.db user.v tree 2>&1", &status);
  EXPECT_EQ(out, "tree/notes\n");
  EXPECT_EQ(status, 0);
  // A count must leave out unreadable files as well, or it would tell that a value exists without
  // showing it.
  EXPECT_EQ(shell(line + "index query --db x.db --count 'user.v ~ \"secret\"' tree 2>&1"), "0\n");
  std::string json = shell(line + "index query --db x.db --json '{user.*}' tree 2>&1");
  // The word stands in a file name and in both hidden values, so one search covers all three.
  EXPECT_EQ(json.find("secret"), std::string::npos) << json;
  EXPECT_NE(json.find("\"path\":\"tree/notes\""), std::string::npos) << json;
  // Nor does the plan tell how many values there are of a text that only unreadable files hold.
  std::string plan =
      shell(line + "index query --db x.db --explain 'user.v == \"inner secret\"' tree 2>&1");
  // An estimate is drawn from the whole index, so even a rough number would give away the hidden
  // value.
  EXPECT_EQ(plan.find("about"), std::string::npos) << plan;
  EXPECT_NE(plan.find("no estimate is shown: the index is another user's"), std::string::npos)
      << plan;
  // The owner sees all.
  EXPECT_EQ(tool({"index", "query", "--db", "x.db", "--count", "user.v", "tree"}).out, "3\n");
}

TEST_F(IndexCommandTest, UpdatesOnAsManyThreadsAsTheLimitOnOpenFilesLeavesRoomFor) {
  // Each thread of an update keeps a connection to the index: eight of them do not fit 28 open
  // files, the two that do fit.
  for (int i = 0; i < 40; ++i) {
    std::string directory = "tree/d" + std::to_string(i);
    ASSERT_EQ(mkdir(at(directory).c_str(), 0755), 0);
    makeFile(directory + "/f");
    setAttr(directory + "/f", "user.n", std::to_string(i));
  }
  // Built without the lowered limit, so that only the update has to manage with few open files.
  ASSERT_EQ(build("x.db").status, 0);
  setAttr("tree/d7/f", "user.n", "new");
  int status = -1;
  std::string out =
      shell("ulimit -n 28 && \"$A\" index update --db x.db --threads 8 2>&1", &status);
  // Using fewer threads than asked for is neither an error nor worth a message, so the output
  // stays empty.
  EXPECT_EQ(out, "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(tool({"index", "query", "--db", "x.db", "user.n == \"new\"", "tree"}).out,
            "tree/d7/f\n");
}

TEST_F(IndexCommandTest, TellsOfATreeThatIsGoneAndTakesItBackWhenItIsThere) {
  ASSERT_EQ(mkdir(at("other").c_str(), 0755), 0);
  makeFile("other/kept");
  setAttr("other/kept", "user.beos.Pages", std::string("LONG\x07\0\0\0", 8));
  ASSERT_EQ(tool({"index", "build", "--db", "x.db", "tree", "other"}).status, 0);
  // A rename takes the tree away with its files and attributes intact, so that it can come back
  // unchanged later.
  ASSERT_EQ(rename(at("other").c_str(), at("away").c_str()), 0);
  ToolRun update = tool({"index", "update", "--db", "x.db"});
  EXPECT_EQ(update.err, "sorv_attr: " + at("other") + ": No such file or directory\n");
  EXPECT_EQ(update.status, 1);
  ToolRun stats = tool({"index", "stats", "--db", "x.db"});
  // The lost tree is still listed as one of the index's trees and also as gone, while the three
  // files counted are those of the tree that remains.
  EXPECT_NE(stats.out.find("tree: " + at("other") + "\ntree: " + at("tree") +
                           "\ngone: " + at("other") + "\nfiles: 3\n"),
            std::string::npos)
      << stats.out;
  // Without a path argument the query covers the whole index and prints absolute paths.
  EXPECT_EQ(tool({"index", "query", "--db", "x.db", "Pages"}).out, at("tree/report.txt") + "\n");
  // Gone again: told again, and nothing changes.
  update = tool({"index", "update", "--db", "x.db"});
  EXPECT_EQ(update.status, 1);
  EXPECT_EQ(update.err, "sorv_attr: " + at("other") + ": No such file or directory\n");
  ASSERT_EQ(rename(at("away").c_str(), at("other").c_str()), 0);
  update = tool({"index", "update", "--db", "x.db"});
  EXPECT_EQ(update.err, "");
  EXPECT_EQ(update.status, 0);
  stats = tool({"index", "stats", "--db", "x.db"});
  EXPECT_EQ(stats.out.find("gone: "), std::string::npos) << stats.out;
  // The value 7 is found again and 42 is not, so the returned tree was read anew after its rows
  // had left the answers.
  EXPECT_EQ(tool({"index", "query", "--db", "x.db", "Pages < 10"}).out, at("other/kept") + "\n");
}

TEST_F(IndexCommandTest, KeepsItsIndexesInTheCacheOfItsUserAlone) {
  ASSERT_EQ(tool({"index", "build", "tree"}).status, 0);
  std::string cache = at(".cache/sorv_listattr/index");
  struct stat info;
  ASSERT_EQ(stat(cache.c_str(), &info), 0);
  // The mask drops the file type but keeps the set-id and sticky bits, so the mode must be 0700
  // exactly.
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  ASSERT_EQ(stat(at(".cache").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  ToolRun stats = tool({"index", "stats"});
  ASSERT_EQ(stats.status, 0);
  // The path starts after a label of seven characters on the first line. Subtracting 7 from the
  // place of the newline turns it into a length: a newline at 57 gives 50 characters.
  std::string db = stats.out.substr(7, stats.out.find('\n') - 7);
  ASSERT_EQ(stat(db.c_str(), &info), 0) << stats.out;
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_NE(stats.out.find("\ntree: " + at("tree") + "\nfiles: 3\nnames: 1\nvalues: 1\n"),
            std::string::npos)
      << stats.out;
  EXPECT_EQ(tool({"index", "query", "Pages"}).out, at("tree/report.txt") + "\n");
  setAttr("tree/notes", "user.beos.Pages", std::string("LONG\x07\0\0\0", 8));
  // Neither this update nor the queries around it name a database, so they must all find the one
  // that the plain build made.
  EXPECT_EQ(tool({"index", "update"}).status, 0);
  EXPECT_EQ(tool({"index", "query", "Pages < 10", "tree"}).out, "tree/notes\n");
}

}  // namespace
