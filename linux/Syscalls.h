#pragma once

// The system calls that the machine's storage makes on entries and their attributes, and the
// clock that it reads, one entry each under its own name, so that a test can put a call of its own
// in place of one to make the races and failures that a real file system produces only by chance.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

namespace linuxos::sys {

struct Calls {
  int (*statx)(int dirfd, const char* path, int flags, unsigned int mask, struct statx* info);
  int (*statvfs)(const char* path, struct statvfs* info);
  ssize_t (*llistxattr)(const char* path, char* list, size_t size);
  ssize_t (*lgetxattr)(const char* path, const char* name, void* value, size_t size);
  /// Linux 6.13 and later; ENOSYS before.
  ssize_t (*listxattrat)(int dirfd, const char* path, unsigned int flags, char* list, size_t size);
  ssize_t (*getxattrat)(int dirfd, const char* path, unsigned int flags, const char* name,
                        void* value, size_t size);
  int (*lsetxattr)(const char* path, const char* name, const void* value, size_t size, int flags);
  int (*lremovexattr)(const char* path, const char* name);
  /// The forms that follow a final symbolic link, for a caller that asks to follow it.
  ssize_t (*getxattr)(const char* path, const char* name, void* value, size_t size);
  int (*setxattr)(const char* path, const char* name, const void* value, size_t size, int flags);
  int (*removexattr)(const char* path, const char* name);
  /// openat2 with the open_how of these flags and resolve flags; Linux 5.6 and later, ENOSYS
  /// before.
  int (*openat2)(int dirfd, const char* path, int flags, unsigned long long resolve);
  int (*openat)(int dirfd, const char* path, int flags);
  /// Linux 6.13 and later; ENOSYS before.
  int (*setxattrat)(int dirfd, const char* path, unsigned int flags, const char* name,
                    const void* value, size_t size, int setFlags);
  /// Never follows a final symbolic link unless the flags say AT_SYMLINK_FOLLOW.
  int (*name_to_handle_at)(int dirfd, const char* path, struct file_handle* handle, int* mount_id,
                           int flags);
  int (*clock_gettime)(clockid_t clock, struct timespec* now);
  ssize_t (*readlinkat)(int dirfd, const char* path, char* buffer, size_t size);
};

/// The calls in use; a test may replace entries and must restore them with reset().
Calls& calls();

/// Puts the machine's own calls back.
void reset();

}  // namespace linuxos::sys
