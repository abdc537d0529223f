#include "linux/Location.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <new>

#include "platform/PerThread.h"

namespace linuxos {
namespace {

std::atomic<bool> gAtCalls{true};

// One open directory per thread: each thread walks paths of its own.
class OpenDirectory {
 public:
  ~OpenDirectory() { close(); }

  /// The directory's descriptor, or -1 when it cannot be opened.
  int get(const std::string& directory, bool reopen) {
    if (fFd >= 0 && !reopen && fDirectory == directory) {
      return fFd;
    }
    close();
    int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      return -1;
    }
    try {
      fDirectory = directory;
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

  std::string fDirectory;
  int fFd = -1;
};

struct ThreadDirectories {
  OpenDirectory directory;
  std::string directoryPath;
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
  ThreadDirectories* directories = platform::PerThread<ThreadDirectories>::get();
  if (directories == nullptr) {
    return whole;
  }
  try {
    directories->directoryPath.assign(path, 0, slash == 0 ? 1 : slash);
  } catch (const std::bad_alloc&) {
    return whole;
  }
  int fd = directories->directory.get(directories->directoryPath, reopen);
  return fd >= 0 ? Location{fd, name, path.c_str()} : whole;
}

}  // namespace linuxos
