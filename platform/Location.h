#pragma once

#include <string>

// Where the system calls find an entry. A path of many folders costs the kernel a walk through
// all of them at every call, so the entry's folder is kept open and the calls name the entry
// in it alone; the folder stays open while the next paths lie in it too. Where no folder
// handle serves (a bare name, a path that ends in "/", "." or "..", a folder that cannot be
// opened, a kernel without the xattr calls on a folder handle), the calls take the whole path.
namespace platform {

struct Location {
  /// The open folder, or AT_FDCWD when name is the whole path.
  int folder;
  /// The entry's name in the folder, or the whole path.
  const char* name;
  /// The whole path.
  const char* path;
};

/// The location of the entry at the path, valid until the next call on this thread. With check
/// set, a folder kept open is looked up again by its path and opened anew when the path now
/// leads to another folder; without it a folder that the path named before is used as it is,
/// as an entry once set names its folder and not the path's text.
Location locate(const std::string& path, bool check);

/// Whether the kernel has the xattr calls on a folder handle.
bool hasAtCalls();

/// Tells that the kernel lacks the xattr calls on a folder handle (or, for a test, has them
/// again); while it lacks them every location takes the whole path.
void setAtCalls(bool available);

}  // namespace platform
