#pragma once

#include "platform/Errors.h"
#include "platform/Export.h"
#include "platform/Storage.h"

/// A mounted volume, found from the id that an entry_ref carries: on Linux, a mount.
class SORV_EXPORT BVolume {
 public:
  BVolume() = default;

  /// Finds the volume of the id. Gives B_OK; B_ENTRY_NOT_FOUND for an id that no entry of this
  /// thread was set on; B_NO_MEMORY; B_NO_STORAGE while no storage is installed; or the status of
  /// the errno that kept the volume's flags from being read.
  status_t SetTo(int32_t device);
  void Unset();
  /// What the latest SetTo gave; B_NO_INIT before the first and after Unset.
  status_t InitCheck() const { return fStatus; }

  bool KnowsAttr() const { return fInfo.knowsAttr; }
  bool IsReadOnly() const { return fInfo.isReadOnly; }
  bool KnowsQuery() const { return fInfo.knowsQuery; }
  bool KnowsMime() const { return fInfo.knowsMime; }

  /// Writes the name, cut to 255 bytes and NUL-terminated, into a buffer of
  /// B_FILE_NAME_LENGTH bytes. Gives B_OK, B_BAD_VALUE for a null buffer, or InitCheck's error
  /// with an empty name.
  status_t GetName(char* name) const;

 private:
  status_t fStatus = B_NO_INIT;
  platform::VolumeInfo fInfo;
};
