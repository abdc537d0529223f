/*
 * Asks the installed storage for a volume's facts and keeps them with the status; whenever the
 * status is an error, the facts are at their defaults.
 */
#include "platform/Volume.h"

#include <algorithm>
#include <cstring>
#include <new>

status_t BVolume::SetTo(int32_t device) {
  Unset();
  try {
    fStatus = platform::storage().probeVolume(device, &fInfo);
  } catch (const std::bad_alloc&) {
    fStatus = B_NO_MEMORY;
  }
  if (fStatus != B_OK) {
    fInfo = platform::VolumeInfo();
  }
  return fStatus;
}

void BVolume::Unset() {
  fStatus = B_NO_INIT;
  fInfo = platform::VolumeInfo();
}

status_t BVolume::GetName(char* name) const {
  if (name == nullptr) {
    return B_BAD_VALUE;
  }
  if (fStatus != B_OK) {
    name[0] = '\0';
    return fStatus;
  }
  // A name of 300 bytes is cut to 255, which leaves the buffer's last byte for the NUL.
  size_t length = std::min(fInfo.name.size(), B_FILE_NAME_LENGTH - 1);
  memcpy(name, fInfo.name.data(), length);
  name[length] = '\0';
  return B_OK;
}
