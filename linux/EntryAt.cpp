// The entries that restore writes to, reached through no symbolic link. openat2 opens the
// directories of a path in one call, refusing every symbolic link (RESOLVE_NO_SYMLINKS) and,
// below the working directory, every way out of it (RESOLVE_BENEATH), also one that a rename
// makes while the path is resolved. Kernels before 5.6 lack it: the directories are then opened
// one by one, each by its name in the one before it with O_NOFOLLOW, and a ".." goes back to the
// directory held open before, so that a directory moved elsewhere meanwhile never leads out of
// the working directory. The final name is left to the write, which never follows it.

#include "linux/EntryAt.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "codec/AttrNames.h"
#include "linux/KernelAttrs.h"
#include "linux/Syscalls.h"

namespace linuxos {
namespace {

constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// The kernel answers EAGAIN when a rename anywhere in the system may have moved a directory that
// a ".." went through below the working directory; the open is then tried again.
constexpr int kMaxResolveTries = 4;

// Calls the function with each component of the path but the empty ones, in order, until it
// gives false; false then.
template <typename Visit>
bool eachComponent(std::string_view path, Visit visit) {
  size_t at = 0;
  while (at < path.size()) {
    size_t end = std::min(path.find('/', at), path.size());
    if (end > at && !visit(path.substr(at, end - at))) {
      return false;
    }
    at = end + 1;
  }
  return true;
}

// Whether the path, read as text, climbs above the directory that it starts in.
bool climbsOut(std::string_view path) {
  size_t depth = 0;
  return !eachComponent(path, [&](std::string_view name) {
    if (name == "..") {
      if (depth == 0) {
        return false;
      }
      --depth;
    } else if (name != ".") {
      ++depth;
    }
    return true;
  });
}

// The directories that openByNames holds open, closed when it is done.
class OpenDirectories {
 public:
  ~OpenDirectories() {
    for (int fd : fOpen) {
      ::close(fd);
    }
  }
  /// The directory to open the next name in: the last one held, or the base.
  int top() const { return fOpen.empty() ? fBase : fOpen.back(); }
  bool empty() const { return fOpen.empty(); }
  void push(int fd) { fOpen.push_back(fd); }
  void pop() {
    ::close(fOpen.back());
    fOpen.pop_back();
  }
  /// Makes the base the directory of the descriptor, which it then holds.
  void rebase(int fd) {
    if (fBase != AT_FDCWD) {
      ::close(fBase);
    }
    fBase = fd;
  }
  /// Lets go of the last directory, for the caller to hold; the base when none is held.
  int release() {
    int fd = top();
    if (fOpen.empty()) {
      fBase = AT_FDCWD;
    } else {
      fOpen.pop_back();
    }
    return fd;
  }

 private:
  int fBase = AT_FDCWD;
  std::vector<int> fOpen;
};

// Opens a name in the directory as a directory, never through a symbolic link; the descriptor,
// or -1 with errno set (ELOOP for a link).
int openName(int directory, const std::string& name) {
  int fd = sys::calls().openat(directory, name.c_str(), kDirectoryFlags | O_NOFOLLOW);
  if (fd < 0 && errno == ENOTDIR) {
    // O_DIRECTORY refuses a symbolic link as it refuses a file: the link is told apart.
    struct statx info;
    if (sys::calls().statx(directory, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &info) == 0 &&
        S_ISLNK(info.stx_mode)) {
      errno = ELOOP;
    } else {
      errno = ENOTDIR;
    }
  }
  return fd;
}

// Opens the directory one name at a time; its descriptor, or -1 with errno set. A ".." goes back
// to the directory held open before the name it takes back; one that no name is before goes to
// the parent of the start, which is the root itself at the root.
int openByNames(const std::string& directory) {
  OpenDirectories open;
  if (directory[0] == '/') {
    int root = sys::calls().openat(AT_FDCWD, "/", kDirectoryFlags);
    if (root < 0) {
      return -1;
    }
    open.rebase(root);
  }
  std::string name;
  bool opened = eachComponent(directory, [&](std::string_view component) {
    if (component == ".") {
      return true;
    }
    if (component == ".." && !open.empty()) {
      open.pop();
      return true;
    }
    name.assign(component);
    int fd = openName(open.top(), name);
    if (fd >= 0 && component == "..") {
      open.rebase(fd);
    } else if (fd >= 0) {
      open.push(fd);
    }
    return fd >= 0;
  });
  if (!opened) {
    return -1;
  }
  int fd = open.release();
  return fd != AT_FDCWD ? fd : sys::calls().openat(AT_FDCWD, ".", kDirectoryFlags);
}

// Opens the directory through no symbolic link, and under beneath nowhere out of the working
// directory; its descriptor, or -1 with errno set.
int openDirectory(const std::string& directory, bool beneath) {
  unsigned long long resolve = RESOLVE_NO_SYMLINKS | (beneath ? RESOLVE_BENEATH : 0);
  for (int tries = 1;; ++tries) {
    int fd = sys::calls().openat2(AT_FDCWD, directory.c_str(), kDirectoryFlags, resolve);
    if (fd < 0 && errno == ENOSYS) {
      return openByNames(directory);
    }
    if (fd >= 0 || errno != EAGAIN || tries == kMaxResolveTries) {
      return fd;
    }
  }
}

}  // namespace

status_t EntryAt::open(const std::string& path, PathScope scope) {
  bool beneath = scope == PathScope::kBeneath;
  // Refused before any call, so that every kernel refuses the same paths.
  if (path.empty() || (beneath && (path[0] == '/' || climbsOut(path)))) {
    close();
    return path.empty() ? B_ENTRY_NOT_FOUND : platform::statusFromErrno(EXDEV);
  }
  try {
    size_t slash = path.rfind('/');
    std::string_view last =
        std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
    std::string_view directory;
    if (last.empty() || last == "." || last == "..") {
      // The path names a directory, which is written as "." in itself.
      fName = ".";
      directory = path;
    } else if (slash != std::string::npos) {
      fName.assign(last);
      // The directory of "/name" is the root.
      directory = std::string_view(path).substr(0, std::max<size_t>(slash, 1));
    } else {
      fName.assign(last);
    }
    // The directory held for the last path is the one this path names: it was opened through
    // no link, and a link put in place of it since leads nowhere that it would be written to.
    if (fDirectory != -1 && fDirectoryPath == directory && fScope == scope) {
      return B_OK;
    }
    close();
    fDirectoryPath.assign(directory);
    fScope = scope;
    if (directory.empty()) {
      fDirectory = AT_FDCWD;
      return B_OK;
    }
    int fd = openDirectory(fDirectoryPath, beneath);
    if (fd < 0) {
      status_t status = platform::statusFromErrno(errno);
      close();
      return status;
    }
    fDirectory = fd;
    fOwned = true;
    return B_OK;
  } catch (const std::bad_alloc&) {
    close();
    return B_NO_MEMORY;
  }
}

status_t EntryAt::writeKernelAttr(const char* kernelName, std::string_view bytes) const {
  if (fDirectory == -1) {
    return B_NO_INIT;
  }
  if (kernelName == nullptr || kernelName[0] == '\0' ||
      strlen(kernelName) > sorv::codec::kMaxNameLength) {
    return B_BAD_VALUE;
  }
  return kernel::writeValueAt(fDirectory, fName.c_str(), kernelName, bytes);
}

void EntryAt::close() {
  if (fOwned) {
    ::close(fDirectory);
  }
  fDirectory = -1;
  fOwned = false;
  fDirectoryPath.clear();
}

}  // namespace linuxos
