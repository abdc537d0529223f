#pragma once

#include <sys/stat.h>

#include <map>
#include <shared_mutex>
#include <string>

#include "linux/MountTable.h"
#include "platform/Storage.h"

// The volumes of a Linux machine: a volume is the mount that holds an entry. What a mount can do
// is learnt once and kept, so that threads may share it, until the mount table changes.
namespace linuxos {

class Volumes {
 public:
  /// The volume id of the entry that statx reported: its mount id, or on kernels without one
  /// the first mount of its device; -1 when there is none.
  int32_t volumeOf(const struct statx& info);

  /// Keeps the entry set last on the volume, which the volume is probed through next; false
  /// when no memory was left for it.
  bool noteEntry(int32_t volume, const std::string& path, mode_t mode);

  /// What the volume can do and its name; B_ENTRY_NOT_FOUND for a volume that no entry of this
  /// thread was set on.
  status_t probe(int32_t id, platform::VolumeInfo* info);

 private:
  struct Volume {
    bool knowsAttr = false;
    /// Set when the read-only flag comes from the mount table; else it is asked per entry.
    bool fromTable = false;
    bool readOnly = false;
    std::string name;
  };

  // The last entry set on each volume, which tells a volume outside the mount table where to
  // look.
  struct Hint {
    std::string path;
    mode_t mode = 0;
  };

  bool known(int32_t id, Volume* volume);
  /// Reads the mount table again when it changed, and then forgets the volumes probed before.
  /// The caller holds the lock for writing.
  void refreshTable();
  /// The hints of the calling thread: the entry that a thread set last is the one it probes
  /// next, and its path may be relative to a working directory of that thread's own. Null when
  /// no memory is left.
  static std::map<int32_t, Hint>* hints();
  Volume probeMount(int32_t id, const Hint& entry);
  static bool knowsAttr(const char* path, mode_t mode);
  static std::string topOfMount(int32_t id, const Hint& entry);

  // The volumes once learnt are read under a shared lock, so that threads listing side by side
  // do not wait for each other.
  std::shared_mutex fLock;
  MountTable fMounts;
  std::map<int32_t, Volume> fVolumes;
};

}  // namespace linuxos
