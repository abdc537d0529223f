// The storage of a Linux machine: entries are found with lstat, attributes are the entry's own
// extended attributes (the l*xattr calls, so a final symbolic link is never followed and no file
// is ever opened), volumes come from the mount table, and the MIME database is a folder of
// schema files under the XDG data folders.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AttrCodec.h"
#include "platform/Message.h"
#include "platform/MimeType.h"
#include "platform/Schema.h"
#include "platform/Storage.h"
#include "platform/Syscalls.h"

namespace platform {
namespace {

// A value or name list that keeps changing size under us is given up after this many reads.
constexpr int kMaxAttempts = 8;
// The first read of a value uses a buffer this large: the kernel allocates as much as it is
// offered, so a small first try is cheap and holds most values.
constexpr size_t kFirstValueSize = 4096;
constexpr size_t kFirstListSize = 4096;
constexpr size_t kMaxValueSize = 65536;
constexpr size_t kMaxListSize = 65536;
// Kernel attribute names are at most 255 bytes.
constexpr size_t kMaxKernelName = 255;
// A schema file larger than this is not read.
constexpr off_t kMaxSchemaSize = 64 << 20;
constexpr size_t kMaxMountTableSize = 16 << 20;

// The kernel's own 32-bit form of a device number: 12 bits of major, 20 of minor.
int32_t encodeDevice(dev_t device) {
  return int32_t((uint32_t(major(device)) << 20) | (uint32_t(minor(device)) & 0xfffff));
}

dev_t decodeDevice(int32_t device) {
  return makedev(uint32_t(device) >> 20, uint32_t(device) & 0xfffff);
}

// The pieces of a text between separators, empty pieces included.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(separator, start);
    pieces.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) {
      return pieces;
    }
    start = end + 1;
  }
}

std::string dirnameOf(const std::string& path) {
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) {
    return "/";
  }
  size_t slash = path.rfind('/', end);
  if (slash == std::string::npos) {
    return ".";
  }
  size_t last = path.find_last_not_of('/', slash);
  return last == std::string::npos ? "/" : path.substr(0, last + 1);
}

// An absolute form of the path with ".", ".." and repeated slashes folded away by their text
// alone; it only serves to tell apart several mounts of one device.
std::string lexicalAbsolute(const std::string& path) {
  static const std::string cwd = [] {
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
      if (errno != ERANGE || buffer.size() > (1 << 20)) {
        return std::string("/");
      }
      buffer.resize(buffer.size() * 2);
    }
    return std::string(buffer.data());
  }();
  std::string full = !path.empty() && path[0] == '/' ? path : cwd + "/" + path;
  std::vector<std::string_view> parts;
  for (std::string_view part : split(full, '/')) {
    if (part == "..") {
      if (!parts.empty()) {
        parts.pop_back();
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
  }
  std::string result;
  for (std::string_view part : parts) {
    result += '/';
    result += part;
  }
  return result.empty() ? "/" : result;
}

bool isUnder(const std::string& path, const std::string& mountPoint) {
  if (mountPoint == "/") {
    return true;
  }
  return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
         (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

struct Mount {
  dev_t device;
  std::string mountPoint;
  bool readOnly;
};

bool hasOption(std::string_view options, std::string_view option) {
  for (std::string_view piece : split(options, ',')) {
    if (piece == option) {
      return true;
    }
  }
  return false;
}

// Mount points in the mount table escape blanks, tabs, newlines and backslashes as \ooo.
std::string unescapeMountField(std::string_view field) {
  std::string result;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
        field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
      result.push_back(
          char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
      i += 3;
    } else {
      result.push_back(field[i]);
    }
  }
  return result;
}

// Reads to the end, or fails past the limit; closes the descriptor.
bool readAll(int fd, size_t limit, std::string* text) {
  text->clear();
  char buffer[65536];
  bool ok = true;
  for (;;) {
    ssize_t count = read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      ok = count == 0;
      break;
    }
    text->append(buffer, size_t(count));
    if (text->size() > limit) {
      ok = false;
      break;
    }
  }
  close(fd);
  return ok;
}

bool readWholeFile(const std::string& path, off_t limit, std::string* text) {
  // O_NONBLOCK keeps a FIFO put in place of the file from blocking the open.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return false;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > limit) {
    close(fd);
    return false;
  }
  return readAll(fd, size_t(limit), text);
}

std::vector<Mount> readMountTable() {
  std::vector<Mount> mounts;
  std::string text;
  // The mount table is a proc file whose size stat does not tell: it is read to its end.
  int fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0 || !readAll(fd, kMaxMountTableSize, &text)) {
    return mounts;
  }
  for (std::string_view line : split(text, '\n')) {
    // Fields: id, parent id, major:minor, root, mount point, mount options, optional fields,
    // "-", file system type, source, super options.
    std::vector<std::string_view> fields = split(line, ' ');
    if (fields.size() < 6) {
      continue;
    }
    unsigned int majorNumber = 0;
    unsigned int minorNumber = 0;
    if (sscanf(std::string(fields[2]).c_str(), "%u:%u", &majorNumber, &minorNumber) != 2) {
      continue;
    }
    bool readOnly = hasOption(fields[5], "ro");
    for (size_t i = 6; i + 3 < fields.size(); ++i) {
      if (fields[i] == "-") {
        readOnly = readOnly || hasOption(fields[i + 3], "ro");
        break;
      }
    }
    mounts.push_back(
        Mount{makedev(majorNumber, minorNumber), unescapeMountField(fields[4]), readOnly});
  }
  return mounts;
}

struct Hint {
  std::string path;
  mode_t mode;
};

class LinuxStorage final : public Storage {
 public:
  EntryInfo statEntry(const std::string& path) override {
    EntryInfo info;
    struct stat st;
    if (sys::calls().lstat(path.c_str(), &st) != 0) {
      int error = errno;
      info.status = statusFromErrno(error);
      // Nothing is there only when the path or one of its folders is missing; for every other
      // failure something may be there.
      info.exists = error != ENOENT && error != ENOTDIR;
      return info;
    }
    info.status = B_OK;
    info.exists = true;
    info.device = encodeDevice(st.st_dev);
    // A volume is asked for by device id alone; the latest entry seen on the device tells where
    // on it to look, which matters for bind mounts and for devices the mount table lacks.
    fHints[info.device] = Hint{path, st.st_mode};
    return info;
  }

  status_t probeVolume(int32_t device, VolumeInfo* info) override {
    auto hint = fHints.find(device);
    if (hint == fHints.end()) {
      return B_ENTRY_NOT_FOUND;
    }
    const std::string& path = hint->second.path;
    mode_t mode = hint->second.mode;
    if (!fMountsRead) {
      fMounts = readMountTable();
      fMountsRead = true;
    }
    dev_t dev = decodeDevice(device);
    auto known = fDevices.find(device);
    if (known == fDevices.end()) {
      known = fDevices.emplace(device, probeDevice(dev, path, mode)).first;
    }
    const DeviceVolume& volume = known->second;
    info->knowsAttr = volume.knowsAttr;
    info->knowsMime = volume.knowsAttr;
    info->knowsQuery = volume.knowsAttr;
    if (volume.onlyMount != nullptr) {
      // The device is mounted once: the mount table tells all, with no call per file.
      info->isReadOnly = volume.onlyMount->readOnly;
      info->name = volume.name;
      return B_OK;
    }
    // Mounted several times (bind mounts) or not at all (a btrfs subvolume): the file's own
    // mount decides. statvfs follows a final symbolic link, so a link is measured by its folder.
    std::string where = S_ISLNK(mode) ? dirnameOf(path) : path;
    struct statvfs fs;
    if (sys::calls().statvfs(where.c_str(), &fs) != 0) {
      return statusFromErrno(errno);
    }
    info->isReadOnly = (fs.f_flag & ST_RDONLY) != 0;
    std::string folder = S_ISDIR(mode) ? path : dirnameOf(path);
    info->name =
        volume.mountCount == 0 ? volume.name : displayName(bestMount(dev, lexicalAbsolute(folder)));
    return B_OK;
  }

  status_t openNode(const std::string& path) override {
    struct stat st;
    return sys::calls().lstat(path.c_str(), &st) == 0 ? B_OK : statusFromErrno(errno);
  }

  status_t listAttrs(const std::string& path, std::vector<AttrListing>* names) override {
    names->clear();
    std::string list;
    status_t status = listKernelNames(path, &list);
    if (status != B_OK) {
      return status;
    }
    std::string value;
    for (std::string_view piece : split(list, '\0')) {
      if (piece.empty()) {
        continue;
      }
      std::string kernelName(piece);
      AttrListing entry;
      std::string_view typedName = codec::typedNameOf(kernelName);
      if (typedName.empty()) {
        entry.name = kernelName;
        names->push_back(std::move(entry));
        continue;
      }
      // Whether the attribute is typed shows only in its value, which is read now.
      status_t read = readValue(path, kernelName, kFirstValueSize, &value);
      if (read == B_ENTRY_NOT_FOUND) {
        continue;  // removed since the list was taken
      }
      if (read != B_OK) {
        // Listed but not readable: most likely typed, and shown under that name.
        entry.name = std::string(typedName);
      } else {
        codec::Decoded decoded = codec::decode(kernelName, value);
        entry.name = std::move(decoded.name);
        entry.hasInfo = true;
        entry.info = {decoded.type, int64_t(decoded.value.size())};
        entry.hasValue = true;
        entry.value = std::string(decoded.value);
      }
      names->push_back(std::move(entry));
    }
    return B_OK;
  }

  status_t attrInfo(const std::string& path, const char* name, attr_info* info) override {
    bool typed;
    std::string kernelName;
    status_t status = resolve(name, &kernelName, &typed);
    if (status != B_OK) {
      return status;
    }
    if (typed || !codec::typedNameOf(kernelName).empty()) {
      std::string value;
      type_code type;
      status = readStored(path, kernelName, typed, kFirstValueSize, &value, &type);
      if (status != B_OK) {
        return status;
      }
      *info = {type, int64_t(value.size())};
      return B_OK;
    }
    ssize_t size = sys::calls().lgetxattr(path.c_str(), kernelName.c_str(), nullptr, 0);
    if (size < 0) {
      return statusFromErrno(errno);
    }
    *info = {B_RAW_TYPE, int64_t(size)};
    return B_OK;
  }

  int64_t readAttr(const std::string& path, const char* name, int64_t offset, void* buffer,
                   size_t length) override {
    bool typed;
    std::string kernelName;
    status_t status = resolve(name, &kernelName, &typed);
    if (status != B_OK) {
      return status;
    }
    std::string value;
    size_t first = std::min(kMaxValueSize, size_t(offset) + length + codec::kTypeHeaderSize);
    type_code type;
    status = readStored(path, kernelName, typed, std::max(first, size_t(64)), &value, &type);
    if (status != B_OK) {
      return status;
    }
    return copyValue(value, offset, buffer, length);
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
    std::string value;
    type_code type;
    status = readStored(path, oldKernel, oldTyped, kFirstValueSize, &value, &type);
    if (status != B_OK) {
      return status;
    }
    std::string stored;
    if (newTyped) {
      stored = codec::encodeTyped(type, value);
    } else if (oldTyped) {
      // A kernel name cannot carry a type code: the attribute would lose its type.
      return B_BAD_VALUE;
    } else if (!codec::typedNameOf(newKernel).empty() && value.size() >= codec::kTypeHeaderSize) {
      // Under that name the value would be taken for a typed one.
      return B_BAD_VALUE;
    } else {
      stored = value;
    }
    if (sys::calls().lsetxattr(path.c_str(), newKernel.c_str(), stored.data(), stored.size(),
                               XATTR_CREATE) != 0) {
      return statusFromErrno(errno);
    }
    if (sys::calls().lremovexattr(path.c_str(), oldKernel.c_str()) != 0) {
      int error = errno;
      sys::calls().lremovexattr(path.c_str(), newKernel.c_str());
      return statusFromErrno(error);
    }
    return B_OK;
  }

  status_t mimeSchema(const char* type, BMessage* schema) override {
    schema->MakeEmpty();
    if (!BMimeType::IsValid(type)) {
      return B_BAD_VALUE;
    }
    std::string key(type);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : char(c); });
    auto cached = fSchemas.find(key);
    if (cached == fSchemas.end()) {
      cached = fSchemas.emplace(key, loadSchema(key)).first;
    }
    *schema = cached->second;
    return B_OK;
  }

 private:
  status_t resolve(const char* name, std::string* kernelName, bool* typed) {
    if (name == nullptr || name[0] == '\0') {
      return B_BAD_VALUE;
    }
    *kernelName = codec::kernelNameFor(name, typed);
    // Longer names make the kernel answer ERANGE, which would read as a value that grew.
    return kernelName->size() <= kMaxKernelName ? B_OK : B_BAD_VALUE;
  }

  // Reads the whole value of an extended attribute; a value that grows between the size query
  // and the read is read again.
  status_t readValue(const std::string& path, const std::string& kernelName, size_t first,
                     std::string* value) {
    size_t capacity = std::min(first, kMaxValueSize);
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
      value->resize(capacity);
      ssize_t count =
          sys::calls().lgetxattr(path.c_str(), kernelName.c_str(), value->data(), capacity);
      if (count >= 0) {
        value->resize(size_t(count));
        return B_OK;
      }
      if (errno != ERANGE) {
        value->clear();
        return statusFromErrno(errno);
      }
      ssize_t size = sys::calls().lgetxattr(path.c_str(), kernelName.c_str(), nullptr, 0);
      if (size < 0) {
        value->clear();
        return statusFromErrno(errno);
      }
      capacity = std::min(std::max(size_t(size), capacity + 1), kMaxValueSize);
    }
    value->clear();
    return B_BUSY;
  }

  // The value bytes and the type of an attribute in the system's form: a typed one without its
  // type header, a raw one as it is. A name that the listing would not show, since the value
  // says the attribute has the other form, is not there.
  status_t readStored(const std::string& path, const std::string& kernelName, bool typed,
                      size_t first, std::string* value, type_code* type) {
    status_t status = readValue(path, kernelName, first, value);
    if (status != B_OK) {
      return status;
    }
    bool holdsType = value->size() >= codec::kTypeHeaderSize;
    if (typed != holdsType && (typed || !codec::typedNameOf(kernelName).empty())) {
      value->clear();
      return B_ENTRY_NOT_FOUND;
    }
    *type = B_RAW_TYPE;
    if (typed) {
      *type = codec::decodeType(value->data());
      value->erase(0, codec::kTypeHeaderSize);
    }
    return B_OK;
  }

  status_t listKernelNames(const std::string& path, std::string* list) {
    size_t capacity = kFirstListSize;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
      list->resize(capacity);
      ssize_t count = sys::calls().llistxattr(path.c_str(), list->data(), capacity);
      if (count >= 0) {
        list->resize(size_t(count));
        return B_OK;
      }
      if (errno != ERANGE) {
        return statusFromErrno(errno);
      }
      ssize_t size = sys::calls().llistxattr(path.c_str(), nullptr, 0);
      if (size < 0) {
        return statusFromErrno(errno);
      }
      capacity = std::min(std::max(size_t(size), capacity + 1), kMaxListSize);
    }
    return B_BUSY;
  }

  // What is known of a device once its first entry has been seen.
  struct DeviceVolume {
    bool knowsAttr = false;
    int mountCount = 0;
    const Mount* onlyMount = nullptr;
    /// The name when it does not depend on the file: one mount, or none.
    std::string name;
  };

  DeviceVolume probeDevice(dev_t dev, const std::string& path, mode_t mode) {
    DeviceVolume volume;
    // Probed without writing: a get of a user name that nobody sets answers EOPNOTSUPP where
    // user attributes are unsupported. The kernel gives special files no user attributes
    // whatever their file system, so those are probed through their folder.
    std::string target = S_ISREG(mode) || S_ISDIR(mode) ? path : dirnameOf(path);
    errno = 0;
    volume.knowsAttr =
        sys::calls().lgetxattr(target.c_str(), "user.sorv_listattr.probe", nullptr, 0) >= 0 ||
        errno != EOPNOTSUPP;
    for (const Mount& mount : fMounts) {
      if (mount.device == dev) {
        ++volume.mountCount;
        volume.onlyMount = &mount;
      }
    }
    if (volume.mountCount != 1) {
      volume.onlyMount = nullptr;
    }
    if (volume.onlyMount != nullptr) {
      volume.name = displayName(volume.onlyMount->mountPoint);
    } else if (volume.mountCount == 0) {
      std::string folder = S_ISDIR(mode) ? path : dirnameOf(path);
      volume.name = displayName(topOfDevice(dev, lexicalAbsolute(folder)));
    }
    return volume;
  }

  // Of the mounts of a device, the one whose mount point holds the folder most closely.
  std::string bestMount(dev_t dev, const std::string& folder) const {
    const Mount* best = nullptr;
    for (const Mount& mount : fMounts) {
      if (mount.device != dev) {
        continue;
      }
      if (best == nullptr || (isUnder(folder, mount.mountPoint) &&
                              (!isUnder(folder, best->mountPoint) ||
                               mount.mountPoint.size() > best->mountPoint.size()))) {
        best = &mount;
      }
    }
    return best != nullptr ? best->mountPoint : folder;
  }

  // The file system's label where it has one, else the mount point.
  std::string displayName(const std::string& mountPoint) {
    auto label = fLabels.find(mountPoint);
    if (label == fLabels.end()) {
      label = fLabels.emplace(mountPoint, readLabel(mountPoint)).first;
    }
    return label->second.empty() ? mountPoint : label->second;
  }

  // A device that the mount table does not list (a btrfs subvolume) ends where the folders
  // above stop being on it.
  static std::string topOfDevice(dev_t dev, std::string folder) {
    while (folder != "/") {
      std::string parent = dirnameOf(folder);
      struct stat st;
      if (sys::calls().lstat(parent.c_str(), &st) != 0 || st.st_dev != dev) {
        break;
      }
      folder = parent;
    }
    return folder;
  }

  static std::string readLabel(const std::string& mountPoint) {
    int fd = open(mountPoint.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      return {};
    }
    char label[FSLABEL_MAX + 1] = {};
    std::string result;
    if (ioctl(fd, FS_IOC_GETFSLABEL, label) == 0) {
      result.assign(label, strnlen(label, FSLABEL_MAX));
    }
    close(fd);
    return result;
  }

  static std::vector<std::string> dataFolders() {
    std::vector<std::string> folders;
    const char* dataHome = getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/') {
      folders.emplace_back(dataHome);
    } else {
      const char* home = getenv("HOME");
      if (home != nullptr && home[0] == '/') {
        folders.push_back(std::string(home) + "/.local/share");
      }
    }
    const char* dataDirs = getenv("XDG_DATA_DIRS");
    std::string_view dirs =
        dataDirs != nullptr && dataDirs[0] != '\0' ? dataDirs : "/usr/local/share:/usr/share";
    for (std::string_view folder : split(dirs, ':')) {
      // Relative entries are ignored, as the XDG rules say.
      if (!folder.empty() && folder[0] == '/') {
        folders.emplace_back(folder);
      }
    }
    return folders;
  }

  // The type has passed BMimeType::IsValid, so the path stays inside the database folder.
  static BMessage loadSchema(const std::string& type) {
    static const std::vector<std::string> folders = dataFolders();
    BMessage schema;
    for (const std::string& folder : folders) {
      std::string file = folder + "/sorv_listattr/mime/" + type;
      struct stat st;
      if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        continue;
      }
      std::string text;
      if (readWholeFile(file, kMaxSchemaSize, &text)) {
        parseSchema(text, &schema);
      }
      break;
    }
    return schema;
  }

  std::map<int32_t, Hint> fHints;
  std::map<int32_t, DeviceVolume> fDevices;
  bool fMountsRead = false;
  std::vector<Mount> fMounts;
  std::map<std::string, std::string> fLabels;
  std::map<std::string, BMessage> fSchemas;
};

}  // namespace

Storage& linuxStorage() {
  static LinuxStorage instance;
  return instance;
}

}  // namespace platform
