/*
 * Gives a thread its own working directory through the storage, and keeps a handle of the starting
 * one for the way back.
 */
#include "process/ThreadDirectory.h"

#include "platform/Storage.h"

namespace sorv::process {

ThreadDirectory::ThreadDirectory() {
  platform::Storage& storage = platform::storage();
  fUsable = storage.workingDirectory(&fStart) == B_OK && storage.unshareWorkingDirectory();
}

ThreadDirectory::~ThreadDirectory() {
  // fInStart is still true when no enter succeeded, and then there is nothing to undo.
  if (fUsable && !fInStart) {
    platform::storage().enterDirectory(fStart);
  }
}

bool ThreadDirectory::enter(const platform::DirectoryHandle& directory) {
  if (!fUsable || !directory.isOpen() || !platform::storage().enterDirectory(directory)) {
    return false;
  }
  fInStart = false;
  return true;
}

}  // namespace sorv::process
