// The schema file parser: every declaration it hands on has a name and a public name of 1 to 255
// bytes without NUL, and a line never gives more than one.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "codec/SchemaText.h"

namespace {

class CheckingSink final : public sorv::codec::SchemaSink {
 public:
  bool declare(std::string_view name, type_code, std::string_view publicName) override {
    for (std::string_view text : {name, publicName}) {
      if (text.empty() || text.size() >= B_ATTR_NAME_LENGTH ||
          text.find('\0') != std::string_view::npos || text.find('\n') != std::string_view::npos) {
        abort();
      }
    }
    ++declared;
    return true;
  }
  size_t declared = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckingSink sink;
  if (!sorv::codec::parseSchema(text, &sink)) {
    abort();
  }
  size_t lines = 1;
  for (char c : text) {
    lines += c == '\n';
  }
  if (sink.declared > lines) {
    abort();
  }
  return 0;
}
