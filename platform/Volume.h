#pragma once

#include "platform/Errors.h"
#include "platform/Export.h"
#include "platform/Storage.h"

/// A mounted volume, found from the id that an entry_ref carries: on Linux, a mount.
class SORV_EXPORT BVolume {
 public:
  BVolume() = default;

  status_t SetTo(int32_t device);
  void Unset();
  status_t InitCheck() const { return fStatus; }

  bool KnowsAttr() const { return fInfo.knowsAttr; }
  bool IsReadOnly() const { return fInfo.isReadOnly; }
  bool KnowsQuery() const { return fInfo.knowsQuery; }
  bool KnowsMime() const { return fInfo.knowsMime; }

  /// Writes the name, cut to 255 bytes and NUL-terminated, into a buffer of
  /// B_FILE_NAME_LENGTH bytes.
  status_t GetName(char* name) const;

 private:
  status_t fStatus = B_NO_INIT;
  platform::VolumeInfo fInfo;
};
