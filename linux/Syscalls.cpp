/*
 * Keeps one table of function pointers for the system calls and hands out a mutable reference to
 * it, so an entry replaced through calls() serves later callers until reset() assigns a fresh
 * table. Calls that the C library may lack go by number through syscall(), which reports errors as
 * -1 and errno just as the wrappers do. Nothing locks the table, so entries may change only while
 * no other thread uses it.
 */
#include "linux/Syscalls.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

// The C library may not know these calls yet. Calls added since Linux 5.1 have the same number
// on every architecture but alpha.
#if !defined(SYS_getxattrat) && !defined(__alpha__)
#define SYS_setxattrat 463
#define SYS_getxattrat 464
#define SYS_listxattrat 465
#endif
#if !defined(SYS_openat2) && !defined(__alpha__)
#define SYS_openat2 437
#endif

namespace linuxos::sys {
namespace {

ssize_t listxattrat(int dirfd, const char* path, unsigned int flags, char* list, size_t size) {
#ifdef SYS_listxattrat
  return syscall(SYS_listxattrat, dirfd, path, flags, list, size);
#else
  errno = ENOSYS;
  return -1;
#endif
}

// The kernel's struct xattr_args: the value's address and size, and the flags of a write.
struct XattrArgs {
  uint64_t value;
  uint32_t size;
  uint32_t flags;
};

// The size field has 32 bits, so a larger size is held at UINT32_MAX; a plain cast would turn
// 4294967301 into 5.
XattrArgs xattrArgs(const void* value, size_t size, int flags) {
  return {uint64_t(uintptr_t(value)), uint32_t(size < UINT32_MAX ? size : UINT32_MAX),
          uint32_t(flags)};
}

ssize_t getxattrat(int dirfd, const char* path, unsigned int flags, const char* name, void* value,
                   size_t size) {
#ifdef SYS_getxattrat
  XattrArgs args = xattrArgs(value, size, 0);
  return syscall(SYS_getxattrat, dirfd, path, flags, name, &args, sizeof args);
#else
  errno = ENOSYS;
  return -1;
#endif
}

int setxattrat(int dirfd, const char* path, unsigned int flags, const char* name, const void* value,
               size_t size, int setFlags) {
#ifdef SYS_setxattrat
  XattrArgs args = xattrArgs(value, size, setFlags);
  return int(syscall(SYS_setxattrat, dirfd, path, flags, name, &args, sizeof args));
#else
  errno = ENOSYS;
  return -1;
#endif
}

// The flags pass through unsigned so that a set top bit is not sign-extended into the upper 32
// bits; mode stays 0, which openat2 demands when nothing is created.
int openat2(int dirfd, const char* path, int flags, unsigned long long resolve) {
#ifdef SYS_openat2
  // The kernel's struct open_how.
  struct {
    uint64_t flags;
    uint64_t mode;
    uint64_t resolve;
  } how = {uint64_t(unsigned(flags)), 0, resolve};
  return int(syscall(SYS_openat2, dirfd, path, &how, sizeof how));
#else
  errno = ENOSYS;
  return -1;
#endif
}

// ::openat is variadic, so its address does not fit the three-parameter pointer in Calls.
int openat(int dirfd, const char* path, int flags) {
  return ::openat(dirfd, path, flags);
}

// Entries match the fields by position; swapping lsetxattr and setxattr would still compile, since
// their types agree.
Calls machineCalls() {
  return Calls{::statx,         ::statvfs,   ::llistxattr,   ::lgetxattr, listxattrat,
               getxattrat,      ::lsetxattr, ::lremovexattr, ::getxattr,  ::setxattr,
               ::removexattr,   openat2,     openat,         setxattrat,  ::name_to_handle_at,
               ::clock_gettime, ::readlinkat};
}

Calls gCalls = machineCalls();

}  // namespace

Calls& calls() {
  return gCalls;
}

void reset() {
  gCalls = machineCalls();
}

}  // namespace linuxos::sys
