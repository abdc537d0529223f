// The storage of a Linux machine. Entries are found with statx, without following a final
// symbolic link; a volume is the mount that holds the entry; attributes are the entry's own
// extended attributes; the MIME database is a folder of schema files. Everything it learns once
// (volumes, labels, schemas) is kept under one lock, so that threads may share it.

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AttrCodec.h"
#include "platform/KernelAttrs.h"
#include "platform/Location.h"
#include "platform/Message.h"
#include "platform/MimeType.h"
#include "platform/MountTable.h"
#include "platform/PerThread.h"
#include "platform/SchemaFolders.h"
#include "platform/Storage.h"
#include "platform/Syscalls.h"
#include "platform/Text.h"

namespace platform {
namespace {

// A listing or a fetch whose entry keeps changing under it is given up after this many tries.
constexpr int kMaxAttempts = 8;
// The first read of a value uses a buffer this large: the kernel allocates as much as it is
// offered, so a small first try is cheap and holds most values.
constexpr size_t kFirstValueSize = 4096;

constexpr unsigned int kIdentityMask = STATX_TYPE | STATX_INO | STATX_CTIME;

struct Stat {
  status_t status = B_OK;
  int error = 0;
  struct statx info {};
};

Stat statAt(const Location& entry, unsigned int mask) {
  Stat result;
  if (sys::calls().statx(entry.folder, entry.name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask,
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
  identity.changedSeconds = info.stx_ctime.tv_sec;
  identity.changedNanoseconds = info.stx_ctime.tv_nsec;
  return identity;
}

// Runs the work, whose calls go through the location of the path, then checks that the entry
// there is the inode that the whole path led to before and is unchanged; runs it again while
// it is not. As the check goes through the location too, it also tells whether a folder kept
// open is still the one that the path leads to: when it is not, it is opened anew.
template <typename Work>
status_t onOneInode(const std::string& path, NodeIdentity* identity, Work work) {
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    if (!identity->known) {
      Stat before = statPath(path.c_str(), kIdentityMask);
      if (before.status != B_OK) {
        // An entry that is no longer there is gone, not missing, so that it never reads as
        // the end of a node's names.
        return before.status == B_ENTRY_NOT_FOUND ? B_ENTRY_GONE : before.status;
      }
      *identity = identityOf(before.info);
    }
    status_t status = work();
    Stat after = statAt(locate(path, false), kIdentityMask);
    if (after.status == B_OK && identityOf(after.info) == *identity) {
      return status;
    }
    identity->known = false;
    locate(path, true);
  }
  return B_BUSY;
}

// The kernel name of a shown name, or B_BAD_VALUE for a name no attribute can have.
status_t resolve(const char* name, std::string* kernelName, bool* typed) {
  if (name == nullptr) {
    return B_BAD_VALUE;
  }
  *kernelName = codec::kernelNameFor(name, typed);
  return !kernelName->empty() && kernelName->size() <= kernel::kMaxNameLength ? B_OK : B_BAD_VALUE;
}

// Whether a kernel value is shown in the form that the name asked for: a name that the listing
// would not show, since the value says the attribute has the other form, is not there.
bool hasForm(const std::string& kernelName, bool typed, size_t valueSize) {
  bool holdsType = valueSize >= codec::kTypeHeaderSize;
  return typed == holdsType || (!typed && codec::typedNameOf(kernelName).empty());
}

// Whether the kernel name holds the attribute in the form that the name asked for (B_OK), holds
// none (B_ENTRY_NOT_FOUND), or holds one of the other form, which the listing shows under another
// name (B_NAME_IN_USE); another error when that cannot be told.
status_t formAt(const std::string& path, const std::string& kernelName, bool typed) {
  int64_t size = 0;
  status_t status = kernel::valueSize(locate(path, false), kernelName.c_str(), &size);
  if (status != B_OK) {
    return status;
  }
  return hasForm(kernelName, typed, size_t(size)) ? B_OK : B_NAME_IN_USE;
}

// Fills the attribute from the stored value of its kernel name.
void decodeInto(std::string_view kernelName, std::string_view stored, AttrListing* attr) {
  std::string_view value;
  type_code type = codec::decode(kernelName, stored, &attr->name, &value);
  attr->status = B_OK;
  attr->hasValue = true;
  attr->info = {type, int64_t(value.size())};
  attr->value.assign(value);
}

// One attribute of a listing; false when it vanished since the list was taken. The kernel name
// lies in the name list, where a NUL byte ends it.
bool listOne(const Location& entry, std::string_view kernelName, bool values, AttrListing* attr) {
  attr->hasValue = false;
  attr->value.clear();
  bool typed = !codec::typedNameOf(kernelName).empty();
  if (!typed && !values) {
    codec::rawShownName(kernelName, &attr->name);
    int64_t size = 0;
    attr->status = kernel::valueSize(entry, kernelName.data(), &size);
    attr->info = {B_RAW_TYPE, size};
    return attr->status != B_ENTRY_NOT_FOUND;
  }
  // Whether an attribute is typed shows only in its value, which is read now.
  std::string_view stored;
  status_t read = kernel::readValue(entry, kernelName.data(), kFirstValueSize, &stored);
  if (read == B_ENTRY_NOT_FOUND) {
    return false;
  }
  if (read != B_OK) {
    // Listed but not readable: shown under the name it most likely has.
    if (typed) {
      attr->name.assign(codec::typedNameOf(kernelName));
    } else {
      codec::rawShownName(kernelName, &attr->name);
    }
    attr->status = read;
    return true;
  }
  decodeInto(kernelName, stored, attr);
  return true;
}

// The type whose schema a thread asked for last, and that schema.
struct LastSchema {
  std::string type;
  const BMessage* schema = nullptr;
};

struct Volume {
  bool knowsAttr = false;
  /// Set when the read-only flag comes from the mount table; else it is asked per entry.
  bool fromTable = false;
  bool readOnly = false;
  std::string name;
};

// The last entry set on each volume, which tells a volume outside the mount table where to
// look.
struct Hint {
  std::string path;
  mode_t mode = 0;
  dev_t device = 0;
};

class LinuxStorage final : public Storage {
 public:
  EntryInfo statEntry(const std::string& path) override {
    EntryInfo entry;
    Stat st = statPath(path.c_str(), kIdentityMask | STATX_MNT_ID);
    if (st.status != B_OK) {
      entry.status = st.status;
      // Nothing is there only when the path or one of its folders is missing; for every other
      // failure something may be there.
      entry.exists = st.error != ENOENT && st.error != ENOTDIR;
      return entry;
    }
    entry.status = B_OK;
    entry.exists = true;
    entry.identity = identityOf(st.info);
    if ((st.info.stx_mask & STATX_MNT_ID) != 0) {
      entry.volume = int32_t(st.info.stx_mnt_id);
    } else {
      std::unique_lock<std::shared_mutex> lock(fLock);
      fMounts.refresh();
      const Mount* mount = fMounts.findDevice(entry.identity.device);
      entry.volume = mount != nullptr ? mount->id : -1;
    }
    std::map<int32_t, Hint>* seen = hints();
    if (seen == nullptr) {
      entry.status = B_NO_MEMORY;
      return entry;
    }
    Hint& hint = (*seen)[entry.volume];
    hint.path.assign(path);
    hint.mode = st.info.stx_mode;
    hint.device = dev_t(entry.identity.device);
    return entry;
  }

  status_t probeVolume(int32_t id, VolumeInfo* info) override {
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
      if (fMounts.refresh()) {
        fVolumes.clear();
      }
      auto found = fVolumes.find(id);
      if (found == fVolumes.end()) {
        found = fVolumes.emplace(id, probe(id, hint->second)).first;
      }
      volume = found->second;
    }
    info->knowsAttr = info->knowsMime = info->knowsQuery = volume.knowsAttr;
    info->name = std::move(volume.name);
    info->isReadOnly = volume.readOnly;
    if (!volume.fromTable) {
      // A mount of another mount namespace: its flags are asked of the entry's own folder,
      // which lies on it, as statvfs follows every link but a final one.
      const Hint& entry = hint->second;
      std::string where = S_ISLNK(entry.mode) ? text::dirnameOf(entry.path) : entry.path;
      struct statvfs fs;
      if (sys::calls().statvfs(where.c_str(), &fs) != 0) {
        return statusFromErrno(errno);
      }
      info->isReadOnly = (fs.f_flag & ST_RDONLY) != 0;
    }
    return B_OK;
  }

  status_t openNode(const std::string& path) override {
    return statPath(path.c_str(), STATX_TYPE).status;
  }

  status_t listAttrs(const std::string& path, NodeIdentity* identity, bool values,
                     std::vector<AttrListing>* attrs) override {
    // Kept from one listing to the next, so that its room is.
    std::string* kept = PerThread<std::string>::get();
    std::string local;
    std::string& list = kept != nullptr ? *kept : local;
    status_t status = onOneInode(path, identity, [&] {
      size_t count = 0;
      Location entry = locate(path, false);
      status_t listed = kernel::listNames(entry, &list);
      if (listed != B_OK) {
        return listed == B_ENTRY_NOT_FOUND ? B_ENTRY_GONE : listed;
      }
      for (size_t at = 0, end; at < list.size(); at = end + 1) {
        end = list.find('\0', at);
        end = end == std::string::npos ? list.size() : end;
        std::string_view kernelName(list.data() + at, end - at);
        if (kernelName.empty()) {
          continue;
        }
        // The entries of an earlier try are reused, so that their buffers are too.
        if (count == attrs->size()) {
          attrs->emplace_back();
        }
        if (listOne(entry, kernelName, values, &(*attrs)[count])) {
          ++count;
        }
      }
      attrs->resize(count);
      return B_OK;
    });
    if (status != B_OK) {
      attrs->clear();
    }
    return status;
  }

  status_t fetchAttr(const std::string& path, NodeIdentity* identity, const char* name,
                     AttrListing* attr) override {
    bool typed;
    std::string kernelName;
    if (status_t status = resolve(name, &kernelName, &typed); status != B_OK) {
      return status;
    }
    std::string stored;
    return onOneInode(path, identity, [&] {
      status_t read =
          kernel::readValue(locate(path, false), kernelName.c_str(), kFirstValueSize, &stored);
      if (read != B_OK) {
        return read;
      }
      if (!hasForm(kernelName, typed, stored.size())) {
        return B_ENTRY_NOT_FOUND;
      }
      decodeInto(kernelName, stored, attr);
      return B_OK;
    });
  }

  status_t writeAttr(const std::string& path, const char* name, type_code type,
                     std::string_view bytes, bool create) override {
    bool typed;
    std::string kernelName;
    if (status_t status = resolve(name, &kernelName, &typed); status != B_OK) {
      return status;
    }
    // A kernel name has no room for a type, and under a name that the listing would show as
    // typed the value would be taken for a typed one.
    if (!typed && (type != B_RAW_TYPE || !hasForm(kernelName, false, bytes.size()))) {
      return B_BAD_VALUE;
    }
    // The kernel name may hold an attribute of the other form, which the listing shows under
    // another name: replacing it would lose that attribute without a word.
    if (!create && !codec::typedNameOf(kernelName).empty()) {
      status_t found = formAt(path, kernelName, typed);
      if (found != B_OK && found != B_ENTRY_NOT_FOUND) {
        return found;
      }
    }
    return kernel::writeValue(path.c_str(), kernelName.c_str(),
                              typed ? codec::encodeTyped(type, bytes) : std::string(bytes), create);
  }

  status_t removeAttr(const std::string& path, const char* name) override {
    bool typed;
    std::string kernelName;
    if (status_t status = resolve(name, &kernelName, &typed); status != B_OK) {
      return status;
    }
    // An attribute of the other form is shown under another name: this one is not there.
    status_t found = formAt(path, kernelName, typed);
    if (found != B_OK) {
      return found == B_NAME_IN_USE ? B_ENTRY_NOT_FOUND : found;
    }
    return kernel::removeValue(path.c_str(), kernelName.c_str());
  }

  // Linux has no call that renames an extended attribute: the value is copied to the new name
  // with an exclusive create, then the old name is removed, and when that fails the copy is
  // removed again, so the file ends either renamed or as it was.
  status_t renameAttr(const std::string& path, const char* oldName, const char* newName) override {
    bool oldTyped;
    bool newTyped;
    std::string oldKernel;
    std::string newKernel;
    status_t status = resolve(oldName, &oldKernel, &oldTyped);
    if (status == B_OK) {
      status = resolve(newName, &newKernel, &newTyped);
    }
    if (status != B_OK) {
      return status;
    }
    // The kernel replaces an access list whatever the flags say and may fold one into the mode
    // bits, so neither the copy nor its undo could be trusted to leave the file as it was.
    if (kernel::isAccessList(oldKernel) || kernel::isAccessList(newKernel)) {
      return B_NOT_ALLOWED;
    }
    std::string stored;
    status = kernel::readValue(locate(path, false), oldKernel.c_str(), kFirstValueSize, &stored);
    if (status != B_OK) {
      return status;
    }
    if (!hasForm(oldKernel, oldTyped, stored.size())) {
      return B_ENTRY_NOT_FOUND;
    }
    std::string copy;
    if (newTyped) {
      // A raw attribute given a typed name keeps its bytes under the raw type.
      copy = oldTyped ? stored : codec::encodeTyped(B_RAW_TYPE, stored);
    } else if (oldTyped) {
      // A kernel name cannot carry a type code: the attribute would lose its type.
      return B_BAD_VALUE;
    } else if (!hasForm(newKernel, false, stored.size())) {
      // Under that name the value would be taken for a typed one.
      return B_BAD_VALUE;
    } else {
      copy = stored;
    }
    status = kernel::writeValue(path.c_str(), newKernel.c_str(), copy, true);
    if (status != B_OK) {
      return status;
    }
    status = kernel::removeValue(path.c_str(), oldKernel.c_str());
    if (status != B_OK) {
      kernel::removeValue(path.c_str(), newKernel.c_str());
    }
    return status;
  }

  status_t mimeSchema(const char* type, const BMessage** schema) override {
    // Files of one type tend to come together: the thread's latest type is answered at once.
    // Schemas, once read, stay where they are while the storage lives.
    LastSchema* last = PerThread<LastSchema>::get();
    if (last != nullptr && last->schema != nullptr && last->type == type) {
      *schema = last->schema;
      return B_OK;
    }
    if (!BMimeType::IsValid(type)) {
      return B_BAD_VALUE;
    }
    status_t status = B_OK;
    {
      std::shared_lock<std::shared_mutex> lock(fLock);
      if (!fSchemas.find(type, schema)) {
        status = B_NAME_NOT_FOUND;
      }
    }
    if (status != B_OK) {
      std::unique_lock<std::shared_mutex> lock(fLock);
      status = fSchemas.schemaFor(type, schema);
    }
    if (status == B_OK && last != nullptr) {
      try {
        last->type = type;
        last->schema = *schema;
      } catch (const std::bad_alloc&) {
        last->schema = nullptr;
      }
    }
    return status;
  }

 private:
  bool known(int32_t id, Volume* volume) {
    std::shared_lock<std::shared_mutex> lock(fLock);
    auto found = fVolumes.find(id);
    if (found == fVolumes.end()) {
      return false;
    }
    *volume = found->second;
    return true;
  }

  // Each thread's own: the entry that a thread set last is the one it probes next, and its
  // path may be relative to a working folder of that thread's own. Null when no memory is left.
  static std::map<int32_t, Hint>* hints() { return PerThread<std::map<int32_t, Hint>>::get(); }

  Volume probe(int32_t id, const Hint& entry) {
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
  // system has no such attributes. For user names on anything but a file or a folder the kernel
  // answers without asking the file system, so those are probed with a security name.
  static bool knowsAttr(const char* path, mode_t mode) {
    const char* probeName = S_ISREG(mode) || S_ISDIR(mode) ? "user.sorv_listattr.probe"
                                                           : "security.sorv_listattr.probe";
    errno = 0;
    return sys::calls().lgetxattr(path, probeName, nullptr, 0) >= 0 || errno != EOPNOTSUPP;
  }

  // A mount that this process's table does not hold is named by the highest folder of the
  // entry's path that still lies on it.
  static std::string topOfMount(int32_t id, const Hint& entry) {
    std::string folder = S_ISDIR(entry.mode) ? entry.path : text::dirnameOf(entry.path);
    for (;;) {
      std::string parent = text::dirnameOf(folder);
      if (parent == folder) {
        return folder;
      }
      Stat st = statPath(parent.c_str(), STATX_MNT_ID);
      if (st.status != B_OK || (st.info.stx_mask & STATX_MNT_ID) == 0 ||
          int32_t(st.info.stx_mnt_id) != id) {
        return folder;
      }
      folder = parent;
    }
  }

  // Guards what the threads share; the volumes and schemas once learnt are read under a shared
  // lock, so that threads listing side by side do not wait for each other.
  std::shared_mutex fLock;
  MountTable fMounts;
  std::map<int32_t, Volume> fVolumes;
  SchemaFolders fSchemas;
};

}  // namespace

Storage& linuxStorage() {
  static LinuxStorage instance;
  return instance;
}

}  // namespace platform
