#include "linux/KernelAttrs.h"

#include <fcntl.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <string>

#include "linux/Syscalls.h"
#include "platform/PerThread.h"

namespace linuxos::kernel {
namespace {

// The kernel hands out no more than this, for a value and for a name list alike.
constexpr size_t kMaxSize = 65536;
constexpr size_t kFirstListSize = 4096;

// The calls on a location: on its directory handle where it has one, else on the whole path. A
// kernel without the calls on a directory handle makes every later call take the whole path.
ssize_t listOn(const Location& entry, char* names, size_t size) {
  if (entry.directory != AT_FDCWD) {
    ssize_t count =
        sys::calls().listxattrat(entry.directory, entry.name, AT_SYMLINK_NOFOLLOW, names, size);
    if (count >= 0 || errno != ENOSYS) {
      return count;
    }
    setAtCalls(false);
  }
  return sys::calls().llistxattr(entry.path, names, size);
}

ssize_t getOn(const Location& entry, const char* name, void* value, size_t size) {
  if (entry.directory != AT_FDCWD) {
    ssize_t count = sys::calls().getxattrat(entry.directory, entry.name, AT_SYMLINK_NOFOLLOW, name,
                                            value, size);
    if (count >= 0 || errno != ENOSYS) {
      return count;
    }
    setAtCalls(false);
  }
  if (entry.follow) {
    return sys::calls().getxattr(entry.path, name, value, size);
  }
  return sys::calls().lgetxattr(entry.path, name, value, size);
}

// The buffer that each thread reads lists and values into.
struct ReadBuffer {
  std::unique_ptr<char[]> bytes;
};

// Reads a list or a value whole: the call fills a buffer of the size it is given, or fails
// with ERANGE when the buffer is too small, and tells the size needed when given none. A first
// try too small asks for that size and reads again; a list or value that grew once more between
// the answer and the read is read at once into the whole buffer, as large as the kernel's
// largest list and value, where it can no longer fail for want of room. Another process that
// keeps adding names thus never makes the read give up. The reads go to a buffer of the
// thread's own, which is never cleared, so that only the bytes read are copied and nothing is
// filled in vain.
template <typename Call>
status_t readWhole(Call call, size_t first, std::string_view* result, int* error) {
  *error = 0;
  ReadBuffer* state = platform::PerThread<ReadBuffer>::get();
  if (state != nullptr && state->bytes == nullptr) {
    state->bytes.reset(new (std::nothrow) char[kMaxSize]);
  }
  if (state == nullptr || state->bytes == nullptr) {
    *result = std::string_view();
    *error = ENOMEM;
    return B_NO_MEMORY;
  }
  std::unique_ptr<char[]>& buffer = state->bytes;
  size_t capacity = std::min(first, kMaxSize);
  for (bool asked = false;; asked = true) {
    ssize_t count = call(buffer.get(), capacity);
    if (count >= 0) {
      *result = std::string_view(buffer.get(), size_t(count));
      return B_OK;
    }
    if (errno != ERANGE) {
      break;
    }
    if (capacity == kMaxSize) {
      // The kernel says E2BIG itself; a file system that says ERANGE to the largest buffer
      // means the same.
      errno = E2BIG;
      break;
    }
    if (asked) {
      capacity = kMaxSize;
      continue;
    }
    ssize_t size = call(nullptr, 0);
    if (size < 0) {
      break;
    }
    capacity = std::min(std::max(size_t(size), capacity + 1), kMaxSize);
  }
  *result = std::string_view();
  *error = errno;
  return platform::statusFromErrno(*error);
}

}  // namespace

status_t listNames(const Location& entry, std::string* list) {
  std::string_view read;
  int error;
  status_t status = readWhole([&](char* names, size_t size) { return listOn(entry, names, size); },
                              kFirstListSize, &read, &error);
  list->assign(read);
  return status;
}

status_t readValue(const Location& entry, const char* name, size_t first, std::string_view* value,
                   int* error) {
  return readWhole([&](char* bytes, size_t size) { return getOn(entry, name, bytes, size); }, first,
                   value, error);
}

status_t readValue(const Location& entry, const char* name, size_t first, std::string_view* value) {
  int error;
  return readValue(entry, name, first, value, &error);
}

status_t readValue(const Location& entry, const char* name, size_t first, std::string* value) {
  std::string_view read;
  status_t status = readValue(entry, name, first, &read);
  value->assign(read);
  return status;
}

status_t valueSize(const Location& entry, const char* name, int64_t* size, int* error) {
  ssize_t count = getOn(entry, name, nullptr, 0);
  if (count < 0) {
    *error = errno;
    return platform::statusFromErrno(*error);
  }
  *error = 0;
  *size = int64_t(count);
  return B_OK;
}

status_t valueSize(const Location& entry, const char* name, int64_t* size) {
  int error;
  return valueSize(entry, name, size, &error);
}

status_t exists(const Location& entry, const char* name) {
  int64_t size;
  return valueSize(entry, name, &size);
}

status_t writeValue(const char* path, const char* name, std::string_view value, bool create) {
  // Not every file system honours XATTR_CREATE (the kernel ignores it for access lists, and a
  // FUSE or network file system may too), so the name is looked up first as well.
  if (create) {
    status_t found = exists(Location{AT_FDCWD, path, path}, name);
    if (found == B_OK) {
      return B_NAME_IN_USE;
    }
    if (found != B_ENTRY_NOT_FOUND) {
      return found;
    }
  }
  if (sys::calls().lsetxattr(path, name, value.data(), value.size(), create ? XATTR_CREATE : 0) !=
      0) {
    return platform::statusFromErrno(errno);
  }
  return B_OK;
}

status_t writeValueAt(int directory, const char* name, const char* kernelName,
                      std::string_view value) {
  if (directory != AT_FDCWD && hasAtCalls()) {
    if (sys::calls().setxattrat(directory, name, AT_SYMLINK_NOFOLLOW, kernelName, value.data(),
                                value.size(), 0) == 0) {
      return B_OK;
    }
    if (errno != ENOSYS) {
      return platform::statusFromErrno(errno);
    }
    setAtCalls(false);
  }
  std::string path;
  if (directory != AT_FDCWD) {
    // The directory's own entry in /proc leads to it whatever path leads there now.
    try {
      path = "/proc/self/fd/" + std::to_string(directory) + "/" + name;
    } catch (const std::bad_alloc&) {
      return B_NO_MEMORY;
    }
    name = path.c_str();
  }
  if (sys::calls().lsetxattr(name, kernelName, value.data(), value.size(), 0) != 0) {
    return platform::statusFromErrno(errno);
  }
  return B_OK;
}

status_t removeValue(const char* path, const char* name) {
  return sys::calls().lremovexattr(path, name) == 0 ? B_OK : platform::statusFromErrno(errno);
}

int setValue(const Location& entry, const char* name, std::string_view value, int flags) {
  int done = entry.follow
                 ? sys::calls().setxattr(entry.path, name, value.data(), value.size(), flags)
                 : sys::calls().lsetxattr(entry.path, name, value.data(), value.size(), flags);
  return done == 0 ? 0 : errno;
}

int removeValue(const Location& entry, const char* name) {
  int done = entry.follow ? sys::calls().removexattr(entry.path, name)
                          : sys::calls().lremovexattr(entry.path, name);
  return done == 0 ? 0 : errno;
}

}  // namespace linuxos::kernel
