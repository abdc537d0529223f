/*
 * Keeps one table of system calls for the whole process, which callers may change through calls()
 * until reset() restores the C library's functions.
 */
#include "platform/Syscalls.h"

#include <sys/xattr.h>

namespace platform::sys {
namespace {

Calls machineCalls() {
  return Calls{::statx, ::statvfs, ::llistxattr, ::lgetxattr, ::lsetxattr, ::lremovexattr};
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
