#include "process/ThreadDirectory.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <new>

namespace sorv::process {

ThreadDirectory::ThreadDirectory() {
  fStart = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  fUsable = fStart >= 0 && unshare(CLONE_FS) == 0;
}

ThreadDirectory::~ThreadDirectory() {
  if (fUsable && !fInStart) {
    fchdir(fStart);
  }
  if (fStart >= 0) {
    close(fStart);
  }
}

bool ThreadDirectory::enter(const std::string& path) {
  if (!fUsable) {
    return false;
  }
  if (path.empty()) {
    if (!fInStart && fchdir(fStart) != 0) {
      fUsable = false;
      return false;
    }
    fInStart = true;
    return true;
  }
  if (!fInStart && path == fCurrent) {
    return true;
  }
  int directory = openat(fStart, path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  bool entered = directory >= 0 && fchdir(directory) == 0;
  if (directory >= 0) {
    close(directory);
  }
  if (!entered) {
    enter(std::string());
    return false;
  }
  try {
    fCurrent = path;
  } catch (const std::bad_alloc&) {
    enter(std::string());
    return false;
  }
  fInStart = false;
  return true;
}

}  // namespace sorv::process
