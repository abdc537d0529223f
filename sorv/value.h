#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Export.h"
#include "platform/SupportDefs.h"

namespace sorv {

/// A point in time to the second, as a TIME value holds it.
using time_point = std::chrono::time_point<std::chrono::system_clock, std::chrono::seconds>;

/// The value of one attribute: its type code and its bytes exactly as stored, numbers in the
/// machine's byte order. The accessors read the bytes by the type and are empty where the type
/// has no such reading or the bytes do not fit it.
///
///     sorv::value pages(B_INT32_TYPE, std::string("\x2a\0\0\0", 4));  // 42 on x86
///     pages.as_int64();   // 42
///     pages.as_uint64();  // 42
///     pages.as_text();    // empty: a number has no text
class SORV_EXPORT value {
 public:
  /// An empty raw value (RAWT).
  value() noexcept = default;
  value(type_code type, std::string bytes) noexcept;

  type_code type() const noexcept { return fType; }
  const std::string& bytes() const noexcept { return fBytes; }

  /// The number of a number type (BOOL, BYTE to ULLG, TIME) whose bytes are exactly its width,
  /// when it lies in the range of int64_t: a ULLG above INT64_MAX has none.
  std::optional<int64_t> as_int64() const noexcept;
  /// The same, when the number is not negative.
  std::optional<uint64_t> as_uint64() const noexcept;
  /// Whether the byte of a BOOL value is other than 0.
  ///
  ///     sorv::value(B_BOOL_TYPE, std::string(1, '\1')).as_bool();  // true
  std::optional<bool> as_bool() const noexcept;
  /// The point in time of a TIME value, a signed 32-bit count of seconds since 1970 (UTC).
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

/// Writes the value as text, as `sorv_attr list -l` shows it: a number or a TIME (in local time,
/// "YYYY/MM/DD, HH:MM:SS") of exactly its width in decimal; a string type's text up to its first
/// NUL, quoted when it holds control characters; any other value quoted when it is printable
/// UTF-8, else "0x" and its bytes in hexadecimal. Sets badbit when no memory is left for it.
///
///     std::cout << sorv::value(B_RAW_TYPE, "https://example.org/");  // quoted: "https://..."
SORV_EXPORT std::ostream& operator<<(std::ostream& out, const value& shown);

}  // namespace sorv
