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

/// A directory entry, set from a path without following a final symbolic link unless asked.
class SORV_EXPORT BEntry {
 public:
  BEntry() = default;

  /// Sets the entry to the path; with traverse, to the file that the symbolic links at the end
  /// of the path lead to, which Path() then names. Gives B_OK; B_BAD_VALUE for a null path;
  /// B_ENTRY_NOT_FOUND when nothing is at the path (or at a link's end); B_NO_MEMORY; B_NO_STORAGE
  /// while no storage is installed; or the status of the errno that kept the entry from being
  /// found, such as B_PERMISSION_DENIED.
  status_t SetTo(const char* path, bool traverse = false);
  /// The same for the reference's path; a null reference gives B_BAD_VALUE.
  status_t SetTo(const entry_ref* ref, bool traverse = false);
  void Unset();

  /// What the latest SetTo gave; B_NO_INIT before the first and after Unset.
  status_t InitCheck() const { return fInfo.status; }
  /// Whether something may be at the entry; true for a usable entry.
  bool Exists() const { return fInfo.exists; }
  /// Gives B_OK and the reference, B_BAD_VALUE for a null one, InitCheck's error for an entry
  /// that is not usable, or B_NO_MEMORY.
  status_t GetRef(entry_ref* ref) const;
  const std::string& Path() const { return fPath; }
  /// The inode that was at the entry when it was set.
  const platform::NodeIdentity& Identity() const { return fInfo.identity; }
  /// What the storage, or the read of a directory, told of the entry when it was set: its
  /// status, volume and identity, and what a look at the file found of its size, times and owner.
  const platform::EntryInfo& Info() const { return fInfo; }

 private:
  friend class AttrFile;
  /// Sets the entry to the path with what was found there without asking the storage, as a
  /// directory's read tells it; B_OK or B_NO_MEMORY.
  status_t SetFound(const char* path, const platform::EntryInfo& found);

  /// Takes what was found, with exists set for a usable entry.
  void take(const platform::EntryInfo& info);

  std::string fPath;
  platform::EntryInfo fInfo;
};
