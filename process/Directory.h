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

/// An open directory, closed when the handle goes or is closed; a handle that holds none gives
/// -1. The walk names every entry and every directory below through the handle of the directory
/// that holds it, so that no path is resolved again from the top and a directory swapped for a
/// symbolic link meanwhile is never gone through.
class DirectoryHandle {
 public:
  DirectoryHandle() = default;
  ~DirectoryHandle() { close(); }
  DirectoryHandle(DirectoryHandle&& other) noexcept : fFd(other.fFd) { other.fFd = -1; }
  DirectoryHandle& operator=(DirectoryHandle&& other) noexcept;
  DirectoryHandle(const DirectoryHandle&) = delete;
  DirectoryHandle& operator=(const DirectoryHandle&) = delete;

  /// The handle of the process's working directory as it is now, which a later change of the
  /// working directory leaves as it was.
  static status_t workingDirectory(DirectoryHandle* handle);

  bool isOpen() const { return fFd >= 0; }
  int get() const { return fFd; }
  /// A second handle of the same open directory.
  status_t duplicate(DirectoryHandle* copy) const;
  void close();

 private:
  friend status_t openDirectory(const DirectoryHandle& at, const std::string& name,
                                DirectoryHandle* handle, uint64_t* device, uint64_t* inode);
  int fFd = -1;
};

/// Opens the directory of this name in the directory of the handle, never following a symbolic
/// link as its last component (a name of many components, as a path of the command line is, is
/// resolved as the user gave it), nor blocking on a FIFO put in its place. Gives its device and
/// inode number, so that the caller can tell it is the directory that it listed. The errno form of
/// ENOTDIR when something other than a directory is there, a symbolic link included.
status_t openDirectory(const DirectoryHandle& at, const std::string& name, DirectoryHandle* handle,
                       uint64_t* device, uint64_t* inode);

/// Reads the entries of the open directory. Gives B_OK, or the error that kept the entries from
/// being read, with none of them.
status_t readDirectory(const DirectoryHandle& directory, DirectoryEntries* entries);

}  // namespace sorv::process
