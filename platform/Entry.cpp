/*
 * Sets an entry from a path, a reference or a directory's read, and keeps the outcome in the entry
 * itself. Each setter unsets first, so a failed call leaves nothing of the earlier entry; whatever
 * was found then passes through one step that settles whether the entry exists.
 */
#include "platform/Entry.h"

#include <new>

status_t BEntry::SetTo(const char* path, bool traverse) {
  Unset();
  if (path == nullptr) {
    fInfo.status = B_BAD_VALUE;
    return fInfo.status;
  }
  try {
    fPath = path;
    if (traverse) {
      std::string target;
      if (status_t followed = platform::storage().followLink(fPath, &target); followed != B_OK) {
        fInfo.status = followed;
        // Only B_ENTRY_NOT_FOUND shows that nothing is there; after B_PERMISSION_DENIED, say,
        // something still may be.
        fInfo.exists = followed != B_ENTRY_NOT_FOUND;
        return fInfo.status;
      }
      fPath = std::move(target);
    }
    take(platform::storage().statEntry(fPath));
  } catch (const std::bad_alloc&) {
    fInfo.status = B_NO_MEMORY;
    // Running out of memory tells nothing about the path, so something may be there.
    fInfo.exists = true;
  }
  return fInfo.status;
}

status_t BEntry::SetFound(const char* path, const platform::EntryInfo& found) {
  Unset();
  try {
    fPath = path;
  } catch (const std::bad_alloc&) {
    fInfo.status = B_NO_MEMORY;
    fInfo.exists = true;
    return fInfo.status;
  }
  take(found);
  return fInfo.status;
}

void BEntry::take(const platform::EntryInfo& info) {
  fInfo = info;
  // A usable entry counts as existing even if the finder left the flag unset; a failed one keeps
  // its flag.
  fInfo.exists = info.status == B_OK || info.exists;
}

status_t BEntry::SetTo(const entry_ref* ref, bool traverse) {
  if (ref == nullptr) {
    Unset();
    fInfo.status = B_BAD_VALUE;
    return fInfo.status;
  }
  return SetTo(ref->path.c_str(), traverse);
}

void BEntry::Unset() {
  fPath.clear();
  fInfo = platform::EntryInfo();
}

status_t BEntry::GetRef(entry_ref* ref) const {
  if (ref == nullptr) {
    return B_BAD_VALUE;
  }
  if (fInfo.status != B_OK) {
    return fInfo.status;
  }
  try {
    ref->path = fPath;
  } catch (const std::bad_alloc&) {
    return B_NO_MEMORY;
  }
  // Set after the path, so that B_NO_MEMORY leaves the old device.
  ref->device = fInfo.volume;
  return B_OK;
}
