/*
 * Flattens one statx answer into an EntryStatus, whose mode the type functions here then classify
 * by its S_IFMT bits. A failed statx returns before any field is written, so the caller's values
 * stay as they were.
 */
#include "linux/EntryStatus.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "linux/Identity.h"

namespace linuxos {
namespace {

int64_t nanoseconds(const struct statx_timestamp& time) {
  // The nanoseconds count forward even before 1970: -1 s with 999999999 ns gives -1.
  return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
}

}  // namespace

status_t entryStatus(const Location& at, EntryStatus* status) {
  Stat st = statAt(at, STATX_BASIC_STATS | STATX_BTIME);
  if (st.status != B_OK) {
    return st.status;
  }
  const struct statx& info = st.info;
  status->device = makedev(info.stx_dev_major, info.stx_dev_minor);
  status->inode = info.stx_ino;
  status->mode = info.stx_mode;
  status->uid = info.stx_uid;
  status->gid = info.stx_gid;
  status->size = info.stx_size;
  status->modified = nanoseconds(info.stx_mtime);
  status->changed = nanoseconds(info.stx_ctime);
  status->hasBirth = (info.stx_mask & STATX_BTIME) != 0;
  // Success does not promise a birth time, and 0 is also a real moment, so hasBirth must be read
  // first.
  status->born = status->hasBirth ? nanoseconds(info.stx_btime) : 0;
  return B_OK;
}

Location wholePath(const std::string& path) {
  return Location{AT_FDCWD, path.c_str(), path.c_str()};
}

bool isDirectoryMode(uint32_t mode) {
  return S_ISDIR(mode);
}

uint32_t fileTypeOf(uint32_t mode) {
  return mode & S_IFMT;
}

char typeLetter(uint32_t mode) {
  // The type is a number within the masked bits, not separate flags: 0100644 masks to 0100000,
  // giving 'f'.
  switch (mode & S_IFMT) {
    case S_IFREG:
      return 'f';
    case S_IFDIR:
      return 'd';
    case S_IFLNK:
      return 'l';
    case S_IFIFO:
      return 'p';
    case S_IFSOCK:
      return 's';
    case S_IFCHR:
      return 'c';
    case S_IFBLK:
      return 'b';
    default:
      return '?';
  }
}

}  // namespace linuxos
