#include "platform/Entry.h"

#include <new>

status_t BEntry::SetTo(const char* path, bool traverse) {
  Unset();
  if (path == nullptr) {
    fStatus = B_BAD_VALUE;
    return fStatus;
  }
  try {
    fPath = path;
    if (traverse) {
      std::string target;
      if (status_t followed = platform::storage().followLink(fPath, &target); followed != B_OK) {
        fStatus = followed;
        fExists = followed != B_ENTRY_NOT_FOUND;
        return fStatus;
      }
      fPath = std::move(target);
    }
    platform::EntryInfo info = platform::storage().statEntry(fPath);
    fStatus = info.status;
    fExists = info.status == B_OK || info.exists;
    fVolume = info.volume;
    fIdentity = info.identity;
  } catch (const std::bad_alloc&) {
    fStatus = B_NO_MEMORY;
    fExists = true;
  }
  return fStatus;
}

status_t BEntry::SetFound(const char* path, const platform::EntryInfo& found) {
  Unset();
  try {
    fPath = path;
  } catch (const std::bad_alloc&) {
    fStatus = B_NO_MEMORY;
    fExists = true;
    return fStatus;
  }
  fStatus = found.status;
  fExists = found.status == B_OK || found.exists;
  fVolume = found.volume;
  fIdentity = found.identity;
  return fStatus;
}

status_t BEntry::SetTo(const entry_ref* ref, bool traverse) {
  if (ref == nullptr) {
    Unset();
    fStatus = B_BAD_VALUE;
    return fStatus;
  }
  return SetTo(ref->path.c_str(), traverse);
}

void BEntry::Unset() {
  fPath.clear();
  fStatus = B_NO_INIT;
  fExists = false;
  fVolume = -1;
  fIdentity = platform::NodeIdentity();
}

status_t BEntry::GetRef(entry_ref* ref) const {
  if (ref == nullptr) {
    return B_BAD_VALUE;
  }
  if (fStatus != B_OK) {
    return fStatus;
  }
  try {
    ref->path = fPath;
  } catch (const std::bad_alloc&) {
    return B_NO_MEMORY;
  }
  ref->device = fVolume;
  return B_OK;
}
