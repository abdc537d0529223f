#include <cstdio>
#include <cstdlib>

#include "attrfile/AttrFile.h"
#include "attribute/Attribute.h"
#include "platform/Node.h"

int32_t AttrFile::GetAttr(const char* name, Attribute** attribute) {
  if (!knowsAttr) {
    return kNoAttributeSupport;
  }
  if (isReadOnly) {
    return kReadOnlyVolume;
  }
  if (name == nullptr || attribute == nullptr) {
    return B_BAD_VALUE;
  }
  BNode node;
  node.SetTo(&entry);
  attr_info info;
  status_t status = node.GetAttrInfo(name, &info);
  if (status != B_OK) {
    node.Unset();
    return status;
  }
  void* block = nullptr;
  int64_t count = readValueBlock(node, name, info, &block);
  if (count < 0) {
    node.Unset();
    return int32_t(count);
  }
  *attribute = new Attribute(name, info.type, info.size, block);
  node.Unset();
  return int32_t(count);
}

int32_t AttrFile::RenameAttr(const char* oldName, const char* newName) {
  if (!knowsAttr) {
    return kNoAttributeSupport;
  }
  if (isReadOnly) {
    return kReadOnlyVolume;
  }
  BNode node;
  node.SetTo(&entry);
  printf("node init check: %s\n", platform::strerror(node.InitCheck()));
  status_t status = node.RenameAttr(oldName, newName);
  printf("renaming %s to %s\n", oldName != nullptr ? oldName : "",
         newName != nullptr ? newName : "");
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
