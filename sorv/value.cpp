/*
 * Builds, reads, compares and prints attribute values, each a type code with its raw bytes.
 * Numbers are stored in the machine's own byte order through ofNumber, and times through
 * ofSeconds, which also picks their width. Integers are read back through numberOf, which wants a
 * size that suits the type. Bytes handed in with a type are not checked against it; a reader that
 * finds they don't fit gives none. Where text or bytes are copied in, running out of memory
 * becomes B_NO_MEMORY, which keeps those calls noexcept.
 */
#include "sorv/value.h"

#include <cstring>
#include <limits>
#include <new>
#include <ostream>
#include <utility>

#include "attribute/TypeNames.h"
#include "codec/ValueText.h"
#include "codec/ValueTypes.h"
#include "codec/WriteCheck.h"
#include "platform/Errors.h"
#include "sorv/errors.h"

namespace sorv {
namespace {

// The code below tests and stores the platform's constants while callers pass those of sorv::type,
// so the two sets must agree.
static_assert(type::int32 == B_INT32_TYPE && type::float64 == B_DOUBLE_TYPE &&
                  type::float32 == B_FLOAT_TYPE && type::time == B_TIME_TYPE &&
                  type::text == B_STRING_TYPE && type::mime_string == B_MIME_STRING_TYPE,
              "the codes of sorv::type are the platform's");

// The number that a value of an integer type holds, with whether the type is signed; none when
// the type is no integer type or the bytes are not exactly one of its widths.
std::optional<std::pair<uint64_t, bool>> numberOf(type_code type, const std::string& bytes) {
  const codec::NumberType* number = codec::numberTypeOfSize(type, bytes.size());
  if (number == nullptr || number->kind == codec::NumberKind::kFloat) {
    return std::nullopt;
  }
  // The readers take a signed number as widened to 64 bits with its sign: a one-byte -1 has to
  // arrive here as all ones.
  return std::make_pair(codec::readNumber(*number, bytes.data()), number->isSigned);
}

// The width stored is that of Number, so callers cast to the width they want first.
template <typename Number>
value ofNumber(type_code type, Number number) noexcept {
  // At most eight bytes, which a std::string holds without allocating.
  char bytes[sizeof number];
  memcpy(bytes, &number, sizeof number);
  return value(type, std::string(bytes, sizeof number));
}

// Uses four bytes where the seconds fit and eight otherwise: 2147483647 takes four, 2147483648
// eight. Equality compares bytes, so the same second stored by other means in eight bytes is not
// equal to this one.
value ofSeconds(int64_t seconds) noexcept {
  if (seconds >= INT32_MIN && seconds <= INT32_MAX) {
    return ofNumber(B_TIME_TYPE, int32_t(seconds));
  }
  return ofNumber(B_TIME_TYPE, seconds);
}

}  // namespace

value::value(type_code type, std::string bytes) noexcept : fType(type), fBytes(std::move(bytes)) {}

result<value> value::of(int64_t number, type_code type) noexcept {
  const codec::NumberType* integer = codec::numberType(type);
  if (integer == nullptr || integer->kind == codec::NumberKind::kFloat) {
    return make_error_code(B_BAD_TYPE);
  }
  // Handled before the range check, because a time has no single width to check against.
  if (type == B_TIME_TYPE) {
    return ofSeconds(number);
  }
  // The range of the width; BOOL is one unsigned byte.
  unsigned bits = unsigned(integer->width * 8);
  bool fits;
  // One signed byte takes -128 to 127, one unsigned byte 0 to 255, so BOOL accepts 2 as well. The
  // test for 64 bits comes first in both branches, as the shift would overflow there.
  if (integer->isSigned) {
    fits = bits == 64 ||
           (number >= -(int64_t(1) << (bits - 1)) && number < (int64_t(1) << (bits - 1)));
  } else {
    fits = number >= 0 && (bits == 64 || number < (int64_t(1) << bits));
  }
  if (!fits) {
    return make_error_code(B_BAD_VALUE);
  }
  // The unsigned casts keep the low bytes, which are those of the signed number too: -1 in two
  // bytes is 0xFFFF either way.
  switch (integer->width) {
    case 1:
      return ofNumber(type, uint8_t(number));
    case 2:
      return ofNumber(type, uint16_t(number));
    case 4:
      return ofNumber(type, uint32_t(number));
    default:
      return ofNumber(type, number);
  }
}

value value::of(double number) noexcept {
  return ofNumber(B_DOUBLE_TYPE, number);
}

value value::of(float number) noexcept {
  return ofNumber(B_FLOAT_TYPE, number);
}

value value::of(bool truth) noexcept {
  return ofNumber(B_BOOL_TYPE, uint8_t(truth ? 1 : 0));
}

// Rounds down and not towards zero, so half a second before 1970 becomes -1 and not 0.
value value::of(std::chrono::system_clock::time_point when) noexcept {
  return ofSeconds(std::chrono::floor<std::chrono::seconds>(when).time_since_epoch().count());
}

value value::of(time_point when) noexcept {
  return ofSeconds(when.time_since_epoch().count());
}

// Refuses a NUL inside the text, since as_text stops at the first one and would lose the rest. The
// closing NUL is part of the bytes: "ab" is stored as three.
result<value> value::of(std::string_view text) noexcept {
  if (text.find('\0') != std::string_view::npos) {
    return make_error_code(B_BAD_VALUE);
  }
  try {
    std::string bytes(text);
    bytes.push_back('\0');
    return value(B_STRING_TYPE, std::move(bytes));
  } catch (const std::bad_alloc&) {
    return make_error_code(B_NO_MEMORY);
  }
}

// The null test must come first, as making a string_view of a null pointer is undefined.
result<value> value::of(const char* text) noexcept {
  if (text == nullptr) {
    return make_error_code(B_BAD_VALUE);
  }
  return of(std::string_view(text));
}

// problem is cleared at the start and filled only when the text is refused, so it stays empty when
// memory runs out.
result<value> value::parse(std::string_view text, type_code type, std::string* problem) noexcept {
  try {
    if (problem != nullptr) {
      problem->clear();
    }
    // A type without a name has no text form: only its bytes written out.
    codec::TextReading reading =
        hasTextForm(type) ? codec::TextReading::kByType : codec::TextReading::kBytesOnly;
    std::string bytes;
    std::string why;
    if (codec::parseWrittenValue(type, text, reading, &bytes, &why) != codec::WriteRefusal::kNone) {
      if (problem != nullptr) {
        *problem = std::move(why);
      }
      return make_error_code(B_BAD_VALUE);
    }
    return value(type, std::move(bytes));
  } catch (const std::bad_alloc&) {
    return make_error_code(B_NO_MEMORY);
  }
}

result<value> value::of_bytes(std::string_view bytes, type_code type) noexcept {
  try {
    return value(type, std::string(bytes));
  } catch (const std::bad_alloc&) {
    return make_error_code(B_NO_MEMORY);
  }
}

// An unsigned number above INT64_MAX gives none instead of wrapping to a negative one.
std::optional<int64_t> value::as_int64() const noexcept {
  auto number = numberOf(fType, fBytes);
  if (!number || (!number->second && number->first > uint64_t(INT64_MAX))) {
    return std::nullopt;
  }
  return int64_t(number->first);
}

// A negative number gives none: an int8 of -1 has no unsigned reading, while one of 5 gives 5.
std::optional<uint64_t> value::as_uint64() const noexcept {
  auto number = numberOf(fType, fBytes);
  if (!number || (number->second && int64_t(number->first) < 0)) {
    return std::nullopt;
  }
  return number->first;
}

// Only BOOL is read, so an int32 of 1 gives none. Any byte but 0 is true.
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

// Integer types give none here and are not converted. A float widens to double without loss.
std::optional<double> value::as_double() const noexcept {
  if (fType == B_DOUBLE_TYPE && fBytes.size() == 8) {
    double number;
    memcpy(&number, fBytes.data(), 8);
    return number;
  }
  if (fType == B_FLOAT_TYPE && fBytes.size() == 4) {
    float number;
    memcpy(&number, fBytes.data(), 4);
    return double(number);
  }
  return std::nullopt;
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

// Ends before the first NUL, or takes all the bytes when there is none. The view points into this
// value, so it must not outlive it or a change to it.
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

// The text is complete before any of it is written, so running out of memory while building it
// sets badbit and leaves no partial output.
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
