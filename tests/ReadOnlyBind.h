#pragma once

// A read-only bind mount of a directory, for the tests of what a read-only volume refuses.

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

/// Bind-mounts the source directory read-only at the target, which it makes, and undoes the
/// mount when it goes; mounted() tells whether this machine let it.
class ReadOnlyBind {
 public:
  ReadOnlyBind(const std::string& source, const std::string& target) : fTarget(target) {
    mkdir(target.c_str(), 0755);
    if (mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      fError = errno;
      umount2(target.c_str(), MNT_DETACH);
      return;
    }
    fMounted = true;
  }
  ~ReadOnlyBind() {
    if (fMounted) {
      umount2(fTarget.c_str(), MNT_DETACH);
    }
  }
  ReadOnlyBind(const ReadOnlyBind&) = delete;
  ReadOnlyBind& operator=(const ReadOnlyBind&) = delete;

  bool mounted() const { return fMounted; }
  /// Why the mount could not be made.
  const char* error() const { return strerror(fError); }

 private:
  std::string fTarget;
  bool fMounted = false;
  int fError = 0;
};
