// Directories are opened by their name in the directory above them, with O_NOFOLLOW, so a symbolic
// link put in place of a directory is never read through, and with O_NONBLOCK, so a FIFO put there
// never blocks the open. They are read with getdents64 into a buffer of the thread's own: the C
// library's directory stream would add two calls and a buffer of its own to every directory.

#include "process/Directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <new>

#include "platform/PerThread.h"

namespace sorv::process {
namespace {

constexpr size_t kReadSize = 32 << 10;

struct ReadBuffer {
  char bytes[kReadSize];
};

bool isDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

uint32_t DirectoryEntries::fileType(size_t index) const {
  unsigned char type = fEntries[index].type;
  return type == DT_UNKNOWN ? 0 : uint32_t(DTTOIF(type));
}

bool isDirectoryType(uint32_t type) {
  return S_ISDIR(type);
}

void DirectoryEntries::clear() {
  fNames.clear();
  fEntries.clear();
}

// Fills the entries of a DirectoryEntries, which keeps them private.
class DirectoryReader {
 public:
  static status_t read(int fd, DirectoryEntries* entries) {
    ReadBuffer* buffer = platform::PerThread<ReadBuffer>::get();
    if (buffer == nullptr) {
      return B_NO_MEMORY;
    }
    try {
      for (;;) {
        ssize_t count = getdents64(fd, buffer->bytes, sizeof buffer->bytes);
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
        entries->fNames.reserve(entries->fNames.size() + size_t(count));
        for (ssize_t at = 0; at < count;) {
          const dirent64* entry = reinterpret_cast<const dirent64*>(buffer->bytes + at);
          at += entry->d_reclen;
          if (!isDotOrDotDot(entry->d_name)) {
            add(entries, entry);
          }
        }
      }
      // Unsigned bytes, as std::string compares, which is the order of find over sorted
      // directories.
      const std::string& names = entries->fNames;
      std::sort(entries->fEntries.begin(), entries->fEntries.end(),
                [&names](const DirectoryEntries::Entry& a, const DirectoryEntries::Entry& b) {
                  if (a.prefix != b.prefix) {
                    return a.prefix < b.prefix;
                  }
                  // Names no longer than the prefix are all of it, padded with NUL bytes.
                  if (a.length <= 8 || b.length <= 8) {
                    return a.length < b.length;
                  }
                  return std::string_view(names.data() + a.offset + 8, a.length - 8) <
                         std::string_view(names.data() + b.offset + 8, b.length - 8);
                });
    } catch (const std::bad_alloc&) {
      return B_NO_MEMORY;
    }
    return B_OK;
  }

 private:
  static void add(DirectoryEntries* entries, const dirent64* entry) {
    size_t length = strlen(entry->d_name);
    if (entries->fNames.size() + length + 1 > UINT32_MAX) {
      throw std::bad_alloc();
    }
    uint64_t prefix = 0;
    for (size_t i = 0; i < 8; ++i) {
      prefix = prefix << 8 | (i < length ? static_cast<unsigned char>(entry->d_name[i]) : 0u);
    }
    entries->fEntries.push_back(
        {prefix, entry->d_ino, uint32_t(entries->fNames.size()), uint16_t(length), entry->d_type});
    entries->fNames.append(entry->d_name, length + 1);
  }
};

DirectoryHandle& DirectoryHandle::operator=(DirectoryHandle&& other) noexcept {
  if (this != &other) {
    close();
    fFd = other.fFd;
    other.fFd = -1;
  }
  return *this;
}

status_t DirectoryHandle::workingDirectory(DirectoryHandle* handle) {
  handle->close();
  handle->fFd = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  return handle->fFd >= 0 ? B_OK : platform::statusFromErrno(errno);
}

status_t DirectoryHandle::duplicate(DirectoryHandle* copy) const {
  copy->close();
  copy->fFd = fcntl(fFd, F_DUPFD_CLOEXEC, 0);
  return copy->fFd >= 0 ? B_OK : platform::statusFromErrno(errno);
}

void DirectoryHandle::close() {
  if (fFd >= 0) {
    ::close(fFd);
    fFd = -1;
  }
}

status_t openDirectory(const DirectoryHandle& at, const std::string& name, DirectoryHandle* handle,
                       uint64_t* device, uint64_t* inode) {
  handle->close();
  int fd =
      openat(at.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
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
  handle->fFd = fd;
  *device = info.st_dev;
  *inode = info.st_ino;
  return B_OK;
}

status_t readDirectory(const DirectoryHandle& directory, DirectoryEntries* entries) {
  entries->clear();
  status_t status = DirectoryReader::read(directory.get(), entries);
  if (status != B_OK) {
    entries->clear();
  }
  return status;
}

}  // namespace sorv::process
