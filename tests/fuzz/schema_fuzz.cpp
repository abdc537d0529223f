// The schema file parser.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/Message.h"
#include "platform/Schema.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BMessage schema;
  platform::parseSchema(std::string_view(reinterpret_cast<const char*>(data), size), &schema);
  int32_t names = 0;
  int32_t types = 0;
  int32_t publicNames = 0;
  type_code type;
  schema.GetInfo("attr:name", &type, &names);
  schema.GetInfo("attr:type", &type, &types);
  schema.GetInfo("attr:public_name", &type, &publicNames);
  if (names != types || names != publicNames) {
    abort();
  }
  for (int32_t i = 0; i < names; ++i) {
    size_t length = strlen(schema.FindString("attr:name", i));
    if (length == 0 || length >= B_ATTR_NAME_LENGTH ||
        strlen(schema.FindString("attr:public_name", i)) == 0) {
      abort();
    }
  }
  return 0;
}
