/*
 * Answers storage calls from maps in memory, so that a test can set up volumes, entries and faults
 * without real files. Calls that open a node or work on its attributes go through node, which
 * finds the entry and applies its nodeStatus first. Typed attributes are kept under their shown
 * names, and the calls that take kernel names translate to and from that form. The object is the
 * installed storage from its construction to its destruction, so it must outlive the code that
 * uses it.
 */
#include "tests/FakeStorage.h"

#include "codec/AttrNames.h"

#include <unistd.h>

#include <cstring>
#include <functional>

FakeStorage::FakeStorage() {
  platform::setStorage(this);
}

FakeStorage::~FakeStorage() {
  platform::setStorage(nullptr);
}

// Asking again for a known device gives the same volume, with its status and read-only flag as
// they were.
FakeStorage::Volume& FakeStorage::addVolume(int32_t device, const std::string& name) {
  Volume& volume = fVolumes[device];
  volume.info.knowsAttr = volume.info.knowsMime = volume.info.knowsQuery = true;
  volume.info.name = name;
  return volume;
}

// An entry that is already there keeps its attributes and faults; only its device is replaced.
FakeStorage::Entry& FakeStorage::addEntry(const std::string& path, int32_t device) {
  Entry& entry = fEntries[path];
  entry.device = device;
  return entry;
}

FakeStorage::Entry* FakeStorage::find(const std::string& path) {
  auto found = fEntries.find(path);
  return found == fEntries.end() ? nullptr : &found->second;
}

FakeStorage::Attr* FakeStorage::findAttr(Entry& entry, const char* name) {
  for (Attr& attr : entry.attrs) {
    if (attr.name == name) {
      return &attr;
    }
  }
  return nullptr;
}

platform::EntryInfo FakeStorage::statEntry(const std::string& path) {
  fAsked.push_back(path);
  if (fTraceFd >= 0) {
    std::string line = path + "\n";
    ssize_t ignored = write(fTraceFd, line.data(), line.size());
    (void)ignored;
  }
  platform::EntryInfo info;
  Entry* entry = find(path);
  if (entry == nullptr) {
    info.status = B_ENTRY_NOT_FOUND;
    info.exists = false;
    return info;
  }
  info.status = entry->statStatus;
  // The exists flag counts only when statStatus fails: with B_OK the entry exists even if the flag
  // is false.
  info.exists = entry->statStatus == B_OK || entry->exists;
  info.volume = entry->device;
  info.identity.known = true;
  info.identity.inode = std::hash<std::string>()(path);
  return info;
}

status_t FakeStorage::probeVolume(int32_t device, platform::VolumeInfo* info) {
  auto found = fVolumes.find(device);
  if (found == fVolumes.end()) {
    return B_ENTRY_NOT_FOUND;
  }
  if (found->second.status != B_OK) {
    return found->second.status;
  }
  *info = found->second.info;
  return B_OK;
}

// The entry is handed out even when its nodeStatus is a failure; it is null only for an unknown
// path. statStatus plays no part here.
status_t FakeStorage::node(const std::string& path, Entry** entry) {
  *entry = find(path);
  return *entry == nullptr ? B_ENTRY_NOT_FOUND : (*entry)->nodeStatus;
}

status_t FakeStorage::openNode(const std::string& path) {
  Entry* entry = nullptr;
  return node(path, &entry);
}

bool FakeStorage::describe(const Entry& entry, const Attr& attr, platform::AttrRow* listing) const {
  listing->name = attr.name;
  listing->kernelName = sorv::codec::kernelNameFor(attr.name, nullptr);
  // A value of 3 bytes with a reportedSize of 10 is listed with size 10; a reportedSize of 0
  // counts as given, since only negative ones fall back to the length.
  listing->info = {attr.type,
                   attr.reportedSize >= 0 ? attr.reportedSize : int64_t(attr.value.size())};
  listing->status = B_OK;
  auto failure = entry.infoStatus.find(attr.name);
  if (failure != entry.infoStatus.end()) {
    listing->status = failure->second;
  }
  // Only the value is replaced: without a reportedSize, a 5-byte value shrunk to "ab" is still
  // listed with size 5 but reads back as 2 bytes.
  auto shrunk = entry.shrunk.find(attr.name);
  listing->hasValue = listing->status == B_OK;
  listing->value = shrunk != entry.shrunk.end() ? shrunk->second : attr.value;
  // Any other failure keeps the row, marked with its status and with hasValue false.
  return listing->status != B_ENTRY_NOT_FOUND;
}

status_t FakeStorage::listAttrs(const std::string& path, platform::NodeIdentity*, bool,
                                std::vector<platform::AttrRow>* attrs) {
  attrs->clear();
  Entry* entry = nullptr;
  if (status_t status = node(path, &entry); status != B_OK) {
    // Nodes are asked for only after their entries were found: one that is missing now is gone.
    return status == B_ENTRY_NOT_FOUND ? B_ENTRY_GONE : status;
  }
  if (entry->listStatus != B_OK) {
    return entry->listStatus;
  }
  for (const Attr& attr : entry->attrs) {
    platform::AttrRow listing;
    if (describe(*entry, attr, &listing)) {
      attrs->push_back(listing);
    }
  }
  return B_OK;
}

status_t FakeStorage::fetchAttr(const std::string& path, platform::NodeIdentity*, const char* name,
                                platform::AttrRow* attr) {
  Entry* entry = nullptr;
  // A missing node gives B_ENTRY_NOT_FOUND here, the same as a missing attribute, where listAttrs
  // gives B_ENTRY_GONE.
  if (status_t status = node(path, &entry); status != B_OK) {
    return status;
  }
  Attr* found = findAttr(*entry, name);
  if (found == nullptr) {
    return B_ENTRY_NOT_FOUND;
  }
  describe(*entry, *found, attr);
  return attr->status;
}

namespace {

// The kernel name of an attribute of the fake: "user.beos." before a typed one's name.
std::string kernelNameOf(const FakeStorage::Attr& attr) {
  return attr.type == B_RAW_TYPE ? attr.name : "user.beos." + attr.name;
}

}  // namespace

// infoStatus and shrunk are not applied here: the bytes come from the attribute as it is kept.
status_t FakeStorage::readKernelAttr(const std::string& path, const char* kernelName,
                                     std::string* stored) {
  Entry* entry = nullptr;
  if (status_t status = node(path, &entry); status != B_OK) {
    return status == B_ENTRY_NOT_FOUND ? B_ENTRY_GONE : status;
  }
  for (const Attr& attr : entry->attrs) {
    if (kernelNameOf(attr) == kernelName) {
      *stored =
          attr.type == B_RAW_TYPE ? attr.value : sorv::codec::encodeTyped(attr.type, attr.value);
      return B_OK;
    }
  }
  return B_ENTRY_NOT_FOUND;
}

// A null byte ends each name, as in the list from llistxattr: a typed "x" and a raw "user.y" give
// 12 + 7 = 19 bytes.
status_t FakeStorage::listKernelNames(const std::string& path, std::string* names) {
  names->clear();
  Entry* entry = nullptr;
  if (status_t status = node(path, &entry); status != B_OK) {
    return status == B_ENTRY_NOT_FOUND ? B_ENTRY_GONE : status;
  }
  if (entry->listStatus != B_OK) {
    return entry->listStatus;
  }
  for (const Attr& attr : entry->attrs) {
    names->append(kernelNameOf(attr));
    names->push_back('\0');
  }
  return B_OK;
}

status_t FakeStorage::writeAttr(const std::string& path, const char* name, type_code type,
                                std::string_view bytes, bool create) {
  Entry* entry = nullptr;
  if (status_t status = node(path, &entry); status != B_OK) {
    return status;
  }
  Attr* found = findAttr(*entry, name);
  if (found != nullptr && create) {
    return B_NAME_IN_USE;
  }
  // A replaced attribute keeps its place in the listing order but loses its reportedSize, which
  // goes back to -1; a new one comes last.
  if (found == nullptr) {
    entry->attrs.push_back({name, type, std::string(bytes)});
  } else {
    *found = {name, type, std::string(bytes)};
  }
  return B_OK;
}

status_t FakeStorage::removeAttr(const std::string& path, const char* name) {
  Entry* entry = nullptr;
  if (status_t status = node(path, &entry); status != B_OK) {
    return status;
  }
  for (auto attr = entry->attrs.begin(); attr != entry->attrs.end(); ++attr) {
    if (attr->name == name) {
      entry->attrs.erase(attr);
      return B_OK;
    }
  }
  return B_ENTRY_NOT_FOUND;
}

status_t FakeStorage::writeKernelAttr(const std::string& path, const char* kernelName,
                                      std::string_view bytes, bool create) {
  std::string_view typedName = sorv::codec::typedNameOf(kernelName);
  // Bytes too short to hold a type code are kept as a raw attribute under the full kernel name.
  if (!typedName.empty() && bytes.size() >= sorv::codec::kTypeHeaderSize) {
    std::string name(typedName);
    return writeAttr(path, name.c_str(), sorv::codec::decodeType(bytes.data()),
                     bytes.substr(sorv::codec::kTypeHeaderSize), create);
  }
  return writeAttr(path, kernelName, B_RAW_TYPE, bytes, create);
}

status_t FakeStorage::removeKernelAttr(const std::string& path, const char* kernelName) {
  std::string_view typedName = sorv::codec::typedNameOf(kernelName);
  std::string name(typedName.empty() ? std::string_view(kernelName) : typedName);
  return removeAttr(path, name.c_str());
}

status_t FakeStorage::renameAttr(const std::string& path, const char* oldName,
                                 const char* newName) {
  Entry* entry = nullptr;
  if (status_t status = node(path, &entry); status != B_OK) {
    return status;
  }
  if (entry->renameStatus != B_OK) {
    return entry->renameStatus;
  }
  Attr* attr = findAttr(*entry, oldName);
  if (attr == nullptr) {
    return B_ENTRY_NOT_FOUND;
  }
  // Renaming an attribute to its own name ends here too, since the search finds the attribute
  // itself.
  if (findAttr(*entry, newName) != nullptr) {
    return B_NAME_IN_USE;
  }
  attr->name = newName;
  return B_OK;
}

bool FakeStorage::isTerminal(int fd) {
  return isatty(fd) == 1;
}

// An unknown type is no failure but gives the shared empty schema. The pointer leads into this
// object, so it must not be used after the fake is gone.
status_t FakeStorage::mimeSchema(const char* type, const BMessage** schema) {
  auto found = fSchemas.find(type);
  *schema = found != fSchemas.end() ? &found->second : &fEmptySchema;
  return B_OK;
}

BMessage makeSchema(const std::vector<std::string>& names, const std::vector<type_code>& types,
                    const std::vector<const char*>& publicNames) {
  BMessage schema;
  for (const std::string& name : names) {
    schema.AddString("attr:name", name.c_str());
  }
  for (type_code type : types) {
    schema.AddInt32("attr:type", int32_t(type));
  }
  // Skipped names leave no gap: {"A", nullptr, "C"} adds two public names, so "C" comes second
  // although it stood third in the list.
  for (const char* publicName : publicNames) {
    if (publicName != nullptr) {
      schema.AddString("attr:public_name", publicName);
    }
  }
  return schema;
}
