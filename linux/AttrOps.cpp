#include "linux/AttrOps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "codec/AttrNames.h"
#include "linux/Identity.h"
#include "linux/KernelAttrs.h"
#include "linux/Location.h"
#include "platform/PerThread.h"

namespace linuxos::attrs {
namespace {

// The first read of a value uses a buffer this large: the kernel allocates as much as it is
// offered, so a small first try is cheap and holds most values.
constexpr size_t kFirstValueSize = 4096;

// The kernel name of a shown name, or B_BAD_VALUE for a name no attribute can have.
status_t resolve(const char* name, std::string* kernelName, bool* typed) {
  if (name == nullptr) {
    return B_BAD_VALUE;
  }
  *kernelName = sorv::codec::kernelNameFor(name, typed);
  return !kernelName->empty() && kernelName->size() <= sorv::codec::kMaxNameLength ? B_OK
                                                                                   : B_BAD_VALUE;
}

// Whether a kernel value holds the attribute that the name asked for. A kernel name stands for
// its extended attribute whatever that holds, as dump shows it; a typed name only for a value
// that holds a type code: a shorter one is the raw attribute that the listing shows under the
// kernel name.
bool hasForm(bool typed, size_t valueSize) {
  return !typed || valueSize >= sorv::codec::kTypeHeaderSize;
}

// Whether the kernel name of a typed name holds its typed attribute (B_OK), holds nothing
// (B_ENTRY_NOT_FOUND), or holds a raw value, which the listing shows under the kernel name
// (B_NAME_IN_USE); another error when that cannot be found out. It asks through the whole path,
// as the write or removal after it goes, so that both meet one entry.
status_t typedFormAt(const std::string& path, const std::string& kernelName) {
  int64_t size = 0;
  status_t status =
      kernel::valueSize(Location{AT_FDCWD, path.c_str(), path.c_str()}, kernelName.c_str(), &size);
  if (status != B_OK) {
    return status;
  }
  return hasForm(true, size_t(size)) ? B_OK : B_NAME_IN_USE;
}

// Sets the row's kernel name. The rows of a listing serve again for the next file, which mostly
// has the same names in the same order: a name that is there already is not copied again.
void setKernelName(std::string_view kernelName, platform::AttrRow* attr) {
  if (attr->kernelName != kernelName) {
    attr->kernelName.assign(kernelName);
  }
}

// Fills the attribute from the stored value of its kernel name, as the listing shows it.
void decodeInto(std::string_view kernelName, std::string_view stored, platform::AttrRow* attr) {
  std::string_view value;
  type_code type = sorv::codec::decode(kernelName, stored, &attr->name, &value);
  attr->status = B_OK;
  attr->hasValue = true;
  attr->info = {type, int64_t(value.size())};
  attr->value.assign(value);
}

// Fills the attribute from the stored value of its kernel name as a raw value under that name,
// as a kernel name asks for it.
void rawInto(std::string_view kernelName, std::string_view stored, platform::AttrRow* attr) {
  sorv::codec::rawShownName(kernelName, &attr->name);
  attr->status = B_OK;
  attr->hasValue = true;
  attr->info = {B_RAW_TYPE, int64_t(stored.size())};
  attr->value.assign(stored);
}

// Fills the attribute from the whole stored value of its kernel name as the name asked for it:
// B_ENTRY_NOT_FOUND for a typed name whose value holds no type code.
status_t fetchedInto(bool typed, std::string_view kernelName, std::string_view stored,
                     platform::AttrRow* attr) {
  if (!hasForm(typed, stored.size())) {
    return B_ENTRY_NOT_FOUND;
  }
  setKernelName(kernelName, attr);
  if (typed) {
    decodeInto(kernelName, stored, attr);
  } else {
    rawInto(kernelName, stored, attr);
  }
  return B_OK;
}

// Whether one call on the kernel name tells its outcome by its errno alone: one of a user name,
// which the kernel keeps to regular files and directories, refusing a write to any other file
// (EPERM) and finding nothing on a read of one (ENODATA), and which a file system without user
// attributes refuses for every file (EOPNOTSUPP). A name of another namespace may be readable on
// a file system that has no user attributes (security. and trusted. on older tmpfs), where the
// volume's facts decide.
bool toldByOneCall(std::string_view kernelName) {
  return kernelName.substr(0, 5) == "user.";
}

// Whether what is at the location is a regular file or a directory, the only files whose user
// attributes the kernel looks for: ENODATA from a read of one is then a missing attribute.
bool holdsUserAttrs(const Location& entry) {
  Stat st = statAt(entry, STATX_TYPE);
  return st.status == B_OK && (S_ISREG(st.info.stx_mode) || S_ISDIR(st.info.stx_mode));
}

// One attribute of a listing; false when it vanished since the list was taken. The kernel name
// lies in the name list, where a NUL byte ends it.
bool listOne(const Location& entry, std::string_view kernelName, bool values,
             platform::AttrRow* attr) {
  setKernelName(kernelName, attr);
  attr->hasValue = false;
  attr->value.clear();
  bool typed = !sorv::codec::typedNameOf(kernelName).empty();
  if (!typed && !values) {
    sorv::codec::rawShownName(kernelName, &attr->name);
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
      attr->name.assign(sorv::codec::typedNameOf(kernelName));
    } else {
      sorv::codec::rawShownName(kernelName, &attr->name);
    }
    attr->status = read;
    return true;
  }
  decodeInto(kernelName, stored, attr);
  return true;
}

// The bytes that a rename writes under the new name for the stored value of the old one:
// B_ENTRY_NOT_FOUND when the old name asked for a typed attribute and the value is none,
// B_BAD_VALUE when the new name cannot hold it.
status_t renamedValue(bool oldTyped, bool newTyped, const std::string& stored, std::string* copy) {
  if (!hasForm(oldTyped, stored.size())) {
    return B_ENTRY_NOT_FOUND;
  }
  if (newTyped) {
    // A raw attribute given a typed name keeps its bytes under the raw type.
    *copy = oldTyped ? stored : sorv::codec::encodeTyped(B_RAW_TYPE, stored);
    return B_OK;
  }
  // A kernel name cannot carry a type code.
  if (oldTyped) {
    return B_BAD_VALUE;
  }
  *copy = stored;
  return B_OK;
}

// The name list of the thread's latest listing, whose memory serves the next.
struct KeptNameList {
  std::string names;
};

}  // namespace

status_t listAttrs(const std::string& path, platform::NodeIdentity* identity, bool values,
                   std::vector<platform::AttrRow>* attrs) {
  // Kept from one listing to the next, so that its memory serves again.
  KeptNameList* kept = platform::PerThread<KeptNameList>::get();
  std::string local;
  std::string& list = kept != nullptr ? kept->names : local;
  // An attribute listed and then gone tells that the file changed during the listing, also where
  // its change time is unknown.
  bool vanished = false;
  // A name list that was empty is one call's view, which needs no confirming.
  bool empty = false;
  auto listing = [&] {
    vanished = false;
    empty = false;
    size_t count = 0;
    Location entry = locate(path, false);
    status_t listed = kernel::listNames(entry, &list);
    if (listed != B_OK) {
      return listed == B_ENTRY_NOT_FOUND ? B_ENTRY_GONE : listed;
    }
    empty = list.empty();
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
      } else {
        vanished = true;
      }
    }
    attrs->resize(count);
    return B_OK;
  };
  status_t status = onOneInode(path, identity, listing, &vanished, &empty);
  if (status != B_OK) {
    attrs->clear();
  }
  return status;
}

status_t fetchAttr(const std::string& path, platform::NodeIdentity* identity, const char* name,
                   platform::AttrRow* attr) {
  bool typed;
  std::string kernelName;
  if (status_t status = resolve(name, &kernelName, &typed); status != B_OK) {
    return status;
  }
  // One read of the whole value shows one moment of the file at the path, which is all the
  // identity check would make sure of: nothing is looked at around it, and the identity is left
  // as it is. So is a missing attribute. Any other failure may come of a file removed or replaced
  // since its entry was set, which the checked read tells apart (B_ENTRY_GONE). An identity that
  // a directory's read told of is confirmed by the checked read.
  std::string_view read;
  if (!identity->changeUnknown) {
    int error;
    status_t status = kernel::readValue(Location{AT_FDCWD, path.c_str(), path.c_str()},
                                        kernelName.c_str(), kFirstValueSize, &read, &error);
    if (status == B_OK) {
      return fetchedInto(typed, kernelName, read, attr);
    }
    if (error == ENODATA) {
      return B_ENTRY_NOT_FOUND;
    }
  }
  return onOneInode(path, identity, [&] {
    status_t status =
        kernel::readValue(locate(path, false), kernelName.c_str(), kFirstValueSize, &read);
    return status == B_OK ? fetchedInto(typed, kernelName, read, attr) : status;
  });
}

status_t fetchAttrAtPath(const std::string& path, const char* name, bool follow,
                         platform::AttrRow* attr) {
  bool typed;
  std::string kernelName;
  if (resolve(name, &kernelName, &typed) != B_OK || !toldByOneCall(kernelName)) {
    return B_ENTRY_NOT_CONFIRMED;
  }
  Location whole{AT_FDCWD, path.c_str(), path.c_str(), follow};
  std::string_view stored;
  int error;
  if (kernel::readValue(whole, kernelName.c_str(), kFirstValueSize, &stored, &error) == B_OK) {
    // A user attribute read is one of a regular file or a directory on a file system that has
    // user attributes: all that setting up the entry would find out first.
    return fetchedInto(typed, kernelName, stored, attr);
  }
  // ENODATA is also what a read finds on a symbolic link or a device, whose message says more
  // (and on a file system without user attributes, that it has none): the file's type tells.
  if (error == ENODATA && holdsUserAttrs(whole)) {
    return B_ENTRY_NOT_FOUND;
  }
  return B_ENTRY_NOT_CONFIRMED;
}

namespace {

// A walk names an entry it has just found: a failure of the one read tells what it meets.
// Nothing at the path is an entry gone since it was found, never an attribute that is missing. The
// error is the errno of the failed call, which ENOENT and ENODATA tell apart where their statuses
// do not.
status_t oneReadStatus(status_t status, int error) {
  if ((status == B_ENTRY_NOT_FOUND && error == ENOENT) ||
      status == platform::statusFromErrno(ENOTDIR)) {
    return B_ENTRY_GONE;
  }
  // A name that the kernel refuses (a namespace with nothing after it: EINVAL) or a namespace
  // that the file system does not hold is an attribute that the file does not have.
  if (status == platform::statusFromErrno(EOPNOTSUPP) || status == B_BAD_VALUE) {
    return B_ENTRY_NOT_FOUND;
  }
  return status;
}

}  // namespace

status_t readKernelAttr(const std::string& path, const char* kernelName, std::string* stored) {
  std::string_view read;
  int error = 0;
  status_t status =
      kernel::readValue(locate(path, false), kernelName, kFirstValueSize, &read, &error);
  stored->assign(read);
  return oneReadStatus(status, error);
}

status_t listKernelNames(const std::string& path, std::string* names) {
  status_t status = kernel::listNames(locate(path, false), names);
  if (status == platform::statusFromErrno(EOPNOTSUPP)) {
    names->clear();
    return B_OK;
  }
  // A list that fails says nothing of a missing attribute: ENOENT is the file's.
  return oneReadStatus(status, status == B_ENTRY_NOT_FOUND ? ENOENT : 0);
}

status_t writeAttr(const std::string& path, const char* name, type_code type,
                   std::string_view bytes, bool create) {
  bool typed;
  std::string kernelName;
  if (status_t status = resolve(name, &kernelName, &typed); status != B_OK) {
    return status;
  }
  // A kernel name has no room for a type: it takes the bytes as they are stored.
  if (!typed && type != B_RAW_TYPE) {
    return B_BAD_VALUE;
  }
  // The kernel name of a typed name may hold a raw value, which the listing shows under the
  // kernel name: replacing it would lose that attribute without a word.
  if (typed && !create) {
    status_t found = typedFormAt(path, kernelName);
    if (found != B_OK && found != B_ENTRY_NOT_FOUND) {
      return found;
    }
  }
  return kernel::writeValue(path.c_str(), kernelName.c_str(),
                            typed ? sorv::codec::encodeTyped(type, bytes) : std::string(bytes),
                            create);
}

status_t removeAttr(const std::string& path, const char* name) {
  bool typed;
  std::string kernelName;
  if (status_t status = resolve(name, &kernelName, &typed); status != B_OK) {
    return status;
  }
  // A raw value under the kernel name of a typed name is shown under the kernel name: the typed
  // attribute is not there.
  if (typed) {
    status_t found = typedFormAt(path, kernelName);
    if (found != B_OK) {
      return found == B_NAME_IN_USE ? B_ENTRY_NOT_FOUND : found;
    }
  }
  return kernel::removeValue(path.c_str(), kernelName.c_str());
}

status_t writeAttrAtPath(const std::string& path, const char* name, type_code type,
                         std::string_view bytes, bool create, bool follow) {
  bool typed;
  std::string kernelName;
  if (resolve(name, &kernelName, &typed) != B_OK || !toldByOneCall(kernelName) ||
      (!typed && type != B_RAW_TYPE)) {
    return B_ENTRY_NOT_CONFIRMED;
  }
  Location whole{AT_FDCWD, path.c_str(), path.c_str(), follow};
  // A raw value may not be replaced under the kernel name of a typed name, and create replaces
  // nothing: both ask first what is there. An attribute there already is refused by the set-up
  // entry, whose volume may be read-only, which the kernel would say first.
  int flags = 0;
  if (typed || create) {
    int64_t size = 0;
    int error;
    if (kernel::valueSize(whole, kernelName.c_str(), &size, &error) == B_OK) {
      if (create || !hasForm(typed, size_t(size))) {
        return B_ENTRY_NOT_CONFIRMED;
      }
    } else if (error == ENODATA) {
      // Where the file system honours it, a raw value written meanwhile is not replaced.
      flags = XATTR_CREATE;
    } else {
      return B_ENTRY_NOT_CONFIRMED;
    }
  }
  // A written user attribute is one of a regular file or a directory on a writable volume that
  // has user attributes; every failure is told by the set-up entry.
  int error =
      kernel::setValue(whole, kernelName.c_str(),
                       typed ? sorv::codec::encodeTyped(type, bytes) : std::string(bytes), flags);
  return error == 0 ? B_OK : B_ENTRY_NOT_CONFIRMED;
}

status_t removeAttrAtPath(const std::string& path, const char* name, bool follow) {
  bool typed;
  std::string kernelName;
  if (resolve(name, &kernelName, &typed) != B_OK || !toldByOneCall(kernelName)) {
    return B_ENTRY_NOT_CONFIRMED;
  }
  Location whole{AT_FDCWD, path.c_str(), path.c_str(), follow};
  if (typed) {
    int64_t size = 0;
    int error;
    if (kernel::valueSize(whole, kernelName.c_str(), &size, &error) != B_OK ||
        !hasForm(true, size_t(size))) {
      return B_ENTRY_NOT_CONFIRMED;
    }
  }
  // The kernel refuses a read-only volume (EROFS) and any file but a regular file or a directory
  // (EPERM) before it looks for a user attribute, and a file system without them has none to
  // look for (EOPNOTSUPP): ENODATA is a missing attribute of a file that has them.
  int error = kernel::removeValue(whole, kernelName.c_str());
  if (error == 0) {
    return B_OK;
  }
  return error == ENODATA ? B_ENTRY_NOT_FOUND : B_ENTRY_NOT_CONFIRMED;
}

status_t writeKernelAttr(const std::string& path, const char* kernelName, std::string_view bytes,
                         bool create) {
  if (kernelName == nullptr || kernelName[0] == '\0' ||
      strlen(kernelName) > sorv::codec::kMaxNameLength) {
    return B_BAD_VALUE;
  }
  return kernel::writeValue(path.c_str(), kernelName, bytes, create);
}

status_t removeKernelAttr(const std::string& path, const char* kernelName) {
  if (kernelName == nullptr || kernelName[0] == '\0' ||
      strlen(kernelName) > sorv::codec::kMaxNameLength) {
    return B_BAD_VALUE;
  }
  return kernel::removeValue(path.c_str(), kernelName);
}

status_t renameAttr(const std::string& path, const char* oldName, const char* newName) {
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
  if (sorv::codec::isAccessList(oldKernel) || sorv::codec::isAccessList(newKernel)) {
    return B_NOT_ALLOWED;
  }
  // Another process may write the old name after it was read, and removing it would then lose
  // a write that its writer saw succeed. So the old name is read again right before it is
  // removed, and while it holds another value than the one copied, that value is copied
  // instead; only a write that lands between the last read and the removal is lost. The reads
  // go through the whole path, as the writes and the removal do, so that all meet one entry.
  Location whole{AT_FDCWD, path.c_str(), path.c_str()};
  // Another file may take the path meanwhile. The file there is looked at before the first read
  // and after each, as a listing checks it, so that no value of one file is written to another
  // and nothing is removed from a file that did not get the copy: once another file, or none, is
  // there, the rename stops and leaves it alone, and a copy stays on the file that got it.
  SeenFile file;
  if (status = file.look(whole); status != B_OK) {
    return status;
  }
  bool lost = false;
  std::string copied;
  std::string stored;
  std::string copy;
  int copies = 0;
  try {
    for (;; ++copies) {
      status = kernel::readValue(whole, oldKernel.c_str(), kFirstValueSize, &stored);
      if (!file.stillThere(whole)) {
        lost = true;
        status = busyOrGone(path);
        break;
      }
      if (status == B_OK && copies > 0 && stored == copied) {
        status = kernel::removeValue(path.c_str(), oldKernel.c_str());
        break;
      }
      if (status == B_OK) {
        status = copies < kMaxCopies ? renamedValue(oldTyped, newTyped, stored, &copy) : B_BUSY;
      }
      if (status == B_OK) {
        // The first copy must not replace an attribute that is there already.
        status = kernel::writeValue(path.c_str(), newKernel.c_str(), copy, copies == 0);
      }
      if (status != B_OK) {
        break;
      }
      copied.swap(stored);
    }
  } catch (const std::bad_alloc&) {
    // A value read again may not fit in memory: the copy is undone as for any other failure.
    status = B_NO_MEMORY;
  }
  // On failure the copy is undone: an old name that is gone now was removed before the rename,
  // which then found nothing, and one that kept changing stays with its latest value.
  if (status != B_OK && copies > 0 && !lost && file.stillThere(whole)) {
    kernel::removeValue(path.c_str(), newKernel.c_str());
  }
  return status;
}

}  // namespace linuxos::attrs
