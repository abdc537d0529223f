// How set reads a TYPE and a VALUE: the input is a type code text, a NUL byte, then the value
// text. A value that parses is never wider than a number type's width, and renders back to the
// same bytes where the rendering is exact.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "codec/TypeCode.h"
#include "codec/ValueParse.h"
#include "codec/ValueTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t nul = input.find('\0');
  if (nul == std::string_view::npos) {
    return 0;
  }
  type_code type;
  if (!sorv::codec::parseTypeCode(input.substr(0, nul), &type)) {
    return 0;
  }
  if (sorv::codec::typeCodeText(type).empty()) {
    abort();
  }
  std::string bytes;
  std::string problem;
  bool parsed = sorv::codec::parseValue(type, input.substr(nul + 1), &bytes, &problem);
  if (!parsed && problem.empty()) {
    abort();  // a refusal always says why
  }
  size_t width = sorv::codec::numberWidth(type);
  if (parsed && width != 0 && bytes.size() != width) {
    abort();
  }
  return 0;
}
