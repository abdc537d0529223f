// The decoding of an extended attribute into name, type and value: the input is a kernel name,
// a NUL byte, then the stored value.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "codec/AttrNames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t nul = input.find('\0');
  std::string_view kernelName = input.substr(0, nul);
  std::string_view stored =
      nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

  namespace codec = sorv::codec;
  std::string name;
  std::string_view value;
  type_code type = codec::decode(kernelName, stored, &name, &value);
  bool typed = false;
  std::string back = codec::kernelNameFor(name, &typed);
  if (value.size() > stored.size()) {
    abort();
  }
  if (type != B_RAW_TYPE || value.size() != stored.size()) {
    // Typed: the header is gone and the name maps back to the kernel name.
    if (!typed || back != kernelName || value.size() + codec::kTypeHeaderSize != stored.size()) {
      abort();
    }
  }
  // Every kernel name maps back to itself, so no two attributes show under one name and every
  // shown name leads to its attribute.
  if (!kernelName.empty() && back != kernelName) {
    abort();
  }
  return 0;
}
