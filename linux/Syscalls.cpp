#include "linux/Syscalls.h"

#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

// The C library may not know these calls yet. Calls added since Linux 5.1 have the same number
// on every architecture but alpha.
#if !defined(SYS_getxattrat) && !defined(__alpha__)
#define SYS_getxattrat 464
#define SYS_listxattrat 465
#endif

namespace platform::sys {
namespace {

ssize_t listxattrat(int dirfd, const char* path, unsigned int flags, char* list, size_t size) {
#ifdef SYS_listxattrat
  return syscall(SYS_listxattrat, dirfd, path, flags, list, size);
#else
  errno = ENOSYS;
  return -1;
#endif
}

ssize_t getxattrat(int dirfd, const char* path, unsigned int flags, const char* name, void* value,
                   size_t size) {
#ifdef SYS_getxattrat
  // The kernel's struct xattr_args: the value's address and size, and flags that must be 0.
  struct {
    uint64_t value;
    uint32_t size;
    uint32_t flags;
  } args = {uint64_t(uintptr_t(value)), uint32_t(size < UINT32_MAX ? size : UINT32_MAX), 0};
  return syscall(SYS_getxattrat, dirfd, path, flags, name, &args, sizeof args);
#else
  errno = ENOSYS;
  return -1;
#endif
}

Calls machineCalls() {
  return Calls{::statx,     ::statvfs,  ::llistxattr, ::lgetxattr,
               listxattrat, getxattrat, ::lsetxattr,  ::lremovexattr};
}

Calls gCalls = machineCalls();

}  // namespace

Calls& calls() {
  return gCalls;
}

void reset() {
  gCalls = machineCalls();
}

}  // namespace platform::sys
