#pragma once

// The tree that a walk goes through: each directory being walked (and the paths of the command
// line, as one directory above them all) with its sorted entries, handed out to the threads in
// batches, runs of its entries that one thread lists into buffers of the batch's own.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/Storage.h"
#include "process/Directory.h"

namespace sorv::attrtool {

struct WalkDirectory;

/// An entry of a batch whose printing is more than its lines: one with messages for standard
/// error, or a directory whose own entries are printed right after it.
struct Mark {
  /// The batch's output before this entry, and up to and with it.
  size_t outBegin = 0;
  size_t outEnd = 0;
  /// The batch's messages up to and with this entry.
  size_t errorsEnd = 0;
  /// The batch's entries and attributes up to and with this entry, for the progress line.
  size_t entries = 0;
  size_t attributes = 0;
  /// The entry's index in its directory.
  size_t index = 0;
  /// A failure that the messages had no memory for.
  status_t untold = B_OK;
  /// The entry's dump left out the leading '/' of its path.
  bool strippedRoot = false;
  /// The directory to print right after this entry, or null.
  WalkDirectory* below = nullptr;
};

/// A run of a directory's entries that one thread lists.
struct Batch {
  WalkDirectory* directory = nullptr;
  size_t begin = 0;
  size_t end = 0;
  /// What the entries give for standard output and standard error, in their order.
  std::string out;
  std::string errors;
  std::vector<Mark> marks;
  size_t attributes = 0;
  bool failed = false;
  /// Guarded by the pool's lock: the batch is listed.
  bool done = false;
  /// Listed by the printing thread itself, so that its output was never counted as waiting.
  bool ownRun = false;
  /// The printing thread's place in the batch, while a directory below it is printed.
  size_t printedMarks = 0;
  size_t printedOut = 0;
  size_t printedErrors = 0;
  size_t printedEntries = 0;
  size_t printedAttributes = 0;

  size_t size() const { return end - begin; }
  /// Makes the batch ready for another run.
  void reset();
};

/// What every entry of a directory shares, from the directory's own listing: the device and
/// mount that hold it, its volume and that volume's facts.
struct DirectoryFacts {
  platform::EntryInfo found;
  platform::VolumeInfo volume;
};

/// A directory being walked, or the paths of the command line.
struct WalkDirectory {
  /// Its place in depth-first order: the index of each directory's entry from the top down.
  std::vector<uint32_t> place;
  /// Its path as the output shows it; empty for the command line.
  std::string path;
  /// The directory that holds it, and its name there: a path of the command line for the
  /// directories of the command line; none for the command line, which starts in the working
  /// directory. The directory above outlives the ones below it, which are printed first.
  WalkDirectory* parent = nullptr;
  std::string nameAbove;
  /// The device and inode number that its open found, which its directory's listing told.
  uint64_t device = 0;
  uint64_t inode = 0;
  /// Open while its entries are being listed, through which they are named and the directories
  /// below them opened; closed when the last of its batches was listed, or at once when the walk
  /// keeps as many directories open as the limit on open files leaves room for, in which case
  /// each batch opens it again from the nearest directory above it that is still open.
  process::DirectoryHandle handle;
  /// The entries listed so far, by whichever thread: the one that lists the last closes it.
  std::atomic<size_t> listed{0};
  /// The volume that the walk below the starting path stays on (-x); -1 for the command line.
  int32_t startVolume = -1;
  DirectoryFacts facts;
  process::DirectoryEntries entries;
  /// The paths of the command line, for the directory above them.
  const std::vector<std::string>* paths = nullptr;
  size_t count = 0;
  size_t batchSize = 1;

  // Guarded by the pool's lock:
  /// The entries handed out in batches so far.
  size_t cut = 0;
  /// The batches handed out and not yet printed, in their order.
  std::deque<Batch*> batches;
  /// Its index in the pool's heap of directories with entries to hand out, or -1.
  ptrdiff_t heapIndex = -1;

  // Only the printing thread's:
  size_t printed = 0;
  /// The batch being printed.
  Batch* printing = nullptr;

  std::string_view name(size_t index) const {
    return paths != nullptr ? std::string_view((*paths)[index]) : entries.name(index);
  }
};

/// Whether a's next batch comes before b's in depth-first order.
bool comesBefore(const WalkDirectory& a, const WalkDirectory& b);

}  // namespace sorv::attrtool
