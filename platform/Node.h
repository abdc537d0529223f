#pragma once

#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/Storage.h"

class BEntry;
class BString;

/// The attributes of one entry. A node never opens the file itself, so a FIFO or a device
/// is never opened and nothing blocks.
class BNode {
 public:
  BNode() = default;
  explicit BNode(const BEntry* entry) { SetTo(entry); }

  /// Takes the entry; whether its node can be had is asked only by InitCheck, and otherwise
  /// shows in the results of the later calls.
  status_t SetTo(const BEntry* entry);
  void Unset();
  status_t InitCheck() const;

  /// Writes the next attribute name into a buffer of B_ATTR_NAME_LENGTH bytes; B_OK while
  /// names remain, B_ENTRY_NOT_FOUND after the last one, or the error that ended the listing.
  status_t GetNextAttrName(char* buffer);
  /// Starts the names over, from a fresh listing.
  status_t RewindAttrs();

  status_t GetAttrInfo(const char* name, attr_info* info);
  /// Reads up to length value bytes from the offset on; the type is not checked. Gives the number
  /// of bytes read or a negative status.
  int64_t ReadAttr(const char* name, type_code type, int64_t offset, void* buffer, size_t length);
  /// The value up to its first NUL byte, whatever its type; the string stays empty on failure.
  status_t ReadAttrString(const char* name, BString* result);
  status_t RenameAttr(const char* oldName, const char* newName);

 private:
  const platform::AttrListing* current(const char* name) const;
  void list();

  std::string fPath;
  mutable status_t fStatus = B_NO_INIT;
  mutable bool fChecked = true;
  bool fListed = false;
  status_t fListStatus = B_OK;
  std::vector<platform::AttrListing> fNames;
  size_t fNext = 0;
};
