#include "linux/Identity.h"

#include <sys/sysmacros.h>

#include <cerrno>

#include "linux/Syscalls.h"

namespace platform {

Stat statAt(const Location& entry, unsigned int mask) {
  Stat result;
  if (sys::calls().statx(entry.directory, entry.name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask,
                         &result.info) != 0) {
    result.error = errno;
    result.status = statusFromErrno(result.error);
  }
  return result;
}

Stat statPath(const char* path, unsigned int mask) {
  return statAt(Location{AT_FDCWD, path, path}, mask);
}

NodeIdentity identityOf(const struct statx& info) {
  NodeIdentity identity;
  identity.known = true;
  identity.device = makedev(info.stx_dev_major, info.stx_dev_minor);
  identity.inode = info.stx_ino;
  identity.type = info.stx_mode & S_IFMT;
  // Only a file system that keeps birth times sets the bit; without it the number alone counts.
  identity.hasBirth = (info.stx_mask & STATX_BTIME) != 0;
  if (identity.hasBirth) {
    identity.bornSeconds = info.stx_btime.tv_sec;
    identity.bornNanoseconds = info.stx_btime.tv_nsec;
  }
  identity.changedSeconds = info.stx_ctime.tv_sec;
  identity.changedNanoseconds = info.stx_ctime.tv_nsec;
  identity.hasMount = (info.stx_mask & STATX_MNT_ID) != 0;
  if (identity.hasMount) {
    identity.mount = info.stx_mnt_id;
  }
  return identity;
}

bool confirms(const NodeIdentity& now, const NodeIdentity& told) {
  return now.sameFile(told) && (!now.hasMount || !told.hasMount || now.mount == told.mount);
}

}  // namespace platform
