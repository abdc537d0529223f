#include "linux/Entries.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <new>

#include "linux/Identity.h"
#include "linux/Syscalls.h"

namespace linuxos::entries {

platform::EntryInfo statEntry(const std::string& path, Volumes* volumes) {
  platform::EntryInfo entry;
  Stat st =
      statPath(path.c_str(), kIdentityMask | STATX_MNT_ID | STATX_SIZE | STATX_MTIME | STATX_UID);
  if (st.status != B_OK) {
    entry.status = st.status;
    // Nothing is there only when the path or one of its directories is missing; for every
    // other failure something may be there.
    entry.exists = st.error != ENOENT && st.error != ENOTDIR;
    return entry;
  }
  entry.status = B_OK;
  entry.exists = true;
  entry.identity = identityOf(st);
  entry.size = st.info.stx_size;
  entry.modifiedSeconds = st.info.stx_mtime.tv_sec;
  entry.modifiedNanoseconds = st.info.stx_mtime.tv_nsec;
  entry.owner = st.info.stx_uid;
  entry.volume = volumes->volumeOf(st.info);
  if (!volumes->noteEntry(entry.volume, path, st.info.stx_mode)) {
    entry.status = B_NO_MEMORY;
  }
  return entry;
}

status_t openNode(const std::string& path) {
  return statPath(path.c_str(), STATX_TYPE).status;
}

namespace {

// Reads the whole text of the link at the path: 0, or the errno of the read. A link's text is
// at most a page long on Linux; one that fills the buffer is read again into a larger one.
int readLinkText(const std::string& path, std::string* text) {
  text->resize(256);
  for (;;) {
    ssize_t length = sys::calls().readlinkat(AT_FDCWD, path.c_str(), text->data(), text->size());
    if (length < 0) {
      return errno;
    }
    if (size_t(length) < text->size()) {
      text->resize(size_t(length));
      return 0;
    }
    text->resize(text->size() * 2);
  }
}

}  // namespace

status_t followLink(const std::string& path, std::string* target) {
  try {
    std::string at = path;
    std::string contents;
    for (int followed = 0;; ++followed) {
      Stat st = statPath(at.c_str(), STATX_TYPE);
      if (st.status != B_OK) {
        return st.status;
      }
      if (!S_ISLNK(st.info.stx_mode)) {
        *target = std::move(at);
        return B_OK;
      }
      if (followed == kMaxLinks) {
        return platform::statusFromErrno(ELOOP);
      }
      int error = readLinkText(at, &contents);
      if (error == EINVAL) {
        // Another file took the link's place since the look at it: that file is looked at.
        continue;
      }
      if (error != 0) {
        return platform::statusFromErrno(error);
      }
      if (contents.empty()) {
        return B_ENTRY_NOT_FOUND;
      }
      if (contents[0] == '/') {
        at = contents;
      } else {
        // A relative link is read from the directory that holds it.
        size_t slash = at.find_last_of('/');
        at = slash == std::string::npos ? contents : at.substr(0, slash + 1) + contents;
      }
    }
  } catch (const std::bad_alloc&) {
    return B_NO_MEMORY;
  }
}

}  // namespace linuxos::entries
