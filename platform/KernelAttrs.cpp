#include "platform/KernelAttrs.h"

#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>

#include "platform/Syscalls.h"

namespace platform::kernel {
namespace {

// A value or name list that keeps changing size under us is given up after this many reads.
constexpr int kMaxAttempts = 8;
// The kernel hands out no more than this, for a value and for a name list alike.
constexpr size_t kMaxSize = 65536;
constexpr size_t kFirstListSize = 4096;

}  // namespace

status_t listNames(const char* path, std::string* list) {
  size_t capacity = kFirstListSize;
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    list->resize(capacity);
    ssize_t count = sys::calls().llistxattr(path, list->data(), capacity);
    if (count >= 0) {
      list->resize(size_t(count));
      return B_OK;
    }
    if (errno != ERANGE) {
      return statusFromErrno(errno);
    }
    ssize_t size = sys::calls().llistxattr(path, nullptr, 0);
    if (size < 0) {
      return statusFromErrno(errno);
    }
    capacity = std::min(std::max(size_t(size), capacity + 1), kMaxSize);
  }
  list->clear();
  return B_BUSY;
}

status_t readValue(const char* path, const char* name, size_t first, std::string* value) {
  size_t capacity = std::min(first, kMaxSize);
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    value->resize(capacity);
    ssize_t count = sys::calls().lgetxattr(path, name, value->data(), capacity);
    if (count >= 0) {
      value->resize(size_t(count));
      return B_OK;
    }
    if (errno != ERANGE) {
      value->clear();
      return statusFromErrno(errno);
    }
    ssize_t size = sys::calls().lgetxattr(path, name, nullptr, 0);
    if (size < 0) {
      value->clear();
      return statusFromErrno(errno);
    }
    capacity = std::min(std::max(size_t(size), capacity + 1), kMaxSize);
  }
  value->clear();
  return B_BUSY;
}

status_t valueSize(const char* path, const char* name, int64_t* size) {
  ssize_t count = sys::calls().lgetxattr(path, name, nullptr, 0);
  if (count < 0) {
    return statusFromErrno(errno);
  }
  *size = int64_t(count);
  return B_OK;
}

status_t exists(const char* path, const char* name) {
  int64_t size;
  return valueSize(path, name, &size);
}

bool isAccessList(std::string_view name) {
  return name == "system.posix_acl_access" || name == "system.posix_acl_default";
}

status_t writeValue(const char* path, const char* name, std::string_view value, bool create) {
  // Not every file system honours XATTR_CREATE (the kernel ignores it for access lists, and a
  // FUSE or network file system may too), so the name is looked up first as well.
  if (create) {
    status_t found = exists(path, name);
    if (found == B_OK) {
      return B_NAME_IN_USE;
    }
    if (found != B_ENTRY_NOT_FOUND) {
      return found;
    }
  }
  if (sys::calls().lsetxattr(path, name, value.data(), value.size(), create ? XATTR_CREATE : 0) !=
      0) {
    return statusFromErrno(errno);
  }
  return B_OK;
}

status_t removeValue(const char* path, const char* name) {
  return sys::calls().lremovexattr(path, name) == 0 ? B_OK : statusFromErrno(errno);
}

}  // namespace platform::kernel
