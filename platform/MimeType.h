#pragma once

#include <string>

#include "platform/Errors.h"
#include "platform/Export.h"

class BMessage;

/// A MIME type of the MIME database.
class SORV_EXPORT BMimeType {
 public:
  BMimeType() = default;
  explicit BMimeType(const char* type) { SetTo(type); }

  /// A token or token/token of MIME token characters, at most 255 bytes, without "." or ".."
  /// parts; "" and null are not valid.
  static bool IsValid(const char* type);

  /// Gives B_OK, B_BAD_VALUE for a type that is not valid, or B_NO_MEMORY.
  status_t SetTo(const char* type);
  /// What the latest SetTo gave; B_NO_INIT before the first.
  status_t InitCheck() const { return fStatus; }
  const char* Type() const { return fType.c_str(); }

  /// Replaces the message's content with the type's attribute schema: "attr:name",
  /// "attr:type" and "attr:public_name", or nothing when the database declares none. Gives B_OK,
  /// B_BAD_VALUE for a null message, InitCheck's error, B_NO_MEMORY, or B_NO_STORAGE while no
  /// storage is installed; the message is empty after every failure.
  status_t GetAttrInfo(BMessage* info) const;

 private:
  std::string fType;
  status_t fStatus = B_NO_INIT;
};
