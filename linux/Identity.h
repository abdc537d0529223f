#pragma once

#include <sys/stat.h>

#include <string>

#include "linux/KernelAttrs.h"
#include "linux/Location.h"
#include "platform/Storage.h"

// How the binding finds an entry's inode and checks that a series of calls all met that inode.
namespace platform {

/// What statx reported of an entry, or why it failed.
struct Stat {
  status_t status = B_OK;
  int error = 0;
  struct statx info {};
};

/// The statx fields that the identity check asks for.
constexpr unsigned int kIdentityMask = STATX_TYPE | STATX_INO | STATX_CTIME;

/// statx of the entry at the location, never following a final symbolic link.
Stat statAt(const Location& entry, unsigned int mask);

/// statx of the entry at the whole path.
Stat statPath(const char* path, unsigned int mask);

/// The identity that statx reported.
NodeIdentity identityOf(const struct statx& info);

/// Runs the work, whose calls go through the location of the path, then checks that the entry
/// there is the inode that the whole path led to before and is unchanged; runs it again while
/// it is not, at most kMaxAttempts times, and then gives B_BUSY. As the check goes through the
/// location too, it also tells whether a directory kept open is still the one that the path
/// leads to: when it is not, it is opened anew.
template <typename Work>
status_t onOneInode(const std::string& path, NodeIdentity* identity, Work work) {
  for (int attempt = 0; attempt < kernel::kMaxAttempts; ++attempt) {
    if (!identity->known) {
      Stat before = statPath(path.c_str(), kIdentityMask);
      if (before.status != B_OK) {
        // An entry that is no longer there is gone, not missing, so that it never reads as
        // the end of a node's names.
        return before.status == B_ENTRY_NOT_FOUND ? B_ENTRY_GONE : before.status;
      }
      *identity = identityOf(before.info);
    }
    status_t status = work();
    Stat after = statAt(locate(path, false), kIdentityMask);
    if (after.status == B_OK && identityOf(after.info) == *identity) {
      return status;
    }
    identity->known = false;
    locate(path, true);
  }
  return B_BUSY;
}

}  // namespace platform
