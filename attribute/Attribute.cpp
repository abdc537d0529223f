#include "attribute/Attribute.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "attribute/TypeNames.h"
#include "platform/Message.h"
#include "platform/Terminal.h"

namespace {

constexpr size_t kTextSize = 256;

// Reads a number of N bytes in the machine's byte order; false when the value is shorter, so
// that nothing past the value is read.
template <typename T>
bool readNumber(const void* data, int64_t size, T* value) {
  if (data == nullptr || size < int64_t(sizeof(T))) {
    return false;
  }
  memcpy(value, data, sizeof(T));
  return true;
}

void formatValue(const Attribute& record, char* text) {
  strcpy(text, "...");
  const void* data = record.data;
  int64_t size = data != nullptr && record.size > 0 ? record.size : 0;
  switch (record.type) {
    case makeTypeCode('B', 'O', 'O', 'L'):
    case makeTypeCode('U', 'B', 'Y', 'T'): {
      uint8_t value;
      if (readNumber(data, size, &value)) {
        snprintf(text, kTextSize, "%u", unsigned(value));
      }
      break;
    }
    case makeTypeCode('B', 'Y', 'T', 'E'): {
      int8_t value;
      if (readNumber(data, size, &value)) {
        snprintf(text, kTextSize, "%d", int(value));
      }
      break;
    }
    case makeTypeCode('S', 'H', 'R', 'T'): {
      int16_t value;
      if (readNumber(data, size, &value)) {
        snprintf(text, kTextSize, "%d", int(value));
      }
      break;
    }
    case makeTypeCode('U', 'S', 'H', 'T'): {
      uint16_t value;
      if (readNumber(data, size, &value)) {
        snprintf(text, kTextSize, "%u", unsigned(value));
      }
      break;
    }
    case makeTypeCode('L', 'O', 'N', 'G'): {
      int32_t value;
      if (readNumber(data, size, &value)) {
        snprintf(text, kTextSize, "%" PRId32, value);
      }
      break;
    }
    case makeTypeCode('U', 'L', 'N', 'G'): {
      uint32_t value;
      if (readNumber(data, size, &value)) {
        snprintf(text, kTextSize, "%" PRIu32, value);
      }
      break;
    }
    case makeTypeCode('L', 'L', 'N', 'G'): {
      int64_t value;
      if (readNumber(data, size, &value)) {
        snprintf(text, kTextSize, "%" PRId64, value);
      }
      break;
    }
    case makeTypeCode('U', 'L', 'L', 'G'): {
      uint64_t value;
      if (readNumber(data, size, &value)) {
        snprintf(text, kTextSize, "%" PRIu64, value);
      }
      break;
    }
    case makeTypeCode('T', 'I', 'M', 'E'): {
      int32_t seconds;
      if (readNumber(data, size, &seconds)) {
        time_t when = seconds;
        struct tm local;
        if (localtime_r(&when, &local) != nullptr) {
          snprintf(text, kTextSize, "%02d/%02d/%02d, %02d:%02d:%02d", local.tm_year + 1900,
                   local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        }
      }
      break;
    }
    case makeTypeCode('C', 'S', 'T', 'R'):
    case makeTypeCode('M', 'I', 'M', 'S'):
    case makeTypeCode('M', 'I', 'M', 'E'): {
      size_t limit = size_t(size < int64_t(kTextSize - 1) ? size : int64_t(kTextSize - 1));
      size_t length = data != nullptr ? strnlen(static_cast<const char*>(data), limit) : 0;
      memcpy(text, data != nullptr ? data : "", length);
      text[length] = '\0';
      break;
    }
    default:
      break;
  }
}

}  // namespace

Attribute::Attribute() : name(strdup("")), type(0), size(0), data(nullptr) {}

Attribute::Attribute(const char* name, type_code type, int64_t size, void* data)
    : name(strdup(name != nullptr ? name : "")), type(type), size(size), data(data) {}

Attribute::~Attribute() {
  free(name);
  free(data);
}

char* Attribute::getString() const {
  char text[kTextSize];
  formatValue(*this, text);
  return strdup(text);
}

char* Attribute::getName() const {
  return strdup(name != nullptr ? name : "");
}

const char* Attribute::getName(const BMessage& schema) const {
  int32_t count = 0;
  type_code fieldType;
  schema.GetInfo("attr:name", &fieldType, &count);
  for (int32_t i = 0; i < count; ++i) {
    const char* declared = schema.FindString("attr:name", i);
    if (declared != nullptr && name != nullptr && strcmp(declared, name) == 0) {
      return schema.FindString("attr:public_name", i);
    }
  }
  return name;
}

char* Attribute::getType() const {
  const char* known = lookupType(type);
  if (known != nullptr) {
    return strdup(known);
  }
  char* unknown = strdup("unknown");
  printf("%x %c\n", unsigned(type), platform::shownChar(char(type & 0xff)));
  return unknown;
}
