#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Errors.h"

// One entry of a tree as a scan read it, and as the index keeps it.
namespace sorv::index {

/// What statx told of an entry. Times are nanoseconds since 1970.
struct EntryFacts {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint32_t mode = 0;
  uint32_t uid = 0;
  uint32_t gid = 0;
  uint64_t size = 0;
  int64_t modified = 0;
  int64_t changed = 0;
  bool hasBirth = false;
  int64_t born = 0;

  bool isDirectory() const;
  /// Whether another file has the entry's name now: another device, inode number, type or
  /// birth time.
  bool sameFile(const EntryFacts& other) const;
};

/// One extended attribute: its kernel name and its value as the file stores it (a typed
/// attribute's type code first). A value of more than kLargestKept bytes keeps only the bytes up
/// to its type code, and its whole size in storedSize.
struct EntryValue {
  std::string kernel;
  std::string stored;
  size_t storedSize = 0;
};

struct ReadEntry {
  EntryFacts facts;
  std::vector<EntryValue> values;
  /// B_OK when every attribute was read; else why not, the entry kept with the values read.
  status_t attributes = B_OK;
};

}  // namespace sorv::index
