#pragma once

#include <sys/stat.h>

#include <string>

#include "linux/Location.h"
#include "platform/Storage.h"

// How the binding finds an entry's inode and checks that a series of calls all met one file.
namespace platform {

/// What statx reported of an entry, or why it failed.
struct Stat {
  status_t status = B_OK;
  int error = 0;
  struct statx info {};
};

/// The statx fields that the identity check asks for.
constexpr unsigned int kIdentityMask = STATX_TYPE | STATX_INO | STATX_BTIME | STATX_CTIME;

/// The work of onOneInode is done at most this many times.
constexpr int kMaxAttempts = 8;

/// Of those, at most this many read the same file while it changes: the last of them gives
/// what it read.
constexpr int kChangedAttempts = 3;

/// statx of the entry at the location, never following a final symbolic link.
Stat statAt(const Location& entry, unsigned int mask);

/// statx of the entry at the whole path.
Stat statPath(const char* path, unsigned int mask);

/// The identity that statx reported.
NodeIdentity identityOf(const struct statx& info);

/// Whether the identity that a directory's read told of is the file that statx found now: the
/// same device, inode number and type, through the same mount where both report one, so that a
/// mount point below the directory is never taken for the directory's own entry.
bool confirms(const NodeIdentity& now, const NodeIdentity& told);

/// Runs the work, whose calls go through the location of the path, then checks that the entry
/// there is still the file that the whole path led to before. When another file, or none, is
/// there now, what the work read may mix two files: it is done again on the file at the path,
/// at most kMaxAttempts times in all, and then gives B_BUSY (B_ENTRY_GONE when nothing is left
/// at the path). When the same file changed meanwhile, the work is done again for a view of one
/// moment, but after kChangedAttempts such tries what the last one read is the result: each
/// name and value it read was true at some moment of the work. As the check goes through the
/// location too, it also tells whether a directory kept open is still the one that the path
/// leads to: when it is not, it is opened anew.
///
/// An identity whose change time is unknown, as a directory's read tells it, is not looked at
/// before the work: the look after confirms it, and the work's result stands unless the work saw
/// the file change (an attribute listed and then gone), which it tells by setting
/// changedMeanwhile; the work is then done again as for a file that changed. When the look after
/// does not confirm it, the result is B_ENTRY_NOT_CONFIRMED, and the caller sets the entry up
/// anew. Nor is a file that is no directory looked at after a work that was one call and found
/// nothing (seenEmpty): one call shows one moment, and an empty listing of whatever file was at
/// the path then is true of the entry, so nothing is left to confirm.
template <typename Work>
status_t onOneInode(const std::string& path, NodeIdentity* identity, Work work,
                    const bool* changedMeanwhile = nullptr, const bool* seenEmpty = nullptr) {
  int changed = 0;
  for (int attempt = 1;; ++attempt) {
    if (!identity->known) {
      Stat before = statPath(path.c_str(), kIdentityMask);
      if (before.status != B_OK) {
        // An entry that is no longer there is gone, not missing, so that it never reads as
        // the end of a node's names.
        return before.status == B_ENTRY_NOT_FOUND ? B_ENTRY_GONE : before.status;
      }
      *identity = identityOf(before.info);
    }
    bool told = identity->changeUnknown;
    status_t status = work();
    if (told && status == B_OK && seenEmpty != nullptr && *seenEmpty &&
        (identity->type & S_IFMT) != S_IFDIR) {
      return status;
    }
    // The mount id costs nothing more in the same call.
    Stat after = statAt(locate(path, false), kIdentityMask | (told ? STATX_MNT_ID : 0));
    if (told) {
      if (after.status != B_OK || !confirms(identityOf(after.info), *identity)) {
        return B_ENTRY_NOT_CONFIRMED;
      }
      *identity = identityOf(after.info);
      if (changedMeanwhile == nullptr || !*changedMeanwhile || attempt == kMaxAttempts) {
        return status;
      }
      ++changed;
      continue;
    }
    if (after.status == B_OK) {
      NodeIdentity now = identityOf(after.info);
      if (now.sameState(*identity)) {
        return status;
      }
      if (now.sameFile(*identity)) {
        // The state after this try is the one before the next.
        *identity = now;
        if (++changed == kChangedAttempts || attempt == kMaxAttempts) {
          return status;
        }
        continue;
      }
    }
    identity->known = false;
    locate(path, true);
    if (attempt == kMaxAttempts) {
      return statPath(path.c_str(), STATX_TYPE).status == B_ENTRY_NOT_FOUND ? B_ENTRY_GONE : B_BUSY;
    }
  }
}

}  // namespace platform
