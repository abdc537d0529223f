#pragma once

#include <string>
#include <vector>

#include "platform/Errors.h"

namespace platform {

/// One entry of a folder: its name and whether it is a folder itself, a symbolic link to one
/// being no folder.
struct FolderEntry {
  std::string name;
  bool isFolder = false;
};

/// What readFolder found at the path.
enum class FolderKind {
  /// The entries were read.
  kFolder,
  /// Something other than a folder is there, a symbolic link included: nothing to read.
  kNotFolder,
};

/// Reads the entries of the folder at the path, without "." and "..", in the byte order of their
/// names; a final symbolic link is never followed. Gives B_OK with the kind, or the error that
/// kept the entries from being read, with none of them.
status_t readFolder(const std::string& path, std::vector<FolderEntry>* entries, FolderKind* kind);

}  // namespace platform
