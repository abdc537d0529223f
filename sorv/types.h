#pragma once

#include <cstdint>

// The type codes of attribute values under names of the sorv namespace, for callers that keep
// the platform's global names (B_INT32_TYPE, type_code) out of their code.
namespace sorv {

/// A four-character type code; its characters are its bytes from the most significant down.
using type_code = std::uint32_t;

/// The type code whose four characters are a, b, c and d.
constexpr type_code make_type_code(char a, char b, char c, char d) noexcept {
  return (type_code(static_cast<unsigned char>(a)) << 24) |
         (type_code(static_cast<unsigned char>(b)) << 16) |
         (type_code(static_cast<unsigned char>(c)) << 8) | type_code(static_cast<unsigned char>(d));
}

/// The type codes that the library reads and writes by their meaning.
///
///     sorv::value pages = *sorv::value::of(42, sorv::type::int32);
///     pages.type() == sorv::type::int32;  // true
namespace type {
inline constexpr type_code any = make_type_code('A', 'N', 'Y', 'T');
/// One byte, 0 for false.
inline constexpr type_code boolean = make_type_code('B', 'O', 'O', 'L');
inline constexpr type_code int8 = make_type_code('B', 'Y', 'T', 'E');
inline constexpr type_code int16 = make_type_code('S', 'H', 'R', 'T');
inline constexpr type_code int32 = make_type_code('L', 'O', 'N', 'G');
inline constexpr type_code int64 = make_type_code('L', 'L', 'N', 'G');
inline constexpr type_code uint8 = make_type_code('U', 'B', 'Y', 'T');
inline constexpr type_code uint16 = make_type_code('U', 'S', 'H', 'T');
inline constexpr type_code uint32 = make_type_code('U', 'L', 'N', 'G');
inline constexpr type_code uint64 = make_type_code('U', 'L', 'L', 'G');
/// IEEE 754 single precision (FLOT).
inline constexpr type_code float32 = make_type_code('F', 'L', 'O', 'T');
/// IEEE 754 double precision (DBLE).
inline constexpr type_code float64 = make_type_code('D', 'B', 'L', 'E');
/// Seconds since 1970 (UTC), signed, in 4 bytes or 8.
inline constexpr type_code time = make_type_code('T', 'I', 'M', 'E');
/// A text with a closing NUL (CSTR).
inline constexpr type_code text = make_type_code('C', 'S', 'T', 'R');
/// A MIME type's name (MIME).
inline constexpr type_code mime = make_type_code('M', 'I', 'M', 'E');
/// The MIME type of a file, as BEOS:TYPE holds it (MIMS).
inline constexpr type_code mime_string = make_type_code('M', 'I', 'M', 'S');
/// Bytes without a meaning of their own (RAWT).
inline constexpr type_code raw = make_type_code('R', 'A', 'W', 'T');
}  // namespace type

}  // namespace sorv
