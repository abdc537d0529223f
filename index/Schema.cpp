#include "index/Schema.h"

#include <sqlite3.h>

#include <string>

namespace sorv::index {
namespace {

// The tables, sized for a million files: every byte of a row counts a million times.
//
// files: every entry of the trees, directories too, each named by the directory that holds it
// (dir, the id of the directory's own row; 0 for a root, whose name is its absolute path), so
// that a renamed directory is one row and its entries keep theirs. The times are nanoseconds:
// modified is the modification time, changed and born the change and birth times less it,
// which are small numbers and take few bytes (born is NULL where the file system keeps no birth
// time). device is an id of the devices table, 1 for most trees. flags holds kRacy and kUnread
// (Store.h). Only the directory of an entry is indexed, for the walk of an update and the paths
// of a query; size and modification time are there for @size and @mtime.
//
// names: each name that values are shown under with its kernel name, so that a row of attr
// carries a small number; user.beos.Pages is one kernel name of two shown names, Pages for a
// value that holds a type code and user.beos.Pages for a shorter one.
//
// attr: one row per value, the file and name its key; type is the type code, size the number
// of value bytes where it is not the usual one of its type and value (Values.h), and v the value
// in the storage class of its class, NULL for a value of more than 4 KiB. Without a rowid, the
// key is the row. attr_value (kValueIndex) serves the ranges of a query; a build makes it once
// its rows are written, sorted at once into full pages, rather than row by row.
//
// stats: per name, the rows, the distinct values and the bounds of a histogram of v
// (Statistics.h), and the rows written since they were counted.
//
// texts: the trigrams of the texts of the names that the index searches by `~`, folded as `~`
// folds them; its rowid is the file's id times 2^20 plus the name's id, and only names below
// 2^20 are searched. Contentless, as attr holds the texts; unsearched lists the texts of those
// names that it cannot hold (not UTF-8), which a search by trigrams reads as well.
constexpr const char* kTables = R"sql(
CREATE TABLE meta(key TEXT PRIMARY KEY, value) WITHOUT ROWID;
CREATE TABLE roots(path BLOB PRIMARY KEY, file INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE devices(id INTEGER PRIMARY KEY, number INTEGER NOT NULL UNIQUE);
CREATE TABLE files(id INTEGER PRIMARY KEY, dir INTEGER NOT NULL, name BLOB NOT NULL,
  device INTEGER NOT NULL, inode INTEGER NOT NULL, modified INTEGER NOT NULL,
  changed INTEGER NOT NULL, born INTEGER, mode INTEGER NOT NULL, uid INTEGER NOT NULL,
  gid INTEGER NOT NULL, size INTEGER NOT NULL, flags INTEGER NOT NULL);
CREATE INDEX files_dir ON files(dir);
CREATE TABLE names(id INTEGER PRIMARY KEY, shown BLOB NOT NULL, kernel BLOB NOT NULL,
  typed INTEGER NOT NULL, UNIQUE(shown, kernel));
CREATE INDEX names_kernel ON names(kernel);
CREATE TABLE attr(file INTEGER NOT NULL, name INTEGER NOT NULL, type INTEGER NOT NULL,
  size INTEGER, v, PRIMARY KEY(file, name)) WITHOUT ROWID;
CREATE TABLE stats(name INTEGER PRIMARY KEY, rows INTEGER NOT NULL, distinct_values INTEGER NOT NULL,
  bounds BLOB, changes INTEGER NOT NULL);
CREATE VIRTUAL TABLE texts USING fts5(t, content='', tokenize='trigram case_sensitive 1',
  detail=none, columnsize=0);
CREATE TABLE unsearched(file INTEGER NOT NULL, name INTEGER NOT NULL, PRIMARY KEY(file, name))
  WITHOUT ROWID;
)sql";

}  // namespace

const char* const kValueIndex = "CREATE INDEX IF NOT EXISTS attr_value ON attr(name, v)";

int createSchema(Connection& connection) {
  std::string marks = "PRAGMA application_id = " + std::to_string(kApplicationId) +
                      "; PRAGMA user_version = " + std::to_string(kSchemaVersion) + ";";
  int code = connection.exec("BEGIN");
  if (code == SQLITE_OK) {
    code = connection.exec(kTables);
  }
  if (code == SQLITE_OK) {
    code = connection.exec(marks.c_str());
  }
  if (code == SQLITE_OK) {
    return connection.exec("COMMIT");
  }
  connection.exec("ROLLBACK");
  return code;
}

}  // namespace sorv::index
