#pragma once

#include <cstdint>
#include <string>

#include "linux/Location.h"
#include "platform/Errors.h"

// What statx tells of an entry for a cache of entries, in plain numbers, and the readings of its
// mode that a cache needs, so that the cache needs no header of the system's.
namespace linuxos {

/// Times are nanoseconds since 1970.
struct EntryStatus {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint32_t mode = 0;
  uint32_t uid = 0;
  uint32_t gid = 0;
  uint64_t size = 0;
  int64_t modified = 0;
  int64_t changed = 0;
  /// Where the file system keeps a birth time.
  bool hasBirth = false;
  int64_t born = 0;
};

/// statx of the entry at the location, never following a final symbolic link.
status_t entryStatus(const Location& at, EntryStatus* status);

/// The location of an entry by its whole path, which must outlive it.
Location wholePath(const std::string& path);

bool isDirectoryMode(uint32_t mode);

/// The file type bits of a mode (S_IFMT).
uint32_t fileTypeOf(uint32_t mode);

/// The letter of find's -type for the mode: f, d, l, p, s, c or b, '?' for none of them.
char typeLetter(uint32_t mode);

}  // namespace linuxos
