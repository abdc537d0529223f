#pragma once

#include "platform/Directory.h"

namespace sorv::process {

/// A working directory of the calling thread's own, so that a walk can name each entry by its
/// short name in its directory: every system call on a long path walks the whole path again,
/// and through whatever symbolic links another process put in place of its directories since.
/// Only the thread that made it may use it.
class ThreadDirectory {
 public:
  /// Unshares the thread's working directory from the process's, starting where the process is.
  ThreadDirectory();
  /// Goes back to the starting directory.
  ~ThreadDirectory();
  ThreadDirectory(const ThreadDirectory&) = delete;
  ThreadDirectory& operator=(const ThreadDirectory&) = delete;

  /// Makes the open directory the thread's working directory. False when that cannot be done,
  /// as where the thread's working directory cannot be its own.
  bool enter(const platform::DirectoryHandle& directory);

 private:
  platform::DirectoryHandle fStart;
  bool fUsable = false;
  bool fInStart = true;
};

}  // namespace sorv::process
