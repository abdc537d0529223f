#include "platform/Location.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <new>

#include "platform/PerThread.h"

namespace platform {
namespace {

std::atomic<bool> gAtCalls{true};

// One open folder per thread: each thread walks paths of its own.
class OpenFolder {
 public:
  ~OpenFolder() { close(); }

  /// The folder's descriptor, or -1 when it cannot be opened.
  int get(const std::string& folder, bool reopen) {
    if (fFd >= 0 && !reopen && fFolder == folder) {
      return fFd;
    }
    close();
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      return -1;
    }
    try {
      fFolder = folder;
    } catch (const std::bad_alloc&) {
      ::close(fd);
      return -1;
    }
    fFd = fd;
    return fFd;
  }

 private:
  void close() {
    if (fFd >= 0) {
      ::close(fFd);
      fFd = -1;
    }
  }

  std::string fFolder;
  int fFd = -1;
};

struct ThreadFolders {
  OpenFolder folder;
  std::string folderPath;
};

}  // namespace

bool hasAtCalls() {
  return gAtCalls.load(std::memory_order_relaxed);
}

void setAtCalls(bool available) {
  gAtCalls.store(available, std::memory_order_relaxed);
}

Location locate(const std::string& path, bool reopen) {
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
  ThreadFolders* folders = PerThread<ThreadFolders>::get();
  if (folders == nullptr) {
    return whole;
  }
  try {
    folders->folderPath.assign(path, 0, slash == 0 ? 1 : slash);
  } catch (const std::bad_alloc&) {
    return whole;
  }
  int fd = folders->folder.get(folders->folderPath, reopen);
  return fd >= 0 ? Location{fd, name, path.c_str()} : whole;
}

}  // namespace platform
