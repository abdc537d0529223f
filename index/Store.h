#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "index/Sqlite.h"

// One index file: opened to read or to write, or made anew for a build, each refused with a
// message that says why when the file is no index of this program, one of a newer version or a
// damaged one.
namespace sorv::index {

/// The flags of a file's row.
enum FileFlags : int64_t {
  /// A time of the file lay within kRacyWindow of the scan that read it: the next update reads
  /// it again whatever its times say.
  kRacy = 1,
  /// Its attributes could not be read: the next update tries again.
  kUnread = 2,
};

/// A time within this many nanoseconds of a scan's start, or after it, is racy: the file may
/// change again within the same tick of a coarse clock without its times showing it.
constexpr int64_t kRacyWindow = 3'000'000'000;

/// What an index is of and how fresh it is.
struct IndexInfo {
  /// The name patterns and the trigram patterns it was built with, as given.
  std::string names;
  std::string trigrams;
  bool oneFileSystem = false;
  /// Whether the last build or update ran to its end.
  bool complete = false;
  /// When the scan of the last complete build or update began, in nanoseconds since 1970; 0
  /// for none.
  int64_t scanned = 0;
  /// The absolute paths of the trees.
  std::vector<std::string> roots;
  /// Those of them that were gone at the last update, of which the index holds nothing.
  std::vector<std::string> goneRoots;
};

/// The counts of an index, for `index stats`.
struct IndexFigures {
  int64_t files = 0;
  int64_t names = 0;
  int64_t values = 0;
  /// The bytes of the database, its write-ahead log included.
  int64_t bytes = 0;
};

class Store {
 public:
  /// Opens an existing index to read, or to write; false with the reason in error. A file that
  /// cannot be written is read where it lies. May throw std::bad_alloc.
  bool open(const std::string& path, bool write, std::string* error);

  /// Opens an index from the bytes of a database image in memory, to read: a fuzz target's
  /// input. May throw std::bad_alloc.
  bool openImage(std::string_view bytes, std::string* error);

  /// Makes an empty index at the path for a build: a new file readable by its owner alone, or
  /// one that replaces an index of this program; anything else at the path is refused unless
  /// force is set. May throw std::bad_alloc.
  bool create(const std::string& path, bool force, std::string* error);

  Connection& db() { return fDb; }
  const std::string& path() const { return fPath; }
  /// The user that owns the file.
  uint32_t owner() const { return fOwner; }

  bool readInfo(IndexInfo* info, std::string* error);
  bool readFigures(IndexFigures* figures, std::string* error);
  /// Sets a value of the meta table; SQLITE_OK or why not.
  int setMeta(const char* key, const std::string& value);
  int setMeta(const char* key, int64_t value);

  /// The message for a failure of SQLite with this code on the index.
  std::string failure(int code) const;

 private:
  /// Checks that the open database is an index of this version.
  bool check(std::string* error);
  /// Checks that the open database holds tables and indexes alone.
  bool holdsOwnSchema(std::string* error);
  /// Reads every page of the open database; false with the reason for a damaged one.
  bool intact(std::string* error);
  /// Sets the pragmas of a connection that writes.
  int prepareWriter();

  Connection fDb;
  std::string fPath;
  uint32_t fOwner = 0;
};

}  // namespace sorv::index
