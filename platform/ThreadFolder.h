#pragma once

#include <string>

namespace platform {

/// A working folder of the calling thread's own, so that a walk can name each entry by its
/// short name in its folder: every system call on a long path walks the whole path again.
/// Only the thread that made it may use it.
class ThreadFolder {
 public:
  /// Unshares the thread's working folder from the process's, starting where the process is.
  ThreadFolder();
  /// Goes back to the starting folder.
  ~ThreadFolder();
  ThreadFolder(const ThreadFolder&) = delete;
  ThreadFolder& operator=(const ThreadFolder&) = delete;

  /// Makes the folder at the path (taken from the starting folder; empty for the starting folder
  /// itself) the thread's working folder, without following a final symbolic link. False when
  /// that cannot be done, the thread being back in the starting folder then, so that paths
  /// taken from the starting folder still hold.
  bool enter(const std::string& path);

 private:
  int fStart = -1;
  bool fUsable = false;
  bool fInStart = true;
  std::string fCurrent;
};

}  // namespace platform
