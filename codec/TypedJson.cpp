#include "codec/TypedJson.h"

#include <charconv>
#include <cstdint>

#include "codec/Json.h"
#include "codec/TimeText.h"
#include "codec/Utf8.h"
#include "codec/ValueText.h"
#include "codec/ValueTypes.h"

namespace sorv::codec {
namespace {

template <typename Integer>
void appendInteger(std::string* out, Integer value) {
  char text[24];
  std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
  out->append(text, end.ptr);
}

// A float as a JSON number, which has no NaN and no infinities: those as the strings "nan",
// "inf" and "-inf", as set reads them.
void appendFloat(std::string* out, type_code type, std::string_view bytes) {
  std::string text;
  appendNumberText(&text, type, bytes);
  bool finite = text != "nan" && text != "inf" && text != "-inf";
  if (finite) {
    out->append(text);
  } else {
    appendJsonString(out, text);
  }
}

// The typed value of a number type, when the bytes are exactly one of its forms.
bool appendNumber(std::string* out, type_code type, std::string_view bytes) {
  const NumberType* found = numberTypeOfSize(type, bytes.size());
  if (found == nullptr) {
    return false;
  }
  const NumberType& number = *found;
  if (number.kind == NumberKind::kFloat) {
    appendFloat(out, type, bytes);
    return true;
  }
  uint64_t value = readNumber(number, bytes.data());
  if (number.type == B_BOOL_TYPE) {
    if (value > 1) {
      return false;
    }
    out->append(value != 0 ? "true" : "false");
    return true;
  }
  if (number.type == B_TIME_TYPE) {
    std::string text;
    if (!appendIsoTime(&text, int64_t(value))) {
      return false;
    }
    appendJsonString(out, text);
    return true;
  }
  if (number.isSigned) {
    appendInteger(out, int64_t(value));
  } else {
    appendInteger(out, value);
  }
  return true;
}

}  // namespace

void appendJsonValue(std::string* out, type_code type, std::string_view bytes) {
  if (numberType(type) != nullptr) {
    if (!appendNumber(out, type, bytes)) {
      out->append("null");
    }
    return;
  }
  size_t nul = bytes.find('\0');
  if (isStringType(type) && nul != std::string_view::npos && nul + 1 == bytes.size()) {
    bytes.remove_suffix(1);
    nul = std::string_view::npos;
  }
  bool text = isStringType(type) || isUtf8(bytes);
  if (nul == std::string_view::npos && text) {
    appendJsonString(out, bytes);
  } else {
    out->append("null");
  }
}

}  // namespace sorv::codec
