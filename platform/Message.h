#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/Export.h"

/// A set of named fields, each an array of texts or of 32-bit integers. Copies share their
/// fields until one of them changes, so that a message is cheap to hand on.
class SORV_EXPORT BMessage {
 public:
  /// Appends a text to the field. Gives B_OK, B_BAD_VALUE for a null name or text, B_BAD_TYPE
  /// when the field holds integers, or B_NO_MEMORY.
  status_t AddString(const char* name, const char* text);
  /// Appends an integer to the field; the statuses are those of AddString, B_BAD_TYPE for a
  /// field of texts.
  status_t AddInt32(const char* name, int32_t value);

  /// The type code and entry count of a field; B_NAME_NOT_FOUND and a count of 0 when absent.
  status_t GetInfo(const char* name, type_code* type, int32_t* count) const;

  /// The text at the index, valid while the message is unchanged; null when there is none.
  const char* FindString(const char* name, int32_t index) const;

  /// The integer at the index; 0 when there is none.
  int32_t FindInt32(const char* name, int32_t index) const;

  /// Every text of a field, for a caller that walks the whole field without looking the field
  /// up for each entry; valid while the message is unchanged, null when there is no such field.
  const std::vector<std::string>* FindStrings(const char* name) const;
  /// Every integer of a field, the same way.
  const std::vector<int32_t>* FindInt32s(const char* name) const;

  void MakeEmpty() { fFields.reset(); }
  bool IsEmpty() const { return fFields == nullptr || fFields->empty(); }

 private:
  struct Field {
    std::string name;
    type_code type;
    std::vector<std::string> texts;
    std::vector<int32_t> integers;
  };

  const Field* find(const char* name) const;
  Field* fieldFor(const char* name, type_code type);

  std::shared_ptr<std::vector<Field>> fFields;
};
