// How set reads a TYPE and a VALUE: the input is a type as people write it (a name, a code or
// 0x and hex digits), a NUL byte, then the value text. A value that parses has one of its number
// type's sizes, and a number's text reads back to the same bytes (a NaN shows as "nan").

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "attribute/TypeNames.h"
#include "codec/TypeCode.h"
#include "codec/ValueParse.h"
#include "codec/ValueText.h"
#include "codec/ValueTypes.h"

namespace {

bool isNan(type_code type, const std::string& bytes) {
  std::string text;
  sorv::codec::appendNumberText(&text, type, bytes);
  return text == "nan";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Dates read back as they are shown only in a zone whose clocks never repeat an hour.
  static bool zoned = setenv("TZ", "UTC0", 1) == 0;
  (void)zoned;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t nul = input.find('\0');
  if (nul == std::string_view::npos) {
    return 0;
  }
  std::string_view name = input.substr(0, nul);
  type_code type;
  if (!sorv::parseTypeName(name.data(), name.size(), &type)) {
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
  if (!parsed || sorv::codec::numberWidth(type) == 0) {
    return 0;
  }
  if (!sorv::codec::isNumberSize(type, bytes.size())) {
    abort();
  }
  if (isNan(type, bytes)) {
    return 0;
  }
  std::string shown;
  sorv::codec::appendNumberText(&shown, type, bytes);
  std::string again;
  if (!sorv::codec::parseValue(type, shown, &again, &problem) || again != bytes) {
    abort();
  }
  return 0;
}
