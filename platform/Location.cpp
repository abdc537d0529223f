#include "platform/Location.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "platform/Syscalls.h"

namespace platform {
namespace {

std::atomic<bool> gAtCalls{true};

// One open folder per thread: each thread walks paths of its own.
class OpenFolder {
 public:
  ~OpenFolder() { close(); }

  /// The folder's descriptor, or -1 when it cannot be had.
  int get(const std::string& folder, bool check) {
    if (fFd >= 0 && fFolder == folder && (!check || unchanged())) {
      return fFd;
    }
    close();
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      return -1;
    }
    if (!identify(fd, "", AT_EMPTY_PATH, &fIdentity)) {
      ::close(fd);
      return -1;
    }
    fFolder = folder;
    fFd = fd;
    return fFd;
  }

 private:
  // A folder is told by its mount as well, since a folder mounted over itself keeps its inode.
  struct Identity {
    dev_t device = 0;
    uint64_t inode = 0;
    uint64_t mount = 0;
    bool operator==(const Identity& other) const {
      return device == other.device && inode == other.inode && mount == other.mount;
    }
  };

  static bool identify(int dirfd, const char* path, int flags, Identity* identity) {
    struct statx info;
    if (sys::calls().statx(dirfd, path, flags, STATX_INO | STATX_MNT_ID, &info) != 0) {
      return false;
    }
    *identity = {makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino,
                 (info.stx_mask & STATX_MNT_ID) != 0 ? info.stx_mnt_id : 0};
    return true;
  }

  // Whether the folder's path still leads to the folder that is open.
  bool unchanged() const {
    Identity now;
    return identify(AT_FDCWD, fFolder.c_str(), 0, &now) && now == fIdentity;
  }

  void close() {
    if (fFd >= 0) {
      ::close(fFd);
      fFd = -1;
    }
  }

  std::string fFolder;
  int fFd = -1;
  Identity fIdentity;
};

thread_local OpenFolder gFolder;
thread_local std::string gFolderPath;

}  // namespace

bool hasAtCalls() {
  return gAtCalls.load(std::memory_order_relaxed);
}

void setAtCalls(bool available) {
  gAtCalls.store(available, std::memory_order_relaxed);
}

Location locate(const std::string& path, bool check) {
  Location whole = {AT_FDCWD, path.c_str(), path.c_str()};
  size_t slash = path.rfind('/');
  // A bare name costs no walk; a final "/", "." or ".." must be resolved as the path says.
  if (!hasAtCalls() || slash == std::string::npos || slash + 1 == path.size()) {
    return whole;
  }
  const char* name = path.c_str() + slash + 1;
  if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) {
    return whole;
  }
  gFolderPath.assign(path, 0, slash == 0 ? 1 : slash);
  int fd = gFolder.get(gFolderPath, check);
  return fd >= 0 ? Location{fd, name, path.c_str()} : whole;
}

}  // namespace platform
