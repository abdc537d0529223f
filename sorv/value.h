#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Export.h"
#include "platform/SupportDefs.h"
#include "sorv/result.h"
#include "sorv/types.h"

namespace sorv {

/// A point in time to the second, as a TIME value holds it.
using time_point = std::chrono::time_point<std::chrono::system_clock, std::chrono::seconds>;

/// The value of one attribute: its type code and its bytes exactly as stored, numbers in the
/// machine's byte order. The accessors read the bytes by the type and are empty where the type
/// has no such reading or the bytes do not fit it.
///
///     sorv::value pages(sorv::type::int32, std::string("\x2a\0\0\0", 4));  // 42 on x86
///     pages.as_int64();   // 42
///     pages.as_uint64();  // 42
///     pages.as_text();    // empty: a number has no text
class SORV_EXPORT value {
 public:
  /// An empty raw value (RAWT).
  value() noexcept = default;
  value(type_code type, std::string bytes) noexcept;

  /// The value of an integer type (BOOL, BYTE to ULLG) or of TIME that holds the number, in the
  /// machine's byte order: TIME in 4 bytes when the count of seconds fits a signed 32-bit
  /// one, else in 8. invalid_argument for another type or a number outside the type's range
  /// (BOOL takes 0 to 255); a ULLG above INT64_MAX is made with of_bytes.
  ///
  ///     sorv::result<sorv::value> pages = sorv::value::of(42, sorv::type::int32);
  ///     sorv::value::of(300, sorv::type::int8).error();  // std::errc::invalid_argument
  [[nodiscard]] static result<value> of(int64_t number, type_code type) noexcept;
  /// A DBLE value.
  static value of(double number) noexcept;
  /// A FLOT value.
  static value of(float number) noexcept;
  /// A BOOL value: the byte 1 or 0.
  static value of(bool truth) noexcept;
  /// A TIME value of the point in time to the second, counted down to the second before it:
  /// 4 bytes when it fits a signed 32-bit count of seconds, else 8.
  ///
  ///     sorv::value due = sorv::value::of(std::chrono::system_clock::now());
  static value of(std::chrono::system_clock::time_point when) noexcept;
  static value of(time_point when) noexcept;
  /// A CSTR value: the text and a closing NUL. invalid_argument for a text with a NUL in it,
  /// which a reader would cut there, and for a null pointer.
  ///
  ///     sorv::result<sorv::value> title = sorv::value::of("Quarterly");
  [[nodiscard]] static result<value> of(std::string_view text) noexcept;
  [[nodiscard]] static result<value> of(const char* text) noexcept;
  /// The value that the text gives by its type, as set and `sorv_attr set NAME TYPE VALUE PATH`
  /// read it: a number in decimal or 0x, range-checked (FLOT and DBLE as a decimal number, inf
  /// or nan); BOOL as true, false, yes, no, on, off or a number from 0 to 255; TIME as now,
  /// seconds since 1970 or an ISO 8601 date and time; a string type's text and a closing NUL;
  /// any other type's bytes as "0x" and hexadecimal, "0s" and base64 or a quoted text with
  /// escapes, and, where the type has a name, as the text itself. invalid_argument for a text
  /// that does not parse or fit, with the sentence that tells why into problem when one is given.
  ///
  ///     std::string why;
  ///     sorv::value::parse("300", sorv::type::int8, &why).error();  // invalid_argument
  ///     // why is "invalid BYTE value '300': out of range (-128 to 127)"
  [[nodiscard]] static result<value> parse(std::string_view text, type_code type,
                                           std::string* problem = nullptr) noexcept;
  /// A value of the type with the bytes as they are.
  ///
  ///     sorv::result<sorv::value> icon = sorv::value::of_bytes(png, sorv::type::raw);
  [[nodiscard]] static result<value> of_bytes(std::string_view bytes,
                                              type_code type = sorv::type::raw) noexcept;

  type_code type() const noexcept { return fType; }
  const std::string& bytes() const noexcept { return fBytes; }

  /// The number of an integer type (BOOL, BYTE to ULLG, TIME) whose bytes are exactly its width
  /// (TIME 4 or 8 bytes), when it lies in the range of int64_t: a ULLG above INT64_MAX has none.
  std::optional<int64_t> as_int64() const noexcept;
  /// The same, when the number is not negative.
  std::optional<uint64_t> as_uint64() const noexcept;
  /// Whether the byte of a BOOL value is other than 0.
  ///
  ///     sorv::value(B_BOOL_TYPE, std::string(1, '\1')).as_bool();  // true
  std::optional<bool> as_bool() const noexcept;
  /// The number of a FLOT or DBLE value of exactly its width; a FLOT widened, which is exact.
  ///
  ///     sorv::value::of(0.5).as_double();  // 0.5
  std::optional<double> as_double() const noexcept;
  /// The point in time of a TIME value, a signed count of seconds since 1970 (UTC) in 4 or 8
  /// bytes.
  ///
  ///     if (std::optional<sorv::time_point> when = printed.as_time()) {
  ///       std::time_t seconds = std::chrono::system_clock::to_time_t(*when);
  ///     }
  std::optional<time_point> as_time() const noexcept;
  /// The text of a string type (CSTR, MIME, MIMS): the bytes up to the first NUL, or all of
  /// them when there is none. A view into bytes(), so it lives as long as the value.
  ///
  ///     sorv::value title(B_STRING_TYPE, std::string("Quarterly\0", 10));
  ///     title.as_text();  // "Quarterly", as without the closing NUL
  std::optional<std::string_view> as_text() const noexcept;

 private:
  type_code fType = B_RAW_TYPE;
  std::string fBytes;
};

/// Whether the two have the same type and the same bytes.
SORV_EXPORT bool operator==(const value& a, const value& b) noexcept;
SORV_EXPORT bool operator!=(const value& a, const value& b) noexcept;

/// Writes the value as text, as `sorv_attr list -l` shows it: a number of exactly its width in
/// decimal (FLOT and DBLE the shortest text that reads back to the same bits, "inf", "-inf" or
/// "nan"), a TIME in local time, "YYYY/MM/DD, HH:MM:SS" (as its count of seconds where the year
/// is not one of 0 to 9999); a string type's text up to its first
/// NUL, quoted when it holds control characters; any other value quoted when it is printable
/// UTF-8, else "0x" and its bytes in hexadecimal. Sets badbit when no memory is left for it.
///
///     std::cout << sorv::value(B_RAW_TYPE, "https://example.org/");  // quoted: "https://..."
SORV_EXPORT std::ostream& operator<<(std::ostream& out, const value& shown);

}  // namespace sorv
