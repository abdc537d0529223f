/*
 * Checks MIME type names against a character table and fetches a type's attribute schema from the
 * storage. SetTo keeps a name only when IsValid accepts it and records the outcome in fStatus,
 * which GetAttrInfo tests first, so the storage is asked only about valid names.
 */
#include "platform/MimeType.h"

#include <cstring>
#include <new>

#include "platform/Message.h"
#include "platform/Storage.h"

namespace {

constexpr size_t kMaxTypeLength = 255;

// The token characters of a MIME type: printable ASCII without the blank and the specials.
struct TokenChars {
  // With 256 entries any unsigned char is a valid index; bytes from 0x7f up stay false.
  bool token[256] = {};
  constexpr TokenChars() {
    for (int c = 0x21; c < 0x7f; ++c) {
      token[c] = true;
    }
    for (char special : "()<>@,;:\\\"/[]?=") {
      token[static_cast<unsigned char>(special)] = false;
    }
  }
};
constexpr TokenChars kTokenChars;

bool isTokenChar(unsigned char c) {
  return kTokenChars.token[c];
}

bool isValidPart(const char* begin, const char* end) {
  if (begin == end) {
    return false;
  }
  size_t length = size_t(end - begin);
  if ((length == 1 && begin[0] == '.') || (length == 2 && begin[0] == '.' && begin[1] == '.')) {
    return false;
  }
  for (const char* p = begin; p != end; ++p) {
    if (!isTokenChar(static_cast<unsigned char>(*p))) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool BMimeType::IsValid(const char* type) {
  if (type == nullptr) {
    return false;
  }
  // Looking one byte past the limit is enough: a text of 300 bytes gives 256 and is refused.
  size_t length = strnlen(type, kMaxTypeLength + 1);
  if (length == 0 || length > kMaxTypeLength) {
    return false;
  }
  const char* end = type + length;
  const char* slash = static_cast<const char*>(memchr(type, '/', length));
  if (slash == nullptr) {
    return isValidPart(type, end);
  }
  // The split is at the first slash, so "a/b/c" is checked as "a" and "b/c", and the second part
  // fails because "/" is no token character.
  return isValidPart(type, slash) && isValidPart(slash + 1, end);
}

status_t BMimeType::SetTo(const char* type) {
  fType.clear();
  if (!IsValid(type)) {
    fStatus = B_BAD_VALUE;
    return fStatus;
  }
  try {
    fType = type;
    fStatus = B_OK;
  } catch (const std::bad_alloc&) {
    fStatus = B_NO_MEMORY;
  }
  return fStatus;
}

status_t BMimeType::GetAttrInfo(BMessage* info) const {
  if (info == nullptr) {
    return B_BAD_VALUE;
  }
  info->MakeEmpty();
  if (fStatus != B_OK) {
    return fStatus;
  }
  try {
    // The assignment below shares the schema's fields; a later Add on info copies them first.
    const BMessage* schema = nullptr;
    if (status_t status = platform::storage().mimeSchema(fType.c_str(), &schema); status != B_OK) {
      return status;
    }
    *info = *schema;
  } catch (const std::bad_alloc&) {
    return B_NO_MEMORY;
  }
  return B_OK;
}
