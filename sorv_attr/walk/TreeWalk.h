#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sorv_attr/walk/FileListing.h"

namespace sorv::attrtool {

/// What `list` was asked to do.
struct WalkOptions {
  ListFormat format;
  /// Descend into directories (`-R`).
  bool recursive = false;
  /// Stay on the volume of each starting path (`-x`).
  bool oneFileSystem = false;
  /// The number of threads that list entries side by side, besides the one that prints them and
  /// lists what none of them has taken; 1 lists them all on the printing thread, one after
  /// another.
  unsigned int threads = 1;
  /// Shows the count of entries and attributes on standard error as the walk goes.
  bool progress = false;
  /// The paths as the command line gave them, shown in place of the paths walked (their links
  /// followed, for -L); null to show the paths walked.
  const std::vector<std::string>* shownPaths = nullptr;
  /// How many directories the walk may keep open while their entries wait to be listed; one that
  /// finds no room is opened again for each run of its entries.
  size_t keptDirectories = SIZE_MAX;
};

/// Lists the paths in their order and, when recursive, every entry below each directory among
/// them, depth first: a directory before its entries, the entries in the byte order of their
/// names, a subdirectory's entries right after its own line. Symbolic links are never followed.
/// Whatever the number of threads, standard output and standard error get the same bytes in
/// the same order as from one thread; at most a window of entries and of output is listed ahead
/// of the entry being printed. Gives false when anything failed, each failure reported on
/// standard error.
bool walkPaths(const std::vector<std::string>& paths, const WalkOptions& options);

}  // namespace sorv::attrtool
