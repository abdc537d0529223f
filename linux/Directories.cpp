// Directories are opened by their name in the directory above them, with O_NOFOLLOW, so a symbolic
// link put in place of a directory is never read through, and with O_NONBLOCK, so a FIFO put there
// never blocks the open. They are read with getdents64 into the caller's buffer: the C library's
// directory stream would add two calls and a buffer of its own to every directory.

#include "linux/Directories.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "linux/Syscalls.h"

namespace linuxos::directories {
namespace {

constexpr size_t kReadSize = 32 << 10;

bool isDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

status_t readEntries(int fd, platform::DirectoryBuffer* buffer,
                     platform::DirectoryEntries* entries) {
  try {
    if (buffer->bytes.size() < kReadSize) {
      buffer->bytes.resize(kReadSize);
    }
    for (;;) {
      ssize_t count = getdents64(fd, buffer->bytes.data(), buffer->bytes.size());
      if (count < 0 && errno == EINTR) {
        continue;
      }
      if (count < 0) {
        return platform::statusFromErrno(errno);
      }
      if (count == 0) {
        break;
      }
      // Room for the names of this read at once: each record holds its name and more.
      entries->reserveNames(size_t(count));
      for (ssize_t at = 0; at < count;) {
        const dirent64* entry = reinterpret_cast<const dirent64*>(buffer->bytes.data() + at);
        at += entry->d_reclen;
        if (!isDotOrDotDot(entry->d_name)) {
          uint32_t type = entry->d_type == DT_UNKNOWN ? 0 : uint32_t(DTTOIF(entry->d_type));
          entries->add(entry->d_name, entry->d_ino, type);
        }
      }
    }
    entries->sort();
  } catch (const std::bad_alloc&) {
    return B_NO_MEMORY;
  }
  return B_OK;
}

}  // namespace

status_t workingDirectory(platform::DirectoryHandle* handle) {
  handle->close();
  int fd = sys::calls().openat(AT_FDCWD, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return platform::statusFromErrno(errno);
  }
  *handle = platform::DirectoryHandle(fd);
  return B_OK;
}

status_t duplicateDirectory(const platform::DirectoryHandle& directory,
                            platform::DirectoryHandle* copy) {
  copy->close();
  int fd = fcntl(directory.get(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    return platform::statusFromErrno(errno);
  }
  *copy = platform::DirectoryHandle(fd);
  return B_OK;
}

status_t openDirectory(const platform::DirectoryHandle& at, const std::string& name,
                       platform::DirectoryHandle* opened, uint64_t* device, uint64_t* inode) {
  opened->close();
  int fd = sys::calls().openat(at.get(), name.c_str(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // ELOOP is what O_NOFOLLOW gives for a symbolic link.
    return platform::statusFromErrno(errno == ELOOP ? ENOTDIR : errno);
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    int error = errno;
    ::close(fd);
    return platform::statusFromErrno(error);
  }
  *opened = platform::DirectoryHandle(fd);
  *device = info.st_dev;
  *inode = info.st_ino;
  return B_OK;
}

status_t readDirectory(const platform::DirectoryHandle& directory,
                       platform::DirectoryBuffer* buffer, platform::DirectoryEntries* entries) {
  entries->clear();
  status_t status = readEntries(directory.get(), buffer, entries);
  if (status != B_OK) {
    entries->clear();
  }
  return status;
}

void closeDirectory(int handle) {
  ::close(handle);
}

bool unshareWorkingDirectory() {
  return unshare(CLONE_FS) == 0;
}

bool enterDirectory(const platform::DirectoryHandle& directory) {
  return directory.isOpen() && fchdir(directory.get()) == 0;
}

}  // namespace linuxos::directories
