#include "platform/Entry.h"

#include "platform/Storage.h"

status_t BEntry::SetTo(const char* path, bool traverse) {
  Unset();
  if (path == nullptr || traverse) {
    fStatus = B_BAD_VALUE;
    return fStatus;
  }
  fPath = path;
  platform::EntryInfo info = platform::storage().statEntry(fPath);
  fStatus = info.status;
  fExists = info.status == B_OK || info.exists;
  fDevice = info.device;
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
  fDevice = -1;
}

status_t BEntry::GetRef(entry_ref* ref) const {
  if (ref == nullptr) {
    return B_BAD_VALUE;
  }
  if (fStatus != B_OK) {
    return fStatus;
  }
  ref->device = fDevice;
  ref->path = fPath;
  return B_OK;
}
