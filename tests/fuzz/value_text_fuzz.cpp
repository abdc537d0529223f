// The value text of a record: the input is a four-byte type code, then the value bytes.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "attribute/Attribute.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) {
    return 0;
  }
  type_code type = makeTypeCode(char(data[0]), char(data[1]), char(data[2]), char(data[3]));
  size_t length = size - 4;
  // An exact-size block, so that a read past the value is caught.
  void* block = malloc(length > 0 ? length : 1);
  memcpy(block, data + 4, length);
  Attribute record("fuzz", type, int64_t(length), block);
  char* text = record.getString();
  if (text == nullptr || strlen(text) > 255) {
    abort();
  }
  free(text);
  return 0;
}
