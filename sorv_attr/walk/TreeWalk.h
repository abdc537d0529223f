#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sorv_attr/walk/FileListing.h"

namespace sorv::attrtool {

class TreeVisitor;

/// What `list` was asked to do.
struct WalkOptions {
  ListFormat format;
  /// What is done with each file, for a command of its own such as find; null for the lines of
  /// list or the dump of dump, as the format says.
  TreeVisitor* visitor = nullptr;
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
  /// How many directories the walk may keep open while their entries wait to be listed; one that
  /// finds no room is opened again for each run of its entries.
  size_t keptDirectories = SIZE_MAX;
};

/// The paths that a walk starts from, handed over a batch at a time, so that a list of any
/// length is never held whole.
class PathBatches {
 public:
  virtual ~PathBatches() = default;
  /// Replaces paths with the next batch, in their order, and shown with the path that each is
  /// shown as where that is another (with -L, the path given of the target in paths), else
  /// empties it; appends to errors the messages of paths that were left out since the last
  /// batch, which are printed before it. False when there are no more. May throw
  /// std::bad_alloc.
  virtual bool next(std::vector<std::string>* paths, std::vector<std::string>* shown,
                    std::string* errors) = 0;
};

/// Lists the paths in their order and, when recursive, every entry below each directory among
/// them, depth first: a directory before its entries, the entries in the byte order of their
/// names, a subdirectory's entries right after its own line. Symbolic links are never followed.
/// Whatever the number of threads, standard output and standard error get the same bytes in
/// the same order as from one thread; at most a window of entries and of output is listed ahead
/// of the entry being printed. Gives false when anything failed, each failure reported on
/// standard error.
bool walkPaths(PathBatches& batches, const WalkOptions& options);

}  // namespace sorv::attrtool
