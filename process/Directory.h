#pragma once

#include <string>
#include <vector>

#include "platform/Errors.h"

namespace sorv::process {

/// One entry of a directory: its name and whether it is a directory itself, a symbolic link to one
/// being no directory.
struct DirectoryEntry {
  std::string name;
  bool isDirectory = false;
};

/// What readDirectory found at the path.
enum class DirectoryKind {
  /// The entries were read.
  kDirectory,
  /// Something other than a directory is there, a symbolic link included: nothing to read.
  kNotDirectory,
};

/// Reads the entries of the directory at the path, without "." and "..", in the byte order of their
/// names; a final symbolic link is never followed. Gives B_OK with the kind, or the error that
/// kept the entries from being read, with none of them.
status_t readDirectory(const std::string& path, std::vector<DirectoryEntry>* entries,
                       DirectoryKind* kind);

}  // namespace sorv::process
