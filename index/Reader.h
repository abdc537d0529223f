#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "index/Entry.h"
#include "index/Sqlite.h"

// What an update compares the tree with: the entries that the index holds of a directory, read
// by each thread of the scan on a connection of its own while the one writer writes.
namespace sorv::index {

struct StoredEntry {
  int64_t id = 0;
  std::string name;
  EntryFacts facts;
  int64_t flags = 0;
};

class Reader {
 public:
  /// Opens the index at the path to read; SQLite's result code.
  int open(const std::string& path);

  /// The entries of the directory of this id, in the byte order of their names.
  int children(int64_t directory, std::vector<StoredEntry>* entries);
  /// The roots of the index: each absolute path, and the id of its entry, 0 where the index
  /// holds none (a root that was gone at the last scan).
  int roots(std::vector<std::pair<std::string, int64_t>>* roots);
  /// The entry of this id; SQLITE_DONE where there is none.
  int entry(int64_t id, StoredEntry* entry);

  std::string message() const { return fDb.message(); }

 private:
  int read(Statement& statement, StoredEntry* entry);
  int loadDevices();

  Connection fDb;
  Statement fChildren;
  Statement fEntry;
  std::unordered_map<int64_t, uint64_t> fDevices;
};

}  // namespace sorv::index
