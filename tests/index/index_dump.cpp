// Prints what an index holds in an order of its own, so that two indexes of the same trees
// compare as texts: each entry by its path with its facts, then its values by name. Checks that
// the rows hang together: every entry below a directory the index holds, every value of a name
// and of an entry it holds, and the rows of each name as the statistics count them.
//
// Usage: index_dump DB

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "codec/AttrNames.h"
#include "codec/Encoding.h"
#include "codec/Json.h"
#include "index/Key.h"
#include "index/NameFilter.h"
#include "index/Names.h"
#include "index/Planner.h"
#include "index/Store.h"
#include "index/Tree.h"
#include "index/Values.h"
#include "index/Writer.h"
#include "query/Unicode.h"

namespace {

// Joins the tables of an index in memory and writes the result as sorted text. The pass over files
// maps each row id to its path and builds the line of each entry; the pass over attr finds its
// paths through that map and counts rows by name, and the statistics are compared with those
// counts last, so the three passes must keep this order. Standard output gets nothing until every
// check has passed: a failed run leaves only a message on standard error and returns 1.
int fail(const std::string& text) {
  std::cerr << "index_dump: " << text << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    return fail("usage: index_dump DB");
  }
  sorv::index::Store store;
  std::string error;
  if (!store.open(argv[1], false, &error)) {
    return fail(error);
  }
  sorv::index::Connection& db = store.db();
  sorv::index::Names names;
  sorv::index::Tree tree(db);
  if (names.load(db) != SQLITE_OK || tree.start() != SQLITE_OK) {
    return fail(db.message());
  }
  std::map<int64_t, std::string> paths;
  // Keyed by path, so the map's own order is the order of the output and row ids, which depend on
  // how an index was built, never show.
  std::map<std::string, std::string> lines;
  sorv::index::Statement files;
  files.prepare(db,
                "SELECT id, dir, name, mode, uid, gid, size, modified, changed, inode FROM files");
  while (files.step() == SQLITE_ROW) {
    std::string path;
    if (tree.pathOf(files.integer(1), files.bytes(2), &path) != SQLITE_OK) {
      return fail("entry " + std::to_string(files.integer(0)) + " lies below no directory");
    }
    paths[files.integer(0)] = path;
    char facts[200];
    // The changed column holds the distance from modified, not a time: modified 1000 and changed 5
    // print ctime 1005. The buffer has room for the extremes: 36 characters of labels, 22 octal
    // digits and five numbers of 20 make 158.
    snprintf(facts, sizeof facts, "\tmode %lo uid %lld gid %lld size %lld mtime %lld ctime %lld",
             static_cast<unsigned long>(files.integer(3)), static_cast<long long>(files.integer(4)),
             static_cast<long long>(files.integer(5)), static_cast<long long>(files.integer(6)),
             static_cast<long long>(files.integer(7)),
             static_cast<long long>(files.integer(7) + files.integer(8)));
    std::string shown;
    sorv::codec::appendJsonTextField(&shown, "path", path);
    // Appends, so that two rows with the same path both appear instead of one hiding the other.
    lines[path] += shown + facts + "\n";
  }
  sorv::index::IndexInfo info;
  if (!store.readInfo(&info, &error)) {
    return fail(error);
  }
  sorv::index::NameFilter trigrams;
  bool searched = !info.trigrams.empty() && trigrams.parse(info.trigrams, &error);
  sorv::index::Statement finds;
  // The rowid narrows the match to a single text, and count(*) gives a row even for a miss, so a
  // miss reads as 0.
  finds.prepare(db, "SELECT count(*) FROM texts WHERE texts MATCH ?1 AND rowid = ?2");
  std::map<int64_t, int64_t> rows;
  sorv::index::Statement attrs;
  attrs.prepare(db, "SELECT file, name, type, size, v FROM attr");
  std::map<std::string, std::vector<std::string>> values;
  while (attrs.step() == SQLITE_ROW) {
    auto path = paths.find(attrs.integer(0));
    const sorv::index::Name* name = names.byId(attrs.integer(1));
    if (path == paths.end() || name == nullptr) {
      return fail("a value of no entry or no name");
    }
    ++rows[name->id];
    std::string value;
    sorv::index::Column column = sorv::index::columnOf(attrs, 4);
    int64_t size = sorv::index::sizeOf(attrs, 3, type_code(attrs.integer(2)), column);
    std::string text =
        "\t" + name->shown + "\t" + name->kernel + "\t" + std::to_string(attrs.integer(2)) + "\t";
    // A null column stands for a value too large to keep, so large values that differ only in
    // content print alike.
    if (column.kind == sorv::index::Column::Kind::kNull) {
      text += "large " + std::to_string(size);
    } else if (!sorv::index::decodeValue(type_code(attrs.integer(2)), size, column, &value)) {
      return fail("a value that no bytes give, of " + path->second);
    } else {
      // Base64 keeps tabs, newlines and zero bytes of a value from breaking its line.
      sorv::codec::appendBase64(&text, value);
    }
    // Each text of a name searched by trigrams is found by its trigrams.
    std::string folded;
    if (searched && column.kind == sorv::index::Column::Kind::kText &&
        trigrams.matches(name->kernel)) {
      sorv::query::appendFolded(&folded, column.bytes, true, false);
      std::string match = sorv::index::trigramMatch(folded);
      if (!match.empty()) {
        // SQLite refuses new bindings on a statement that has been stepped and not reset.
        finds.reset();
        finds.bindText(1, match);
        finds.bind(2, sorv::index::textRow(attrs.integer(0), name->id));
        if (finds.step() != SQLITE_ROW || finds.integer(0) != 1) {
          return fail("the trigrams do not find the text of " + name->shown + " of " +
                      path->second);
        }
      }
    }
    values[path->second].push_back(text);
  }
  sorv::index::Statement stats;
  stats.prepare(db, "SELECT name, rows FROM stats");
  while (stats.step() == SQLITE_ROW) {
    // A name that had no values gets a count of 0 here, so its statistics must say 0 too.
    if (stats.integer(1) != rows[stats.integer(0)]) {
      return fail("the statistics count " + std::to_string(stats.integer(1)) + " rows of name " +
                  std::to_string(stats.integer(0)) + ", which has " +
                  std::to_string(rows[stats.integer(0)]));
    }
  }
  for (auto& [path, line] : lines) {
    std::cout << line;
    std::vector<std::string>& each = values[path];
    // Rows of attr come in no promised order; sorting the finished lines makes equal sets of
    // values print the same.
    std::sort(each.begin(), each.end());
    for (const std::string& value : each) {
      std::cout << value << "\n";
    }
  }
  return 0;
}
