/*
 * Reads an entry in two steps, its facts and then its attributes, and keeps their failures apart.
 * readEntry returns only the status of the facts; what went wrong with the attributes stays in the
 * entry beside the values that could be read, so a caller has to look at both.
 */
#include "index/FileRead.h"

#include "codec/AttrNames.h"
#include "index/Values.h"
#include "linux/EntryStatus.h"
#include "linux/KernelAttrs.h"

namespace sorv::index {
namespace {

// The first read of a value asks for this many bytes, which most values fit.
constexpr size_t kFirstRead = 256;

}  // namespace

linuxos::Location atPath(const std::string& path) {
  return linuxos::wholePath(path);
}

bool EntryFacts::isDirectory() const {
  return linuxos::isDirectoryMode(mode);
}

// True when both are the same file. Inode numbers are used again after a file is deleted, which
// the birth time shows; where neither side has one, the other three decide. Only the type bits of
// the mode count, so a chmod does not make another file.
bool EntryFacts::sameFile(const EntryFacts& other) const {
  return device == other.device && inode == other.inode &&
         linuxos::fileTypeOf(mode) == linuxos::fileTypeOf(other.mode) &&
         hasBirth == other.hasBirth && (!hasBirth || born == other.born);
}

status_t statEntry(const linuxos::Location& at, EntryFacts* facts) {
  linuxos::EntryStatus status;
  status_t found = linuxos::entryStatus(at, &status);
  if (found != B_OK) {
    return found;
  }
  facts->device = status.device;
  facts->inode = status.inode;
  facts->mode = status.mode;
  facts->uid = status.uid;
  facts->gid = status.gid;
  facts->size = status.size;
  facts->modified = status.modified;
  facts->changed = status.changed;
  facts->hasBirth = status.hasBirth;
  facts->born = status.born;
  return B_OK;
}

status_t readValues(const linuxos::Location& at, const NameFilter& names, ReadEntry* entry) {
  entry->values.clear();
  entry->attributes = B_OK;
  std::string list;
  status_t listed = linuxos::kernel::listNames(at, &list);
  if (listed != B_OK) {
    entry->attributes = listed;
    return listed;
  }
  for (size_t start = 0; start < list.size();) {
    size_t end = list.find('\0', start);
    if (end == std::string::npos) {
      end = list.size();
    }
    // The list holds names each ended by a NUL byte; a last one without it runs to the end of the
    // list.
    std::string_view kernel(list.data() + start, end - start);
    start = end + 1;
    if (kernel.empty() || !names.matches(kernel)) {
      continue;
    }
    std::string name(kernel);
    std::string_view value;
    status_t read = linuxos::kernel::readValue(at, name.c_str(), kFirstRead, &value);
    if (read == B_ENTRY_NOT_FOUND) {
      continue;
    }
    // One unreadable attribute does not stop the others; the status kept is that of the last
    // failure.
    if (read != B_OK) {
      entry->attributes = read;
      continue;
    }
    EntryValue& kept = entry->values.emplace_back();
    kept.kernel = std::move(name);
    kept.storedSize = value.size();
    // A typed value too short for a type code has no header to set apart.
    size_t header = codec::typedNameOf(kept.kernel).empty() || value.size() < codec::kTypeHeaderSize
                        ? 0
                        : codec::kTypeHeaderSize;
    // The limit counts the bytes after the type code. An untyped value above it is stored empty,
    // and only storedSize tells it from a value that is empty in the file.
    kept.stored.assign(value.size() - header > kLargestKept ? value.substr(0, header) : value);
  }
  return entry->attributes;
}

// Clears the old values before statx, so that an entry used again does not keep them when statx
// fails.
status_t readEntry(const linuxos::Location& at, const NameFilter& names, ReadEntry* entry) {
  entry->values.clear();
  entry->attributes = B_OK;
  status_t status = statEntry(at, &entry->facts);
  if (status != B_OK) {
    return status;
  }
  readValues(at, names, entry);
  return B_OK;
}

}  // namespace sorv::index
