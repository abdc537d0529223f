/*
 * Bounds the directory handles a walk holds open, one lock guarding both handles and count.
 * keepOrClose counts a handle in; close counts it out, after the last entry or at destruction.
 * reopen reaches a closed directory from its nearest open ancestor.
 */
#include "walk/WalkDirectory.h"

#include <cerrno>
#include <new>

namespace sorv::walk {

WalkDirectory::~WalkDirectory() {
  budget->close(this);
}

void OpenDirectories::keepOrClose(WalkDirectory* directory) {
  std::lock_guard<std::mutex> lock(fLock);
  if (fKept < *fMost) {
    ++fKept;
  } else {
    directory->handle.close();
  }
}

void OpenDirectories::listed(WalkDirectory* directory, size_t entries) {
  // fetch_add returns the earlier total: for 5 entries, runs of 3 and 2 give 3, then 5, so one
  // thread closes.
  if (directory->paths != nullptr ||
      directory->listed.fetch_add(entries, std::memory_order_acq_rel) + entries !=
          directory->count()) {
    return;
  }
  close(directory);
}

void OpenDirectories::close(WalkDirectory* directory) {
  // The command line's own directory is not counted.
  if (directory->paths != nullptr) {
    return;
  }
  std::lock_guard<std::mutex> lock(fLock);
  // The destructor comes here again after listed; this test keeps fKept from dropping twice.
  if (directory->handle.isOpen()) {
    directory->handle.close();
    --fKept;
  }
}

status_t OpenDirectories::reopen(const WalkDirectory& directory,
                                 platform::DirectoryHandle* handle) {
  std::vector<const WalkDirectory*> below;
  platform::DirectoryHandle current;
  status_t status;
  try {
    // Held through the duplication, so no other thread closes the handle in between.
    std::lock_guard<std::mutex> lock(fLock);
    const WalkDirectory* open = &directory;
    // The command line's own directory is open until the walk ends.
    for (; !open->handle.isOpen(); open = open->above()) {
      below.push_back(open);
    }
    status = platform::storage().duplicateDirectory(open->handle, &current);
  } catch (const std::bad_alloc&) {
    return B_NO_MEMORY;
  }
  // below is deepest first: for b/c, both closed, it holds c, b, so b opens first.
  for (auto level = below.rbegin(); status == B_OK && level != below.rend(); ++level) {
    platform::DirectoryHandle next;
    uint64_t device = 0;
    uint64_t inode = 0;
    status =
        platform::storage().openDirectory(current, (*level)->nameAbove, &next, &device, &inode);
    if (status == platform::statusFromErrno(ENOTDIR) ||
        (status == B_OK && (device != (*level)->device || inode != (*level)->inode))) {
      status = B_ENTRY_NOT_CONFIRMED;
    }
    current = std::move(next);
  }
  if (status == B_OK) {
    *handle = std::move(current);
  }
  return status;
}

}  // namespace sorv::walk
