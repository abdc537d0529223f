#include "linux/Identity.h"

#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>

#include "linux/Syscalls.h"

namespace linuxos {

Stat statAt(const Location& entry, unsigned int mask) {
  Stat result;
  // The clock that the kernel stamps new files with (see bornNear).
  if (sys::calls().clock_gettime(CLOCK_REALTIME_COARSE, &result.seen) != 0) {
    result.seen = {};
  }
  int flags = AT_NO_AUTOMOUNT | (entry.follow ? 0 : AT_SYMLINK_NOFOLLOW);
  if (sys::calls().statx(entry.directory, entry.name, flags, mask, &result.info) != 0) {
    result.error = errno;
    result.status = platform::statusFromErrno(result.error);
  }
  return result;
}

Stat statPath(const char* path, unsigned int mask) {
  return statAt(Location{AT_FDCWD, path, path}, mask);
}

status_t busyOrGone(const std::string& path) {
  return statPath(path.c_str(), STATX_TYPE).status == B_ENTRY_NOT_FOUND ? B_ENTRY_GONE : B_BUSY;
}

platform::NodeIdentity identityOf(const Stat& st) {
  const struct statx& info = st.info;
  platform::NodeIdentity identity;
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
  identity.seenSeconds = st.seen.tv_sec;
  identity.seenNanoseconds = uint32_t(st.seen.tv_nsec);
  return identity;
}

bool confirms(const platform::NodeIdentity& now, const platform::NodeIdentity& told) {
  return now.sameFile(told) && (!now.hasMount || !told.hasMount || now.mount == told.mount);
}

// A file that takes a freed inode number is made after the file that had it is gone, and so after
// every moment at which that file was seen. The kernel stamps a new file's birth time from its
// coarse clock, which moves only forward and in ticks of one jiffy: 4 ms at HZ=250, 10 ms at
// HZ=100, the coarsest that Linux builds (clock_getres of CLOCK_REALTIME_COARSE tells the tick).
// Since Linux 6.13 the stamp may be raised to a fine-grained time handed out before, never
// lowered. The binding reads that coarse clock for the moment seen; a directory's read may be
// timed by the fine clock, which runs at most one tick ahead. So a file made after the moment
// seen is born no earlier than one tick before it, and a file born before that cannot share its
// birth time: the device, inode number and birth time tell them apart. The window of a second is
// a hundred ticks of the coarsest clock. Only birth times from another clock escape it: a clock
// set back by hand between the two births, or the server's clock of a network or FUSE file
// system that lags this machine's; ahead of it, they fall in the window.
bool bornNear(const platform::NodeIdentity& file, const platform::NodeIdentity& seen) {
  if (!file.hasBirth) {
    return true;
  }
  int64_t earliest = seen.seenSeconds - kBirthWindowSeconds;
  return file.bornSeconds > earliest ||
         (file.bornSeconds == earliest && file.bornNanoseconds >= seen.seenNanoseconds);
}

bool Handle::operator==(const Handle& other) const {
  return known && other.known && type == other.type && size == other.size &&
         memcmp(bytes, other.bytes, size) == 0;
}

HandleLook handleAt(const Location& entry, Handle* handle) {
  handle->known = false;
  // The call fills a struct file_handle, whose bytes follow its two fields.
  union {
    struct file_handle head;
    unsigned char room[sizeof(struct file_handle) + MAX_HANDLE_SZ];
  } buffer;
  buffer.head.handle_bytes = MAX_HANDLE_SZ;
  int mount = 0;
  if (sys::calls().name_to_handle_at(entry.directory, entry.name, &buffer.head, &mount, 0) != 0) {
    // EOVERFLOW with room for the largest handle that the kernel makes is a file system that
    // cannot encode this file; ENOSYS, EPERM and the like a kernel or sandbox without the call.
    return errno == ENOENT || errno == ENOTDIR ? HandleLook::kGone : HandleLook::kNotGiven;
  }
  if (buffer.head.handle_bytes > MAX_HANDLE_SZ) {
    return HandleLook::kNotGiven;
  }
  handle->known = true;
  handle->type = buffer.head.handle_type;
  handle->size = buffer.head.handle_bytes;
  memcpy(handle->bytes, buffer.head.f_handle, handle->size);
  return HandleLook::kGiven;
}

status_t SeenFile::look(const Location& entry) {
  Stat st = statAt(entry, kIdentityMask);
  if (st.status != B_OK) {
    return st.status;
  }
  fIdentity = identityOf(st);
  fHandle.known = false;
  if (bornNear(fIdentity, fIdentity) && handleAt(entry, &fHandle) == HandleLook::kGone) {
    return B_ENTRY_NOT_FOUND;
  }
  return B_OK;
}

bool SeenFile::stillThere(const Location& entry) const {
  Stat st = statAt(entry, kIdentityMask);
  if (st.status != B_OK || !identityOf(st).sameFile(fIdentity)) {
    return false;
  }
  Handle now;
  return !fHandle.known || (handleAt(entry, &now) == HandleLook::kGiven && now == fHandle);
}

status_t InodeCheck::begin() {
  for (;;) {
    ++fAttempt;
    if (!fIdentity->known) {
      Stat before = statPath(fPath.c_str(), kIdentityMask);
      if (before.status != B_OK) {
        // An entry that is no longer there is gone, not missing, so that it never reads as
        // the end of a node's names.
        return before.status == B_ENTRY_NOT_FOUND ? B_ENTRY_GONE : before.status;
      }
      *fIdentity = identityOf(before);
    }
    // A directory's read tells no birth time: the look after the work decides.
    if (fIdentity->changeUnknown || fHandle.known || fNoHandle ||
        !bornNear(*fIdentity, *fIdentity)) {
      return B_OK;
    }
    HandleLook look = handleAt(locate(fPath, false), &fHandle);
    if (look != HandleLook::kGone) {
      fNoHandle = look == HandleLook::kNotGiven;
      return B_OK;
    }
    if (status_t status; lost(&status)) {
      return status;
    }
  }
}

bool InodeCheck::ends(status_t* status, bool changedMeanwhile, bool seenEmpty) {
  bool told = fIdentity->changeUnknown;
  if (told && *status == B_OK && seenEmpty && (fIdentity->type & S_IFMT) != S_IFDIR) {
    return true;
  }
  // The mount id costs nothing more in the same call.
  Stat after = statAt(locate(fPath, false), kIdentityMask | (told ? STATX_MNT_ID : 0));
  if (told) {
    return endsTold(after, status, changedMeanwhile);
  }
  if (after.status == B_OK) {
    platform::NodeIdentity now = identityOf(after);
    if (now.sameFile(*fIdentity) && sameHandle()) {
      if (now.sameState(*fIdentity)) {
        return true;
      }
      // The state after this try is the one before the next.
      *fIdentity = now;
      return ++fChanged == kChangedAttempts || fAttempt == kMaxAttempts;
    }
  }
  return lost(status);
}

bool InodeCheck::endsTold(const Stat& after, status_t* status, bool changedMeanwhile) {
  if (after.status != B_OK || !confirms(identityOf(after), *fIdentity)) {
    *status = B_ENTRY_NOT_CONFIRMED;
    return true;
  }
  platform::NodeIdentity now = identityOf(after);
  // A file born near the directory's read may have taken the number of the one it told of, and
  // the work may have met both: it is done again between two handles of the file found now, or,
  // where the file system gives none, between two looks that tell its birth time.
  bool near = bornNear(now, *fIdentity);
  *fIdentity = now;
  if (near && fAttempt < kMaxAttempts) {
    switch (handleAt(locate(fPath, false), &fHandle)) {
      case HandleLook::kGiven:
        return false;
      case HandleLook::kGone:
        *status = B_ENTRY_NOT_CONFIRMED;
        return true;
      case HandleLook::kNotGiven:
        fNoHandle = true;
        if (now.hasBirth) {
          return false;
        }
        break;
    }
  }
  if (!changedMeanwhile || fAttempt == kMaxAttempts) {
    return true;
  }
  ++fChanged;
  return false;
}

bool InodeCheck::sameHandle() const {
  if (!fHandle.known) {
    return true;
  }
  Handle now;
  return handleAt(locate(fPath, false), &now) == HandleLook::kGiven && now == fHandle;
}

bool InodeCheck::lost(status_t* status) {
  fIdentity->known = false;
  fHandle.known = false;
  fNoHandle = false;
  locate(fPath, true);
  if (fAttempt < kMaxAttempts) {
    return false;
  }
  *status = busyOrGone(fPath);
  return true;
}

}  // namespace linuxos
