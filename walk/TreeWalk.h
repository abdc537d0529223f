#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sorv::walk {

class TreeVisitor;

/// How a walk goes through the trees.
struct TreeOptions {
  /// Descend into directories (`-R`).
  bool recursive = false;
  /// Stay on the volume of each starting path (`-x`).
  bool oneFileSystem = false;
  /// The number of threads that list entries side by side, besides the one that prints them and
  /// lists what none of them has taken; 1 lists them all on the printing thread, one after
  /// another.
  unsigned int threads = 1;
  /// How many directories the walk may keep open while their entries wait to be listed; one that
  /// finds no room is opened again for each run of its entries.
  size_t keptDirectories = SIZE_MAX;
  /// Joins an entry's name to its directory's path with a '/' also after one that ends it, as
  /// getfattr does (whose bytes a dump keeps), where find and list write one '/' alone.
  bool slashAlways = false;
};

/// Lowers the threads to what the limit on open files leaves room for, each keeping a few files
/// open besides the walk's directories, and keeps open in the room that is left the directories
/// whose entries wait to be listed, so that a low limit makes the walk open them again rather
/// than fail them.
void fitOpenFiles(TreeOptions* options);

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

/// Lists the paths in their order with the visitor and, when its options say recursive, every
/// entry below each directory among them, depth first: a directory before its entries, the
/// entries in the byte order of their names, a subdirectory's entries right after its own line.
/// Symbolic links are never followed. Whatever the number of threads, the visitor's sink gets
/// the same output and messages in the same order as from one thread; at most a window of
/// entries and of output is listed ahead of the entry being printed. The caller's thread prints.
/// Gives false when anything failed, each failure told to the sink.
bool walkTree(PathBatches& batches, TreeVisitor& visitor);

}  // namespace sorv::walk
