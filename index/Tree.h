#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "index/Sqlite.h"

// The entries of an index as a tree of names: the absolute path of each, and the entry at a
// path. Directories' paths are kept once made, so that the entries of one directory cost one
// lookup of its path.
namespace sorv::index {

/// The absolute form of a path as the command line gives it, without reading the file system:
/// the working directory before a relative path, empty and "." components left out, ".." taking
/// away the component before it (a symbolic link among them is taken as a directory).
std::string absolutePath(std::string_view working, std::string_view path);

/// Whether the path is the directory's or lies below it, both absolute.
bool isWithin(std::string_view path, std::string_view directory);

class Tree {
 public:
  explicit Tree(Connection& db) : fDb(db) {}

  /// Prepares the statements and reads the roots; SQLite's result code.
  int start();

  /// The absolute path of the entry whose directory and name are these; SQLITE_CORRUPT for a
  /// directory that is missing or lies below itself.
  int pathOf(int64_t directory, std::string_view name, std::string* path);

  /// The id of the entry at the absolute path, 0 where the index holds none.
  int find(const std::string& absolute, int64_t* id);

  const std::vector<std::pair<std::string, int64_t>>& roots() const { return fRoots; }

 private:
  /// The path of a directory's entry, kept.
  int directoryPath(int64_t directory, const std::string** path);

  Connection& fDb;
  Statement fEntry;
  Statement fChild;
  std::vector<std::pair<std::string, int64_t>> fRoots;
  std::unordered_map<int64_t, std::string> fDirectories;
  std::vector<std::pair<int64_t, std::string>> fClimb;
};

}  // namespace sorv::index
