/*
 * Keeps a message's fields in one vector, shared between copies of the message, and looks them up
 * by a linear scan over the names. The Add methods go through fieldFor, which creates the vector
 * or detaches it from other holders before anything is written; the readers go through find and
 * change nothing. A field fills only the array that matches its type code, so the readers check
 * the type before they pick texts or integers.
 */
#include "platform/Message.h"

#include <cstring>
#include <new>

const BMessage::Field* BMessage::find(const char* name) const {
  if (name == nullptr || fFields == nullptr) {
    return nullptr;
  }
  for (const Field& field : *fFields) {
    // strcmp stops at the first byte that differs, which for the schema's field names comes
    // early; a message is searched for every attribute of every file listed.
    if (strcmp(field.name.c_str(), name) == 0) {
      return &field;
    }
  }
  return nullptr;
}

BMessage::Field* BMessage::fieldFor(const char* name, type_code type) {
  // The fields are written only while this message holds them alone.
  if (fFields == nullptr) {
    fFields = std::make_shared<std::vector<Field>>();
  } else if (fFields.use_count() > 1) {
    // Pointers that readers got from this message earlier still point into the old vector, which
    // from here on lives only as long as another message holds it.
    fFields = std::make_shared<std::vector<Field>>(*fFields);
  }
  std::vector<Field>& fields = *fFields;
  for (Field& field : fields) {
    if (field.name == name) {
      // A name keeps the type it was first added with: AddInt32 on a field of texts gets null here
      // and answers B_BAD_TYPE.
      return field.type == type ? &field : nullptr;
    }
  }
  // Growth may move the fields, so the pointer returned is good only until the next new name is
  // added.
  fields.push_back(Field{name, type, {}, {}});
  return &fields.back();
}

status_t BMessage::AddString(const char* name, const char* text) {
  if (name == nullptr || text == nullptr) {
    return B_BAD_VALUE;
  }
  try {
    Field* field = fieldFor(name, B_STRING_TYPE);
    if (field == nullptr) {
      return B_BAD_TYPE;
    }
    field->texts.emplace_back(text);
  } catch (const std::bad_alloc&) {
    return B_NO_MEMORY;
  }
  return B_OK;
}

status_t BMessage::AddInt32(const char* name, int32_t value) {
  if (name == nullptr) {
    return B_BAD_VALUE;
  }
  try {
    Field* field = fieldFor(name, B_INT32_TYPE);
    if (field == nullptr) {
      return B_BAD_TYPE;
    }
    field->integers.push_back(value);
  } catch (const std::bad_alloc&) {
    return B_NO_MEMORY;
  }
  return B_OK;
}

status_t BMessage::GetInfo(const char* name, type_code* type, int32_t* count) const {
  const Field* field = find(name);
  if (field == nullptr) {
    if (count != nullptr) {
      *count = 0;
    }
    return B_NAME_NOT_FOUND;
  }
  if (type != nullptr) {
    *type = field->type;
  }
  if (count != nullptr) {
    size_t n = field->type == B_STRING_TYPE ? field->texts.size() : field->integers.size();
    *count = static_cast<int32_t>(n);
  }
  return B_OK;
}

const std::vector<std::string>* BMessage::FindStrings(const char* name) const {
  const Field* field = find(name);
  return field != nullptr && field->type == B_STRING_TYPE ? &field->texts : nullptr;
}

const std::vector<int32_t>* BMessage::FindInt32s(const char* name) const {
  const Field* field = find(name);
  return field != nullptr && field->type == B_INT32_TYPE ? &field->integers : nullptr;
}

const char* BMessage::FindString(const char* name, int32_t index) const {
  const Field* field = find(name);
  if (field == nullptr || field->type != B_STRING_TYPE || index < 0 ||
      size_t(index) >= field->texts.size()) {
    return nullptr;
  }
  return field->texts[index].c_str();
}

int32_t BMessage::FindInt32(const char* name, int32_t index) const {
  const Field* field = find(name);
  if (field == nullptr || field->type != B_INT32_TYPE || index < 0 ||
      size_t(index) >= field->integers.size()) {
    // A stored 0 looks the same as a missing entry; GetInfo tells them apart.
    return 0;
  }
  return field->integers[index];
}
