/*
 * Keeps one attribute in blocks from malloc() and turns its type and value into text. The
 * destructor frees name and data, so getString, getType and the plain getName hand out separate
 * copies that outlive the record.
 */
#include "attribute/Attribute.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "attribute/ShownText.h"
#include "attribute/TypeNames.h"
#include "codec/ValueText.h"
#include "platform/Message.h"

Attribute::Attribute() : name(strdup("")), type(0), size(0), data(nullptr) {}

Attribute::Attribute(const char* name, type_code type, int64_t size, void* data)
    : name(strdup(name != nullptr ? name : "")), type(type), size(size), data(data) {}

Attribute::~Attribute() {
  free(name);
  free(data);
}

char* Attribute::getString() const {
  char text[sorv::codec::kValueTextSize];
  sorv::codec::renderValue(type, data, size, text);
  return strdup(text);
}

char* Attribute::getName() const {
  return strdup(name != nullptr ? name : "");
}

const char* Attribute::getName(const BMessage& schema) const {
  // Starts at 0 so that the loop is skipped when GetInfo does not set it. The two schema fields
  // are paired by index.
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
  const char* known = sorv::lookupType(type);
  if (known != nullptr) {
    return strdup(known);
  }
  char* unknown = strdup("unknown");
  // The code 0x54455854 prints as "54455854 T": all of it in hexadecimal, then its lowest byte as
  // a character.
  printf("%x %c\n", unsigned(type), sorv::shownChar(char(type & 0xff)));
  return unknown;
}
