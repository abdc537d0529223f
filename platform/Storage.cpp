/*
 * Holds the process-wide storage pointer, the object that answers while it is null, and the
 * answers of a storage that leaves optional calls out. storage() reads the pointer on each call,
 * so callers get a usable object before and after setStorage or setDefaultStorage runs. The two
 * sets of answers differ: NoStorage reports that nothing is installed, while the base class
 * methods mostly report that this storage lacks the call, which lets a caller take another route.
 * Installed objects are borrowed: nothing here deletes them.
 */
#include "platform/Storage.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

namespace platform {
namespace {

// What the calls meet while no storage is installed: each fails with B_NO_STORAGE, which says so,
// rather than with a status that a caller would take for one of a file's (a missing file).
class NoStorage final : public Storage {
 public:
  // This call has no status to return, so the failure travels in the info; its other fields keep
  // their defaults, such as exists false and volume -1.
  EntryInfo statEntry(const std::string&) override {
    EntryInfo info;
    info.status = B_NO_STORAGE;
    return info;
  }
  status_t probeVolume(int32_t, VolumeInfo*) override { return B_NO_STORAGE; }
  status_t openNode(const std::string&) override { return B_NO_STORAGE; }
  status_t followLink(const std::string&, std::string*) override { return B_NO_STORAGE; }
  status_t listAttrs(const std::string&, NodeIdentity*, bool, std::vector<AttrRow>*) override {
    return B_NO_STORAGE;
  }
  status_t fetchAttr(const std::string&, NodeIdentity*, const char*, AttrRow*) override {
    return B_NO_STORAGE;
  }
  status_t readKernelAttr(const std::string&, const char*, std::string*) override {
    return B_NO_STORAGE;
  }
  status_t listKernelNames(const std::string&, std::string*) override { return B_NO_STORAGE; }
  status_t writeAttr(const std::string&, const char*, type_code, std::string_view, bool) override {
    return B_NO_STORAGE;
  }
  status_t removeAttr(const std::string&, const char*) override { return B_NO_STORAGE; }
  status_t fetchAttrAtPath(const std::string&, const char*, bool, AttrRow*) override {
    return B_NO_STORAGE;
  }
  status_t writeAttrAtPath(const std::string&, const char*, type_code, std::string_view, bool,
                           bool) override {
    return B_NO_STORAGE;
  }
  status_t removeAttrAtPath(const std::string&, const char*, bool) override { return B_NO_STORAGE; }
  status_t writeKernelAttr(const std::string&, const char*, std::string_view, bool) override {
    return B_NO_STORAGE;
  }
  status_t removeKernelAttr(const std::string&, const char*) override { return B_NO_STORAGE; }
  status_t renameAttr(const std::string&, const char*, const char*) override {
    return B_NO_STORAGE;
  }
  status_t mimeSchema(const char*, const BMessage**) override { return B_NO_STORAGE; }
  bool isTerminal(int) override { return false; }
  status_t workingDirectory(DirectoryHandle*) override { return B_NO_STORAGE; }
  status_t duplicateDirectory(const DirectoryHandle&, DirectoryHandle*) override {
    return B_NO_STORAGE;
  }
  status_t openDirectory(const DirectoryHandle&, const std::string&, DirectoryHandle*, uint64_t*,
                         uint64_t*) override {
    return B_NO_STORAGE;
  }
  status_t readDirectory(const DirectoryHandle&, DirectoryBuffer*,
                         DirectoryEntries* entries) override {
    // The caller may reuse its entries, and those of an earlier read must not pass for this
    // directory's.
    entries->clear();
    return B_NO_STORAGE;
  }
};

NoStorage gNoStorage;
// Null means none is installed; storage() turns it into gNoStorage, so the null never reaches a
// caller.
std::atomic<Storage*> gInstalled{nullptr};

}  // namespace

status_t Storage::followLink(const std::string& path, std::string* target) {
  // Copying the path may need memory; the exception becomes a status here.
  try {
    *target = path;
  } catch (const std::bad_alloc&) {
    return B_NO_MEMORY;
  }
  return B_OK;
}

status_t Storage::readKernelAttr(const std::string&, const char*, std::string*) {
  // Differs from B_ENTRY_NOT_FOUND, which would claim that the attribute was looked for.
  return B_NO_INIT;
}

status_t Storage::listKernelNames(const std::string&, std::string*) {
  return B_NO_INIT;
}

status_t Storage::fetchAttrAtPath(const std::string&, const char*, bool, AttrRow*) {
  // Sends the caller to set the entry up and use fetchAttr instead.
  return B_ENTRY_NOT_CONFIRMED;
}

status_t Storage::writeAttrAtPath(const std::string&, const char*, type_code, std::string_view,
                                  bool, bool) {
  return B_ENTRY_NOT_CONFIRMED;
}

status_t Storage::removeAttrAtPath(const std::string&, const char*, bool) {
  return B_ENTRY_NOT_CONFIRMED;
}

status_t Storage::workingDirectory(DirectoryHandle*) {
  return statusFromErrno(ENOTSUP);
}

status_t Storage::duplicateDirectory(const DirectoryHandle&, DirectoryHandle*) {
  return statusFromErrno(ENOTSUP);
}

status_t Storage::openDirectory(const DirectoryHandle&, const std::string&, DirectoryHandle*,
                                uint64_t*, uint64_t*) {
  return statusFromErrno(ENOTSUP);
}

status_t Storage::readDirectory(const DirectoryHandle&, DirectoryBuffer*,
                                DirectoryEntries* entries) {
  entries->clear();
  return statusFromErrno(ENOTSUP);
}

// Nothing to close: the base class calls that would give a handle all fail.
void Storage::closeDirectory(int) {}

bool Storage::unshareWorkingDirectory() {
  return false;
}

bool Storage::enterDirectory(const DirectoryHandle&) {
  return false;
}

int64_t copyValue(std::string_view value, int64_t offset, void* buffer, size_t length) {
  if (offset < 0 || uint64_t(offset) >= value.size()) {
    return 0;
  }
  // The check above keeps the subtraction from wrapping. With 10 bytes, offset 7 and length 8,
  // min(8, 3) copies 3; offset 10 has returned 0 already.
  size_t count = std::min(length, value.size() - size_t(offset));
  memcpy(buffer, value.data() + offset, count);
  return int64_t(count);
}

Storage& storage() {
  // Pairs with the release in setStorage, so a thread that sees the pointer also sees the object's
  // construction.
  Storage* installed = gInstalled.load(std::memory_order_acquire);
  return installed != nullptr ? *installed : gNoStorage;
}

void setStorage(Storage* installed) {
  gInstalled.store(installed, std::memory_order_release);
}

void setDefaultStorage(Storage* fallback) {
  // Made by every caller that installs the machine's storage, which may be a call on each of many
  // threads: a read leaves the line shared between them, where an exchange would take it from
  // all of them every time.
  if (gInstalled.load(std::memory_order_acquire) != nullptr) {
    return;
  }
  Storage* none = nullptr;
  // Two threads may both have read null above; the exchange lets one pointer in, and the loser's
  // call changes nothing but its local none.
  gInstalled.compare_exchange_strong(none, fallback, std::memory_order_acq_rel);
}

}  // namespace platform
