#pragma once

#include <string>
#include <string_view>

#include "platform/Errors.h"

// The entries that restore writes to, reached through no symbolic link.
namespace linuxos {

/// Where the path of an EntryAt may lead.
enum class PathScope {
  /// Below the working directory: a path that is absolute or whose ".." would climb above it is
  /// refused.
  kBeneath,
  /// Anywhere.
  kAnywhere,
};

/// An entry as the directory that holds it, held open, and its one name in that directory ("."
/// for a directory named by a path that ends in "/", "." or ".."), as restore reaches the paths
/// of a dump. The directory is closed when the entry goes, or is set up for a path in another
/// directory: the files of one directory, which a dump lists one after another, share one open.
class EntryAt {
 public:
  EntryAt() = default;
  ~EntryAt() { close(); }
  EntryAt(const EntryAt&) = delete;
  EntryAt& operator=(const EntryAt&) = delete;

  /// Sets up the entry at the path: each directory of the path is opened without following a
  /// symbolic link, unless it is the one held for the same directory of the last path; the
  /// final name is not looked at. Gives B_OK; the errno forms of EXDEV for a
  /// path that leaves the working directory under kBeneath, ELOOP for a symbolic link among the
  /// directories, ENOTDIR, ENAMETOOLONG; B_ENTRY_NOT_FOUND for a directory that is not there;
  /// B_NO_MEMORY, or another error of the directories' open.
  status_t open(const std::string& path, PathScope scope);

  /// Writes the stored bytes of an extended attribute under its kernel name, replacing one of
  /// that name, on the entry itself: a symbolic link there is written, not followed. Gives
  /// B_OK, B_BAD_VALUE for a name that writeKernelAttr refuses, B_ENTRY_NOT_FOUND when no entry
  /// has the name, or the error of the write.
  status_t writeKernelAttr(const char* kernelName, std::string_view bytes) const;

  void close();

 private:
  // The open directory, or the value for the working directory, which is not closed.
  int fDirectory = -1;
  bool fOwned = false;
  // The directory as the last path gave it, and where it could lead.
  std::string fDirectoryPath;
  PathScope fScope = PathScope::kBeneath;
  std::string fName;
};

}  // namespace linuxos
