#pragma once

// A directory of the walk as a group of the ordered queue (and the paths of the command line, as
// one directory above them all), with the budget of directories that the walk keeps open.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Task.h"
#include "platform/Directory.h"
#include "platform/Storage.h"

namespace sorv::walk {

class OpenDirectories;

/// What every entry of a directory shares, from the directory's own listing: the device and
/// mount that hold it, its volume and that volume's facts.
struct DirectoryFacts {
  platform::EntryInfo found;
  platform::VolumeInfo volume;
};

/// A directory being walked, with its sorted entries, or the paths of the command line.
struct WalkDirectory final : engine::Group {
  WalkDirectory(size_t count, OpenDirectories* open) : Group(count), budget(open) {}
  /// Closes its handle, which leaves room for another directory to stay open.
  ~WalkDirectory() override;

  /// The directory that holds it, which outlives it; null for the command line.
  const WalkDirectory* above() const { return static_cast<const WalkDirectory*>(parent()); }
  std::string_view name(size_t index) const {
    return paths != nullptr ? std::string_view((*paths)[index]) : entries.name(index);
  }

  /// Its path as the output shows it; empty for the command line.
  std::string path;
  /// Its name in the directory above: a path of the command line for the directories of the
  /// command line.
  std::string nameAbove;
  /// The device and inode number that its open found, which its directory's listing told.
  uint64_t device = 0;
  uint64_t inode = 0;
  /// Open while its entries are being listed, through which they are named and the directories
  /// below them opened; closed when the last of its entries was listed, or at once when the walk
  /// keeps as many directories open as the limit on open files leaves room for, in which case
  /// each run of its entries opens it again from the nearest directory above it that is open.
  /// The command line's is the working directory, open until the walk ends.
  platform::DirectoryHandle handle;
  /// The entries listed so far, by whichever thread: the one that lists the last closes it.
  std::atomic<size_t> listed{0};
  /// The volume that the walk below the starting path stays on (-x); -1 for the command line.
  int32_t startVolume = -1;
  DirectoryFacts facts;
  platform::DirectoryEntries entries;
  /// The paths of the command line, for the directory above them, and where they are shown as
  /// other paths (with -L, the paths given of the targets in paths) those; else null.
  const std::vector<std::string>* paths = nullptr;
  const std::vector<std::string>* shown = nullptr;
  OpenDirectories* budget;
};

/// How many directories the walk keeps open while their entries wait to be listed, as the limit
/// on open files leaves room for, and the way back into one that found no room.
class OpenDirectories {
 public:
  /// Reads the bound where the walk's options hold it when a directory is opened, so that a
  /// visitor made before the options were fitted to the limit on open files keeps to it.
  explicit OpenDirectories(const size_t* most) : fMost(most) {}

  /// Keeps the directory, just opened, open while there is room for it, else closes it.
  void keepOrClose(WalkDirectory* directory);
  /// Counts entries of the directory listed; once all of them are, nothing needs it open.
  void listed(WalkDirectory* directory, size_t entries);
  /// Closes the directory's handle, if it is one that counts.
  void close(WalkDirectory* directory);
  /// Opens a directory that was closed for want of room again, from the nearest directory above
  /// it that is open, name by name, each of them checked to be the directory that was listed.
  status_t reopen(const WalkDirectory& directory, platform::DirectoryHandle* handle);

 private:
  const size_t* fMost;
  // Guards which directories are open, and how many.
  std::mutex fLock;
  size_t fKept = 0;
};

}  // namespace sorv::walk
