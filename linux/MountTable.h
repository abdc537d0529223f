#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The mounts of this process's mount namespace, as /proc/self/mountinfo lists them, kept as they
// are now: the table is read again whenever the kernel reports a change to it (a mount, an
// unmount or a remount) and whenever a mount is asked for that the table does not hold.
namespace linuxos {

struct Mount {
  int id = -1;
  dev_t device = 0;
  std::string mountPoint;
  bool readOnly = false;
};

class MountTable {
 public:
  MountTable() = default;
  ~MountTable();
  MountTable(const MountTable&) = delete;
  MountTable& operator=(const MountTable&) = delete;

  /// Brings the table up to date if the kernel reports a change; true when it was read again,
  /// which makes everything learnt from the earlier table stale.
  bool refresh();

  /// Whether the table is yet to be read or the kernel reports a change to it; changes nothing,
  /// so that threads may ask it side by side while another one reads the table. The kernel is
  /// asked at most once per kPollInterval.
  bool changed() const;

  static constexpr std::chrono::microseconds kPollInterval{1000};

  /// The mount with this id, reading the table again once if it lacks the id; null when this
  /// process's table does not hold it (a mount of another mount namespace).
  const Mount* find(int id);

  /// The first mount of a device, for kernels that give no mount ids; null when there is none.
  const Mount* findDevice(dev_t device);

 private:
  void read();

  std::atomic<int> fFd{-1};
  std::atomic<bool> fRead{false};
  /// A change that the kernel reported and the table does not show yet.
  mutable std::atomic<bool> fPending{false};
  /// When the kernel is next asked, on the steady clock, in nanoseconds.
  mutable std::atomic<int64_t> fNextPoll{0};
  std::vector<Mount> fMounts;
  /// Ids that the latest table, read again for them, did not hold.
  std::vector<int> fAbsent;
};

/// The file system's label, read from its mount point; empty when it has none.
std::string readLabel(const std::string& mountPoint);

}  // namespace linuxos
