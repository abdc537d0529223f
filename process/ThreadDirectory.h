#pragma once

#include <string>

namespace sorv::process {

/// A working directory of the calling thread's own, so that a walk can name each entry by its
/// short name in its directory: every system call on a long path walks the whole path again.
/// Only the thread that made it may use it.
class ThreadDirectory {
 public:
  /// Unshares the thread's working directory from the process's, starting where the process is.
  ThreadDirectory();
  /// Goes back to the starting directory.
  ~ThreadDirectory();
  ThreadDirectory(const ThreadDirectory&) = delete;
  ThreadDirectory& operator=(const ThreadDirectory&) = delete;

  /// Makes the directory at the path (taken from the starting directory; empty for the starting
  /// directory itself) the thread's working directory, without following a final symbolic link.
  /// False when that cannot be done, the thread being back in the starting directory then, so that
  /// paths taken from the starting directory still hold.
  bool enter(const std::string& path);

 private:
  int fStart = -1;
  bool fUsable = false;
  bool fInStart = true;
  std::string fCurrent;
};

}  // namespace sorv::process
