#include "platform/Node.h"

#include <cstring>

#include "platform/Entry.h"
#include "platform/String.h"

status_t BNode::SetTo(const BEntry* entry) {
  Unset();
  if (entry == nullptr) {
    fStatus = B_BAD_VALUE;
  } else if (entry->InitCheck() != B_OK) {
    fStatus = entry->InitCheck();
  } else {
    // Asking now would cost a call per file that the listing never needs: a node that cannot
    // be had fails each later call anyway.
    fPath = entry->Path();
    fStatus = B_OK;
    fChecked = false;
  }
  return fStatus;
}

status_t BNode::InitCheck() const {
  if (!fChecked) {
    fChecked = true;
    fStatus = platform::storage().openNode(fPath);
  }
  return fStatus;
}

void BNode::Unset() {
  fPath.clear();
  fStatus = B_NO_INIT;
  fChecked = true;
  fListed = false;
  fListStatus = B_OK;
  fNames.clear();
  fNext = 0;
}

status_t BNode::RewindAttrs() {
  if (fStatus != B_OK) {
    return fStatus;
  }
  fListed = false;
  fNames.clear();
  fNext = 0;
  return B_OK;
}

void BNode::list() {
  if (!fListed) {
    fListed = true;
    fListStatus = platform::storage().listAttrs(fPath, &fNames);
    if (fListStatus != B_OK) {
      fNames.clear();
    }
  }
}

status_t BNode::GetNextAttrName(char* buffer) {
  if (buffer == nullptr) {
    return B_BAD_VALUE;
  }
  if (fStatus != B_OK) {
    return fStatus;
  }
  list();
  if (fListStatus != B_OK) {
    return fListStatus;
  }
  if (fNext >= fNames.size()) {
    return B_ENTRY_NOT_FOUND;
  }
  const std::string& name = fNames[fNext++].name;
  size_t length = std::min(name.size(), B_ATTR_NAME_LENGTH - 1);
  memcpy(buffer, name.data(), length);
  buffer[length] = '\0';
  return B_OK;
}

// The listing may have fetched the latest name's information and value already; they are as
// fresh as a query made now, since nothing happened in between.
const platform::AttrListing* BNode::current(const char* name) const {
  if (fNext == 0 || fNext > fNames.size()) {
    return nullptr;
  }
  const platform::AttrListing& latest = fNames[fNext - 1];
  return latest.name == name ? &latest : nullptr;
}

status_t BNode::GetAttrInfo(const char* name, attr_info* info) {
  if (name == nullptr || info == nullptr) {
    return B_BAD_VALUE;
  }
  if (fStatus != B_OK) {
    return fStatus;
  }
  const platform::AttrListing* latest = current(name);
  if (latest != nullptr && latest->hasInfo) {
    *info = latest->info;
    return B_OK;
  }
  return platform::storage().attrInfo(fPath, name, info);
}

int64_t BNode::ReadAttr(const char* name, type_code, int64_t offset, void* buffer, size_t length) {
  if (name == nullptr || (buffer == nullptr && length > 0) || offset < 0) {
    return B_BAD_VALUE;
  }
  if (fStatus != B_OK) {
    return fStatus;
  }
  const platform::AttrListing* latest = current(name);
  if (latest != nullptr && latest->hasValue) {
    return platform::copyValue(latest->value, offset, buffer, length);
  }
  return platform::storage().readAttr(fPath, name, offset, buffer, length);
}

status_t BNode::ReadAttrString(const char* name, BString* result) {
  if (name == nullptr || result == nullptr) {
    return B_BAD_VALUE;
  }
  *result = "";
  if (fStatus != B_OK) {
    return fStatus;
  }
  // Its callers list the attributes next, and the listing reads the typed values anyway, so
  // the listing comes first and spares a read of this one.
  list();
  for (const platform::AttrListing& listed : fNames) {
    if (listed.hasValue && listed.name == name) {
      *result = listed.value.c_str();
      return B_OK;
    }
  }
  // One read into a buffer that holds any valid MIME type; only a value that fills it and has
  // no NUL byte in it is read again at its whole size.
  std::string value(1024, '\0');
  int64_t count = ReadAttr(name, B_STRING_TYPE, 0, value.data(), value.size());
  if (count == int64_t(value.size()) && memchr(value.data(), '\0', value.size()) == nullptr) {
    attr_info info;
    if (GetAttrInfo(name, &info) == B_OK && info.size > count) {
      value.assign(size_t(info.size), '\0');
      count = ReadAttr(name, B_STRING_TYPE, 0, value.data(), value.size());
    }
  }
  if (count < 0) {
    return status_t(count);
  }
  value.resize(size_t(count));
  *result = value.c_str();
  return B_OK;
}

status_t BNode::RenameAttr(const char* oldName, const char* newName) {
  if (oldName == nullptr || newName == nullptr) {
    return B_BAD_VALUE;
  }
  if (fStatus != B_OK) {
    return fStatus;
  }
  return platform::storage().renameAttr(fPath, oldName, newName);
}
