#include "linux/Volumes.h"

#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>

#include <cerrno>
#include <mutex>

#include "codec/Text.h"
#include "linux/Identity.h"
#include "linux/Syscalls.h"
#include "platform/PerThread.h"

namespace linuxos {

int32_t Volumes::volumeOf(const struct statx& info) {
  if ((info.stx_mask & STATX_MNT_ID) != 0) {
    return int32_t(info.stx_mnt_id);
  }
  std::unique_lock<std::shared_mutex> lock(fLock);
  refreshTable();
  const Mount* mount = fMounts.findDevice(makedev(info.stx_dev_major, info.stx_dev_minor));
  return mount != nullptr ? mount->id : -1;
}

bool Volumes::noteEntry(int32_t volume, const std::string& path, mode_t mode) {
  std::map<int32_t, Hint>* seen = hints();
  if (seen == nullptr) {
    return false;
  }
  Hint& hint = (*seen)[volume];
  hint.path.assign(path);
  hint.mode = mode;
  return true;
}

status_t Volumes::probe(int32_t id, platform::VolumeInfo* info) {
  std::map<int32_t, Hint>* seen = hints();
  if (seen == nullptr) {
    return B_NO_MEMORY;
  }
  auto hint = seen->find(id);
  if (hint == seen->end()) {
    return B_ENTRY_NOT_FOUND;
  }
  Volume volume;
  if (!fMounts.changed() && known(id, &volume)) {
    // The common case, which threads share: a volume seen before, the table unchanged.
  } else {
    std::unique_lock<std::shared_mutex> lock(fLock);
    refreshTable();
    auto found = fVolumes.find(id);
    if (found == fVolumes.end()) {
      found = fVolumes.emplace(id, probeMount(id, hint->second)).first;
    }
    volume = found->second;
  }
  info->knowsAttr = info->knowsMime = info->knowsQuery = volume.knowsAttr;
  info->name = std::move(volume.name);
  info->isReadOnly = volume.readOnly;
  if (!volume.fromTable) {
    // A mount of another mount namespace: its flags are asked of the entry's own directory,
    // which lies on it, as statvfs follows every link but a final one.
    const Hint& entry = hint->second;
    std::string where = S_ISLNK(entry.mode) ? sorv::codec::dirnameOf(entry.path) : entry.path;
    struct statvfs fs;
    if (sys::calls().statvfs(where.c_str(), &fs) != 0) {
      return platform::statusFromErrno(errno);
    }
    info->isReadOnly = (fs.f_flag & ST_RDONLY) != 0;
  }
  return B_OK;
}

void Volumes::refreshTable() {
  // A volume probed before the change may have been remounted since: the table's refresh and the
  // forgetting go together, or a later probe takes the table for unchanged.
  if (fMounts.refresh()) {
    fVolumes.clear();
  }
}

bool Volumes::known(int32_t id, Volume* volume) {
  std::shared_lock<std::shared_mutex> lock(fLock);
  auto found = fVolumes.find(id);
  if (found == fVolumes.end()) {
    return false;
  }
  *volume = found->second;
  return true;
}

std::map<int32_t, Volumes::Hint>* Volumes::hints() {
  return platform::PerThread<std::map<int32_t, Hint>>::get();
}

Volumes::Volume Volumes::probeMount(int32_t id, const Hint& entry) {
  Volume volume;
  const Mount* mount = fMounts.find(id);
  // The mount point is probed only while it still leads to this mount: another mount on top
  // of it, or a table of another namespace, would answer for another file system.
  bool atMountPoint = false;
  if (mount != nullptr) {
    volume.fromTable = true;
    volume.readOnly = mount->readOnly;
    std::string label = readLabel(mount->mountPoint);
    volume.name = label.empty() ? mount->mountPoint : label;
    Stat top = statPath(mount->mountPoint.c_str(), STATX_TYPE | STATX_MNT_ID);
    atMountPoint = top.status == B_OK && (top.info.stx_mask & STATX_MNT_ID) != 0 &&
                   int32_t(top.info.stx_mnt_id) == id;
    if (atMountPoint) {
      volume.knowsAttr = knowsAttr(mount->mountPoint.c_str(), top.info.stx_mode);
    }
  } else {
    volume.name = topOfMount(id, entry);
  }
  if (!atMountPoint) {
    volume.knowsAttr = knowsAttr(entry.path.c_str(), entry.mode);
  }
  return volume;
}

// Probed without writing: a get of a name that nobody sets answers EOPNOTSUPP where the file
// system has no such attributes. For user names on anything but a file or a directory the
// kernel answers without asking the file system, so those are probed with a security name.
bool Volumes::knowsAttr(const char* path, mode_t mode) {
  const char* probeName =
      S_ISREG(mode) || S_ISDIR(mode) ? "user.sorv_listattr.probe" : "security.sorv_listattr.probe";
  errno = 0;
  return sys::calls().lgetxattr(path, probeName, nullptr, 0) >= 0 || errno != EOPNOTSUPP;
}

// A mount that this process's table does not hold is named by the highest directory of the
// entry's path that still lies on it.
std::string Volumes::topOfMount(int32_t id, const Hint& entry) {
  std::string directory = S_ISDIR(entry.mode) ? entry.path : sorv::codec::dirnameOf(entry.path);
  for (;;) {
    std::string parent = sorv::codec::dirnameOf(directory);
    if (parent == directory) {
      return directory;
    }
    Stat st = statPath(parent.c_str(), STATX_MNT_ID);
    if (st.status != B_OK || (st.info.stx_mask & STATX_MNT_ID) == 0 ||
        int32_t(st.info.stx_mnt_id) != id) {
      return directory;
    }
    directory = parent;
  }
}

}  // namespace linuxos
