#include "tests/FakeStorage.h"

#include <unistd.h>

#include <cstring>

FakeStorage::FakeStorage() {
  platform::setStorage(this);
}

FakeStorage::~FakeStorage() {
  platform::setStorage(nullptr);
}

FakeStorage::Volume& FakeStorage::addVolume(int32_t device, const std::string& name) {
  Volume& volume = fVolumes[device];
  volume.info.knowsAttr = volume.info.knowsMime = volume.info.knowsQuery = true;
  volume.info.name = name;
  return volume;
}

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
  info.exists = entry->statStatus == B_OK || entry->exists;
  info.device = entry->device;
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

status_t FakeStorage::node(const std::string& path, Entry** entry) {
  *entry = find(path);
  return *entry == nullptr ? B_ENTRY_NOT_FOUND : (*entry)->nodeStatus;
}

status_t FakeStorage::openNode(const std::string& path) {
  Entry* entry = nullptr;
  return node(path, &entry);
}

status_t FakeStorage::listAttrs(const std::string& path,
                                std::vector<platform::AttrListing>* names) {
  names->clear();
  Entry* entry = nullptr;
  if (status_t status = node(path, &entry); status != B_OK) {
    return status;
  }
  if (entry->listStatus != B_OK) {
    return entry->listStatus;
  }
  for (const Attr& attr : entry->attrs) {
    platform::AttrListing listing;
    listing.name = attr.name;
    names->push_back(listing);
  }
  return B_OK;
}

status_t FakeStorage::attrInfo(const std::string& path, const char* name, attr_info* info) {
  Entry* entry = nullptr;
  if (status_t status = node(path, &entry); status != B_OK) {
    return status;
  }
  auto failure = entry->infoStatus.find(name);
  if (failure != entry->infoStatus.end()) {
    return failure->second;
  }
  Attr* attr = findAttr(*entry, name);
  if (attr == nullptr) {
    return B_ENTRY_NOT_FOUND;
  }
  *info = {attr->type, attr->reportedSize >= 0 ? attr->reportedSize : int64_t(attr->value.size())};
  return B_OK;
}

int64_t FakeStorage::readAttr(const std::string& path, const char* name, int64_t offset,
                              void* buffer, size_t length) {
  Entry* entry = nullptr;
  if (status_t status = node(path, &entry); status != B_OK) {
    return status;
  }
  Attr* attr = findAttr(*entry, name);
  if (attr == nullptr) {
    return B_ENTRY_NOT_FOUND;
  }
  auto shrunk = entry->shrunk.find(name);
  const std::string& value = shrunk != entry->shrunk.end() ? shrunk->second : attr->value;
  return platform::copyValue(value, offset, buffer, length);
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
  if (findAttr(*entry, newName) != nullptr) {
    return B_NAME_IN_USE;
  }
  attr->name = newName;
  return B_OK;
}

status_t FakeStorage::mimeSchema(const char* type, BMessage* schema) {
  schema->MakeEmpty();
  auto found = fSchemas.find(type);
  if (found != fSchemas.end()) {
    *schema = found->second;
  }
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
  for (const char* publicName : publicNames) {
    if (publicName != nullptr) {
      schema.AddString("attr:public_name", publicName);
    }
  }
  return schema;
}
