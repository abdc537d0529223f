#pragma once

#include <string>

// Where the xattr calls find an entry. A path of many directories costs the kernel a walk through
// all of them at every call, so the entry's directory is kept open and the calls name the entry
// in it alone; the directory stays open while the next paths lie in it too. Where no directory
// handle serves (a bare name, a path that ends in "/", "." or "..", a directory that cannot be
// opened, a kernel without the xattr calls on a directory handle), the calls take the whole path.
//
// A directory kept open may no longer be the one its path leads to; the callers tell by checking
// that the entry they reach through it is the one that the whole path leads to.
namespace linuxos {

struct Location {
  /// The open directory, or AT_FDCWD when name is the whole path.
  int directory;
  /// The entry's name in the directory, or the whole path.
  const char* name;
  /// The whole path.
  const char* path;
  /// Set where the calls on one attribute and statAt follow a final symbolic link, for a caller
  /// that asks to follow it; only with the whole path (AT_FDCWD).
  bool follow = false;
};

/// The location of the entry at the path, valid until the next call on this thread; with
/// reopen set, a directory kept open for the path is let go and opened anew.
Location locate(const std::string& path, bool reopen);

/// Whether the kernel has the xattr calls on a directory handle.
bool hasAtCalls();

/// Tells that the kernel lacks the xattr calls on a directory handle (or, for a test, has them
/// again); while it lacks them every location takes the whole path.
void setAtCalls(bool available);

}  // namespace linuxos
