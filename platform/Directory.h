#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Errors.h"
#include "platform/Export.h"

namespace platform {

/// The entries of one directory without "." and "..", in the byte order of their names, with
/// what the directory's read tells of each: its inode number and its type. The names lie side by
/// side in one buffer, each ended by a NUL byte, so that a directory of many entries takes little
/// memory.
class SORV_EXPORT DirectoryEntries {
 public:
  size_t size() const { return fEntries.size(); }
  bool empty() const { return fEntries.empty(); }
  std::string_view name(size_t index) const {
    return std::string_view(fNames.data() + fEntries[index].offset, fEntries[index].length);
  }
  uint64_t inode(size_t index) const { return fEntries[index].inode; }
  /// The file type bits of the entry's mode (those of S_IFMT), or 0 where the file system tells
  /// none.
  uint32_t fileType(size_t index) const { return fEntries[index].type; }
  void clear();

  /// Makes room for this many more bytes of names; may throw std::bad_alloc.
  void reserveNames(size_t bytes) { fNames.reserve(fNames.size() + bytes); }
  /// Adds an entry as a read told of it, a name other than "." and ".."; may throw
  /// std::bad_alloc, also for names of more than 4 GiB in all.
  void add(std::string_view name, uint64_t inode, uint32_t type);
  /// Puts the entries added in the byte order of their names.
  void sort();

 private:
  struct Entry {
    /// The first eight bytes of the name, the first one highest, so that most names compare
    /// as one number.
    uint64_t prefix;
    uint64_t inode;
    uint32_t offset;
    uint16_t length;
    /// The file type bits, which S_IFMT keeps within 16.
    uint16_t type;
  };

  std::string fNames;
  std::vector<Entry> fEntries;
};

/// Whether the file type bits of a mode are those of a directory (S_IFDIR, whose bits all POSIX
/// systems share).
inline bool isDirectoryType(uint32_t type) {
  return (type & 0170000) == 0040000;
}

/// The letter that find's -type writes for the file type bits of a mode: f, d, l, p, s, c or b,
/// or '?' for none of them (the bits of S_IFREG and the others, which all POSIX systems share).
inline char fileTypeLetter(uint32_t type) {
  switch (type & 0170000) {
    case 0100000:
      return 'f';
    case 0040000:
      return 'd';
    case 0120000:
      return 'l';
    case 0010000:
      return 'p';
    case 0140000:
      return 's';
    case 0020000:
      return 'c';
    case 0060000:
      return 'b';
    default:
      return '?';
  }
}

/// An open directory of the storage, closed through it when the handle goes or is closed; a
/// handle that holds none gives -1. A walk names every entry and every directory below through
/// the handle of the directory that holds it, so that no path is resolved again from the top and
/// a directory swapped for a symbolic link meanwhile is never gone through.
class SORV_EXPORT DirectoryHandle {
 public:
  DirectoryHandle() = default;
  /// Takes over the storage's handle of an open directory.
  explicit DirectoryHandle(int handle) : fHandle(handle) {}
  ~DirectoryHandle() { close(); }
  DirectoryHandle(DirectoryHandle&& other) noexcept : fHandle(other.fHandle) { other.fHandle = -1; }
  DirectoryHandle& operator=(DirectoryHandle&& other) noexcept;
  DirectoryHandle(const DirectoryHandle&) = delete;
  DirectoryHandle& operator=(const DirectoryHandle&) = delete;

  bool isOpen() const { return fHandle >= 0; }
  int get() const { return fHandle; }
  void close();

 private:
  int fHandle = -1;
};

/// The buffer into which a directory is read, which a thread that reads many keeps for all.
struct SORV_EXPORT DirectoryBuffer {
  std::vector<char> bytes;
};

}  // namespace platform
