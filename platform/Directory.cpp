#include "platform/Directory.h"

#include <algorithm>
#include <new>

#include "platform/Storage.h"

namespace platform {

void DirectoryEntries::clear() {
  fNames.clear();
  fEntries.clear();
}

void DirectoryEntries::add(std::string_view name, uint64_t inode, uint32_t type) {
  if (fNames.size() + name.size() + 1 > UINT32_MAX || name.size() > UINT16_MAX) {
    throw std::bad_alloc();
  }
  uint64_t prefix = 0;
  for (size_t i = 0; i < 8; ++i) {
    prefix = prefix << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
  }
  fEntries.push_back(
      {prefix, inode, uint32_t(fNames.size()), uint16_t(name.size()), uint16_t(type & 0170000)});
  fNames.append(name);
  fNames.push_back('\0');
}

void DirectoryEntries::sort() {
  // Unsigned bytes, as std::string compares, which is the order of find over sorted
  // directories.
  const std::string& names = fNames;
  std::sort(fEntries.begin(), fEntries.end(), [&names](const Entry& a, const Entry& b) {
    if (a.prefix != b.prefix) {
      return a.prefix < b.prefix;
    }
    // Names no longer than the prefix are all of it, padded with NUL bytes.
    if (a.length <= 8 || b.length <= 8) {
      return a.length < b.length;
    }
    return std::string_view(names.data() + a.offset + 8, a.length - 8) <
           std::string_view(names.data() + b.offset + 8, b.length - 8);
  });
}

DirectoryHandle& DirectoryHandle::operator=(DirectoryHandle&& other) noexcept {
  if (this != &other) {
    close();
    fHandle = other.fHandle;
    other.fHandle = -1;
  }
  return *this;
}

void DirectoryHandle::close() {
  if (fHandle >= 0) {
    storage().closeDirectory(fHandle);
    fHandle = -1;
  }
}

}  // namespace platform
