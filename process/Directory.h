#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Errors.h"

namespace sorv::process {

/// The entries of one directory without "." and "..", in the byte order of their names, with
/// what the directory's read tells of each: its inode number and its type. The names lie side by
/// side in one buffer, each ended by a NUL byte, so that a directory of many entries takes little
/// memory.
class DirectoryEntries {
 public:
  size_t size() const { return fEntries.size(); }
  bool empty() const { return fEntries.empty(); }
  std::string_view name(size_t index) const {
    return std::string_view(fNames.data() + fEntries[index].offset, fEntries[index].length);
  }
  uint64_t inode(size_t index) const { return fEntries[index].inode; }
  /// The file type bits of the entry's mode (those of S_IFMT), or 0 where the file system tells
  /// none.
  uint32_t fileType(size_t index) const;
  void clear();

 private:
  friend class DirectoryReader;

  struct Entry {
    /// The first eight bytes of the name, the first one highest, so that most names compare
    /// as one number.
    uint64_t prefix;
    uint64_t inode;
    uint32_t offset;
    uint16_t length;
    unsigned char type;
  };

  std::string fNames;
  std::vector<Entry> fEntries;
};

/// Whether the file type bits of a mode are those of a directory.
bool isDirectoryType(uint32_t type);

/// What readDirectory found at the path.
enum class DirectoryKind {
  /// The entries were read.
  kDirectory,
  /// Something other than a directory is there, a symbolic link included: nothing to read.
  kNotDirectory,
};

/// Reads the entries of the directory at the path; a final symbolic link is never followed.
/// Gives B_OK with the kind, or the error that kept the entries from being read, with none of
/// them.
status_t readDirectory(const std::string& path, DirectoryEntries* entries, DirectoryKind* kind);

}  // namespace sorv::process
