#pragma once

#include <string>

// Where the xattr calls find an entry. A path of many folders costs the kernel a walk through
// all of them at every call, so the entry's folder is kept open and the calls name the entry
// in it alone; the folder stays open while the next paths lie in it too. Where no folder
// handle serves (a bare name, a path that ends in "/", "." or "..", a folder that cannot be
// opened, a kernel without the xattr calls on a folder handle), the calls take the whole path.
//
// A folder kept open may no longer be the one its path leads to; the callers tell by checking
// that the entry they reach through it is the one that the whole path leads to.
namespace platform {

struct Location {
  /// The open folder, or AT_FDCWD when name is the whole path.
  int folder;
  /// The entry's name in the folder, or the whole path.
  const char* name;
  /// The whole path.
  const char* path;
};

/// The location of the entry at the path, valid until the next call on this thread; with
/// reopen set, a folder kept open for the path is let go and opened anew.
Location locate(const std::string& path, bool reopen);

/// Whether the kernel has the xattr calls on a folder handle.
bool hasAtCalls();

/// Tells that the kernel lacks the xattr calls on a folder handle (or, for a test, has them
/// again); while it lacks them every location takes the whole path.
void setAtCalls(bool available);

}  // namespace platform
