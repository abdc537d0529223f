#include "process/ThreadDirectory.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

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

bool ThreadDirectory::enter(const DirectoryHandle& directory) {
  if (!fUsable || !directory.isOpen() || fchdir(directory.get()) != 0) {
    return false;
  }
  fInStart = false;
  return true;
}

}  // namespace sorv::process
