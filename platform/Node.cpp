#include "platform/Node.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/Entry.h"
#include "platform/PerThread.h"
#include "platform/String.h"

status_t BNode::SetTo(const BEntry* entry) {
  Unset();
  if (entry == nullptr) {
    fStatus = B_BAD_VALUE;
  } else if (entry->InitCheck() != B_OK) {
    fStatus = entry->InitCheck();
  } else {
    // Asking now would cost a call per file that the listing never needs: a node that cannot
    // be found fails each later call anyway.
    try {
      fPath = entry->Path();
      fIdentity = entry->Identity();
      fStatus = B_OK;
      fChecked = false;
    } catch (const std::bad_alloc&) {
      fStatus = B_NO_MEMORY;
    }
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

namespace {

// The listing of the latest node of this thread that was let go, kept for the next node to
// fill: its room, and that of its texts, serves again.
struct SpareListing {
  std::vector<platform::AttrRow> names;
};
using SpareNames = platform::PerThread<SpareListing>;

}  // namespace

BNode::~BNode() {
  Unset();
}

void BNode::Unset() {
  SpareListing* spare = fNames.capacity() > 0 ? SpareNames::get() : nullptr;
  if (spare != nullptr && fNames.capacity() > spare->names.capacity()) {
    fNames.swap(spare->names);
  }
  fPath.clear();
  fIdentity = platform::NodeIdentity();
  fStatus = B_NO_INIT;
  fChecked = true;
  fListValues = false;
  forget();
}

void BNode::forget() {
  fListed = false;
  fListStatus = B_OK;
  fNames.resize(0);
  fNext = 0;
  fHasFetched = false;
}

void BNode::list() {
  if (fListed) {
    return;
  }
  fListed = true;
  fNext = 0;
  if (fNames.capacity() == 0) {
    if (SpareListing* spare = SpareNames::get(); spare != nullptr) {
      fNames.swap(spare->names);
    }
  }
  try {
    fListStatus = platform::storage().listAttrs(fPath, &fIdentity, fListValues, &fNames);
  } catch (const std::bad_alloc&) {
    fListStatus = B_NO_MEMORY;
  }
  if (fListStatus != B_OK) {
    fNames.clear();
  }
}

status_t BNode::listed() {
  if (fStatus != B_OK) {
    return fStatus;
  }
  list();
  return fListStatus;
}

status_t BNode::GetNextAttrName(char* buffer) {
  if (buffer == nullptr) {
    return B_BAD_VALUE;
  }
  if (status_t status = listed(); status != B_OK) {
    return status;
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

const platform::AttrRow* BNode::CurrentAttr() const {
  return fListed && fNext > 0 && fNext <= fNames.size() ? &fNames[fNext - 1] : nullptr;
}

void BNode::lendRows(std::vector<platform::AttrRow>* rows) {
  if (!fListed && rows->capacity() > fNames.capacity()) {
    fNames.swap(*rows);
  }
}

status_t BNode::takeRows(std::vector<platform::AttrRow>* rows) {
  status_t status = listed();
  // What the node holds now is the caller's earlier rows, whose room serves the next listing: a
  // later call lists anew.
  fNames.swap(*rows);
  fListed = false;
  fNext = 0;
  if (status != B_OK) {
    rows->clear();
  }
  return status;
}

// The latest name of the listing is matched by the text the name buffer got, which may be its
// cut form; any other name, or one whose value the listing did not read when it is needed, is
// fetched whole from the storage.
const platform::AttrRow* BNode::find(const char* name, bool needValue) {
  const platform::AttrRow* latest = CurrentAttr();
  size_t shown = latest != nullptr ? std::min(latest->name.size(), B_ATTR_NAME_LENGTH - 1) : 0;
  if (latest != nullptr && strncmp(latest->name.c_str(), name, shown) == 0 &&
      (name[shown] == '\0' || shown == B_ATTR_NAME_LENGTH - 1)) {
    if (latest->hasValue || !needValue || latest->status != B_OK) {
      return latest;
    }
    name = latest->name.c_str();
  }
  if (fHasFetched && fFetched.name == name) {
    return &fFetched;
  }
  fHasFetched = false;
  try {
    fFetched.status = platform::storage().fetchAttr(fPath, &fIdentity, name, &fFetched);
  } catch (const std::bad_alloc&) {
    fFetched.status = B_NO_MEMORY;
  }
  fHasFetched = fFetched.status == B_OK;
  return &fFetched;
}

status_t BNode::GetAttrInfo(const char* name, attr_info* info) {
  if (name == nullptr || info == nullptr) {
    return B_BAD_VALUE;
  }
  if (fStatus != B_OK) {
    return fStatus;
  }
  const platform::AttrRow* attr = find(name, false);
  if (attr->status == B_OK) {
    *info = attr->info;
  }
  return attr->status;
}

int64_t BNode::ReadAttr(const char* name, type_code, int64_t offset, void* buffer, size_t length) {
  if (name == nullptr || (buffer == nullptr && length > 0) || offset < 0) {
    return B_BAD_VALUE;
  }
  status_t status;
  const platform::AttrRow* attr = readRow(name, &status);
  if (attr == nullptr) {
    return status;
  }
  return platform::copyValue(attr->value, offset, buffer, length);
}

const platform::AttrRow* BNode::readRow(const char* name, status_t* status) {
  if (fStatus != B_OK) {
    *status = fStatus;
    return nullptr;
  }
  const platform::AttrRow* attr = find(name, true);
  *status = attr->status;
  return attr->status == B_OK ? attr : nullptr;
}

status_t BNode::ReadAttrString(const char* name, BString* result) {
  if (name == nullptr || result == nullptr) {
    return B_BAD_VALUE;
  }
  *result = "";
  // Its callers list the attributes next, and the listing reads every typed value anyway, so
  // the listing comes first and answers for this one: a name it lacks is not there.
  if (status_t status = listed(); status != B_OK) {
    return status;
  }
  const platform::AttrRow* attr = nullptr;
  for (const platform::AttrRow& listed : fNames) {
    if (listed.name == name) {
      attr = listed.hasValue || listed.status != B_OK ? &listed : find(name, true);
      break;
    }
  }
  if (attr == nullptr) {
    return B_ENTRY_NOT_FOUND;
  }
  if (attr->status != B_OK) {
    return attr->status;
  }
  try {
    *result = attr->value.c_str();
  } catch (const std::bad_alloc&) {
    return B_NO_MEMORY;
  }
  return B_OK;
}

status_t BNode::WriteAttr(const char* name, type_code type, std::string_view bytes, bool create) {
  return change(name != nullptr,
                [&] { return platform::storage().writeAttr(fPath, name, type, bytes, create); });
}

status_t BNode::RemoveAttr(const char* name) {
  return change(name != nullptr, [&] { return platform::storage().removeAttr(fPath, name); });
}

status_t BNode::WriteKernelAttr(const char* kernelName, std::string_view bytes, bool create) {
  return change(kernelName != nullptr, [&] {
    return platform::storage().writeKernelAttr(fPath, kernelName, bytes, create);
  });
}

status_t BNode::RemoveKernelAttr(const char* kernelName) {
  return change(kernelName != nullptr,
                [&] { return platform::storage().removeKernelAttr(fPath, kernelName); });
}

status_t BNode::RenameAttr(const char* oldName, const char* newName) {
  return change(oldName != nullptr && newName != nullptr,
                [&] { return platform::storage().renameAttr(fPath, oldName, newName); });
}
