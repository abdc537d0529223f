/*
 * Creates directories and files that only their owner may use, and answers questions about files,
 * the user, the working directory and the clock. The functions share no state. Those that can
 * report a failure return a status made from errno, or B_NO_MEMORY where a string cannot grow.
 */
#include "linux/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <new>

#include "linux/Syscalls.h"

namespace linuxos {

status_t makePrivateDirectories(const std::string& path) {
  if (path.empty()) {
    return B_BAD_VALUE;
  }
  std::string made;
  try {
    // Room for the longest prefix is taken here, so the assignments in the loop, outside the try,
    // need no allocation.
    made.reserve(path.size());
  } catch (const std::bad_alloc&) {
    return B_NO_MEMORY;
  }
  // Each directory from the top down; one that exists is left as its owner set it.
  for (size_t at = 0; at <= path.size(); ++at) {
    // A prefix ends at each slash but a leading one, and at the path's end: "/a/b" gives "/a",
    // then "/a/b".
    if (at < path.size() && (path[at] != '/' || at == 0)) {
      continue;
    }
    made.assign(path, 0, at);
    // Skips the repeats that doubled or final slashes give, such as "a/" in "a//b".
    if (made.empty() || made.back() == '/') {
      continue;
    }
    if (mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
      return platform::statusFromErrno(errno);
    }
  }
  struct stat info;
  // EEXIST also comes for a plain file, so the end result is checked; a symbolic link to a
  // directory passes.
  if (stat(path.c_str(), &info) != 0) {
    return platform::statusFromErrno(errno);
  }
  return S_ISDIR(info.st_mode) ? B_OK : platform::statusFromErrno(ENOTDIR);
}

status_t makePrivateFile(const std::string& path, bool* created) {
  *created = false;
  // O_EXCL makes one call both test and create, so of several racing callers just one gets created
  // set.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    return errno == EEXIST ? B_OK : platform::statusFromErrno(errno);
  }
  // The mode is the one asked for whatever the umask says, which can only take bits away.
  close(fd);
  *created = true;
  return B_OK;
}

status_t removeFile(const std::string& path) {
  return unlink(path.c_str()) == 0 ? B_OK : platform::statusFromErrno(errno);
}

status_t fileOwner(const std::string& path, FileOwner* owner) {
  struct statx info;
  if (sys::calls().statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW,
                         STATX_TYPE | STATX_UID | STATX_SIZE, &info) != 0) {
    return platform::statusFromErrno(errno);
  }
  owner->uid = info.stx_uid;
  owner->size = info.stx_size;
  owner->regular = S_ISREG(info.stx_mode);
  return B_OK;
}

uint32_t effectiveUser() {
  return geteuid();
}

status_t mayRead(const std::string& path) {
  return faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0
             ? B_OK
             : platform::statusFromErrno(errno);
}

status_t workingDirectory(std::string* path) {
  try {
    path->resize(4096);
    // ERANGE means the buffer is too small: 4096 bytes become 8192, and so on.
    while (getcwd(path->data(), path->size()) == nullptr) {
      if (errno != ERANGE) {
        return platform::statusFromErrno(errno);
      }
      path->resize(path->size() * 2);
    }
    path->resize(path->find('\0'));
  } catch (const std::bad_alloc&) {
    return B_NO_MEMORY;
  }
  return B_OK;
}

int64_t realTimeNanoseconds() {
  struct timespec now {};
  sys::calls().clock_gettime(CLOCK_REALTIME, &now);
  return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace linuxos
