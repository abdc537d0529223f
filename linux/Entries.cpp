#include "linux/Entries.h"

#include <cerrno>

#include "linux/Identity.h"

namespace platform::entries {

EntryInfo statEntry(const std::string& path, Volumes* volumes) {
  EntryInfo entry;
  Stat st = statPath(path.c_str(), kIdentityMask | STATX_MNT_ID);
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
  entry.volume = volumes->volumeOf(st.info);
  if (!volumes->noteEntry(entry.volume, path, st.info.stx_mode)) {
    entry.status = B_NO_MEMORY;
  }
  return entry;
}

status_t openNode(const std::string& path) {
  return statPath(path.c_str(), STATX_TYPE).status;
}

}  // namespace platform::entries
