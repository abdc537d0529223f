#include "sorv/value.h"

#include <limits>
#include <new>
#include <ostream>
#include <utility>

#include "codec/ValueText.h"
#include "codec/ValueTypes.h"

namespace sorv {
namespace {

// The number that a value of a number type holds, with the type's description; none when the
// type is no number type or the bytes are not exactly its width.
std::optional<std::pair<uint64_t, bool>> numberOf(type_code type, const std::string& bytes) {
  const codec::NumberType* number = codec::numberType(type);
  if (number == nullptr || bytes.size() != number->width) {
    return std::nullopt;
  }
  return std::make_pair(codec::readNumber(*number, bytes.data()), number->isSigned);
}

}  // namespace

value::value(type_code type, std::string bytes) noexcept : fType(type), fBytes(std::move(bytes)) {}

std::optional<int64_t> value::as_int64() const noexcept {
  auto number = numberOf(fType, fBytes);
  if (!number || (!number->second && number->first > uint64_t(INT64_MAX))) {
    return std::nullopt;
  }
  return int64_t(number->first);
}

std::optional<uint64_t> value::as_uint64() const noexcept {
  auto number = numberOf(fType, fBytes);
  if (!number || (number->second && int64_t(number->first) < 0)) {
    return std::nullopt;
  }
  return number->first;
}

std::optional<bool> value::as_bool() const noexcept {
  if (fType != B_BOOL_TYPE) {
    return std::nullopt;
  }
  auto number = numberOf(fType, fBytes);
  if (!number) {
    return std::nullopt;
  }
  return number->first != 0;
}

std::optional<time_point> value::as_time() const noexcept {
  if (fType != B_TIME_TYPE) {
    return std::nullopt;
  }
  std::optional<int64_t> seconds = as_int64();
  if (!seconds) {
    return std::nullopt;
  }
  return time_point(std::chrono::seconds(*seconds));
}

std::optional<std::string_view> value::as_text() const noexcept {
  if (!codec::isStringType(fType)) {
    return std::nullopt;
  }
  std::string_view text(fBytes);
  return text.substr(0, text.find('\0'));
}

bool operator==(const value& a, const value& b) noexcept {
  return a.type() == b.type() && a.bytes() == b.bytes();
}

bool operator!=(const value& a, const value& b) noexcept {
  return !(a == b);
}

std::ostream& operator<<(std::ostream& out, const value& shown) {
  std::string text;
  try {
    codec::appendValueText(&text, shown.type(), shown.bytes());
  } catch (const std::bad_alloc&) {
    out.setstate(std::ios_base::badbit);
    return out;
  }
  return out << text;
}

}  // namespace sorv
