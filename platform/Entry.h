#pragma once

#include <string>

#include "platform/Errors.h"
#include "platform/Export.h"
#include "platform/Storage.h"

/// Names an entry: the volume that holds it and the path that finds it again.
struct SORV_EXPORT entry_ref {
  int32_t device = -1;
  std::string path;
};

/// A directory entry, set from a path without following a final symbolic link.
class SORV_EXPORT BEntry {
 public:
  BEntry() = default;

  /// Following a final symbolic link is not offered: traverse true gives B_BAD_VALUE.
  status_t SetTo(const char* path, bool traverse = false);
  status_t SetTo(const entry_ref* ref, bool traverse = false);
  void Unset();

  status_t InitCheck() const { return fStatus; }
  /// Whether something may be at the entry; true for a usable entry.
  bool Exists() const { return fExists; }
  status_t GetRef(entry_ref* ref) const;
  const std::string& Path() const { return fPath; }
  /// The inode that was at the entry when it was set.
  const platform::NodeIdentity& Identity() const { return fIdentity; }

 private:
  std::string fPath;
  status_t fStatus = B_NO_INIT;
  bool fExists = false;
  int32_t fVolume = -1;
  platform::NodeIdentity fIdentity;
};
