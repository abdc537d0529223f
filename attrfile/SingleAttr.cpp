/*
 * Reads, writes, removes and renames single attributes of the file behind entry. The public calls
 * run confirm(), directly or through refusal(), before knowsAttr and isReadOnly are looked at.
 * FetchAttr and FetchRow share fetchRow and need only attribute support, while the changing calls
 * go through refusal(), which also turns down a read-only volume. A BNode lives only for the call
 * that opened it.
 */
#include <cstdio>
#include <cstdlib>
#include <new>

#include "attrfile/AttrFile.h"
#include "attribute/Attribute.h"
#include "attribute/ShownText.h"
#include "platform/Node.h"

// Attribute support is tested first, so a volume that lacks it and is read-only too reports
// kNoAttributeSupport.
int32_t AttrFile::refusal() {
  confirm();
  if (!knowsAttr) {
    return kNoAttributeSupport;
  }
  return isReadOnly ? kReadOnlyVolume : B_OK;
}

// Applies the check of the changing calls to a read: a read-only volume gives kReadOnlyVolume
// here, where FetchAttr goes on to read.
int32_t AttrFile::GetAttr(const char* name, Attribute** attribute) {
  if (int32_t refused = refusal(); refused != B_OK) {
    return refused;
  }
  return FetchAttr(name, attribute);
}

// out is only tested for null, so that a missing destination is refused before the node is set. On
// a null return the callers pass status on. They own the node and keep it until they are done with
// the row.
const platform::AttrRow* AttrFile::fetchRow(BNode& node, const char* name, const void* out,
                                            status_t* status) {
  confirm();
  if (!knowsAttr) {
    *status = kNoAttributeSupport;
    return nullptr;
  }
  if (name == nullptr || out == nullptr) {
    *status = B_BAD_VALUE;
    return nullptr;
  }
  node.SetTo(&entry);
  return readRow(node, name, status);
}

int32_t AttrFile::FetchAttr(const char* name, Attribute** attribute) {
  BNode node;
  status_t status;
  const platform::AttrRow* row = fetchRow(node, name, attribute, &status);
  return row != nullptr ? int32_t(newRecord(name, *row, attribute)) : status;
}

int32_t AttrFile::FetchRow(const char* name, platform::AttrRow* row) {
  BNode node;
  status_t status;
  const platform::AttrRow* found = fetchRow(node, name, row, &status);
  if (found == nullptr) {
    return status;
  }
  try {
    *row = *found;
  } catch (const std::bad_alloc&) {
    return B_NO_MEMORY;
  }
  // The bytes that one read of the size found would give.
  if (row->value.size() > size_t(row->info.size)) {
    // This only ever shortens: 10 bytes with an info.size of 4 become 4, while a shorter value
    // keeps its length. Shrinking needs no new memory, so it can stand outside the try.
    row->value.resize(size_t(row->info.size));
  }
  return B_OK;
}

namespace {

// The bytes of a value given as a pointer and a size; false for a null pointer to bytes.
bool bytesOf(const void* data, size_t size, std::string_view* bytes) {
  if (data == nullptr && size > 0) {
    return false;
  }
  *bytes = std::string_view(static_cast<const char*>(data), size);
  return true;
}

}  // namespace

// The callback runs only after refusal() has passed, and its status is returned unchanged.
template <typename Change>
status_t AttrFile::change(Change made) {
  if (int32_t refused = refusal(); refused != B_OK) {
    return refused;
  }
  BNode node(&entry);
  return made(node);
}

status_t AttrFile::WriteAttr(const char* name, type_code type, const void* data, size_t size,
                             bool create) {
  std::string_view bytes;
  // bytesOf runs inside the callback, so an unsupported or read-only volume is reported ahead of
  // bad data. A null pointer with size 0 passes as an empty value.
  return change([&](BNode& node) {
    return bytesOf(data, size, &bytes) ? node.WriteAttr(name, type, bytes, create) : B_BAD_VALUE;
  });
}

status_t AttrFile::RemoveAttr(const char* name) {
  return change([&](BNode& node) { return node.RemoveAttr(name); });
}

status_t AttrFile::WriteKernelAttr(const char* kernelName, const void* data, size_t size,
                                   bool create) {
  std::string_view bytes;
  return change([&](BNode& node) {
    return bytesOf(data, size, &bytes) ? node.WriteKernelAttr(kernelName, bytes, create)
                                       : B_BAD_VALUE;
  });
}

status_t AttrFile::RemoveKernelAttr(const char* kernelName) {
  return change([&](BNode& node) { return node.RemoveKernelAttr(kernelName); });
}

status_t AttrFile::MoveAttr(const char* oldName, const char* newName) {
  return change([&](BNode& node) { return node.RenameAttr(oldName, newName); });
}

// Makes the same node call as MoveAttr, but traces it on standard output and translates two
// statuses for the caller; any other status is returned as it came.
int32_t AttrFile::RenameAttr(const char* oldName, const char* newName) {
  if (int32_t refused = refusal(); refused != B_OK) {
    return refused;
  }
  BNode node;
  node.SetTo(&entry);
  printf("node init check: %s\n", platform::strerror(node.InitCheck()));
  status_t status = node.RenameAttr(oldName, newName);
  printf("renaming %s to %s\n", sorv::ShownText(oldName).c_str(), sorv::ShownText(newName).c_str());
  printf("string error %s\n", platform::strerror(status));

  int32_t result = status;
  if (status != B_OK) {
    printf("rename status: %ld\n", long(status));
    printf("status list:\n");
    printf("b_entry_not_found: %d, b_file_error: %d, b_not_allowed: %d\n", B_ENTRY_NOT_FOUND,
           B_FILE_ERROR, B_NOT_ALLOWED);
    printf(
        "b_no_memory %d, b_io_error %d, b_permission %d, b_bad_index %d bad_type %d bad_value %d "
        "mismatched value %d name not found %d name in use %d timed_out %d interrupted: %d, "
        "wouldblock %d, canceled %d, noinit %d, busy %d, notallowed %d",
        B_NO_MEMORY, B_IO_ERROR, B_PERMISSION_DENIED, B_BAD_INDEX, B_BAD_TYPE, B_BAD_VALUE,
        B_MISMATCHED_VALUES, B_NAME_NOT_FOUND, B_NAME_IN_USE, B_TIMED_OUT, B_INTERRUPTED,
        B_WOULD_BLOCK, B_CANCELED, B_NO_INIT, B_BUSY, B_NOT_ALLOWED);
    // A rename of a missing attribute did not happen, so its status is passed on as it is.
    if (status == B_NOT_ALLOWED) {
      result = kReadOnlyVolume;
    } else if (status == B_FILE_ERROR) {
      result = kFileNotFound;
    }
  }
  node.Unset();
  return result;
}
