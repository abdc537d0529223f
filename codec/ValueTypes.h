#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/SupportDefs.h"

// What the system knows of the value types that it reads and writes as numbers, dates and texts:
// the one table that rendering, parsing and the scan share.
namespace sorv::codec {

/// How the bytes of a number type are read.
enum class NumberKind {
  kInteger,
  /// IEEE 754 binary floating point (FLOT and DBLE).
  kFloat,
  /// A signed count of seconds since 1970 (UTC).
  kTime,
};

/// A type whose value is one number of a fixed width in the machine's byte order.
struct NumberType {
  type_code type;
  /// The number of value bytes.
  size_t width;
  bool isSigned;
  NumberKind kind = NumberKind::kInteger;
};

/// The number types: BOOL, BYTE to ULLG, FLOT, DBLE and TIME, in their first form (TIME a
/// signed 32-bit count of seconds since 1970, as the attribute record reads it); null for any
/// other type.
const NumberType* numberType(type_code type);

/// The form of the number type whose width is size: TIME has two, a signed 32-bit and a
/// signed 64-bit count of seconds; null for any other type or size.
const NumberType* numberTypeOfSize(type_code type, size_t size);

/// The number at the start of at least number.width bytes of a value, in the machine's byte
/// order, sign-extended when the type is signed; a float's bits as they are.
uint64_t readNumber(const NumberType& number, const void* data);

/// The value width of a number type in its first form; 0 for any other type.
size_t numberWidth(type_code type);

/// Whether the value of a number type may have this many bytes: its width, or for TIME 4 or 8.
bool isNumberSize(type_code type, size_t size);

/// Whether the type is one of the string types CSTR, MIME and MIMS, whose value is a text with
/// or without a closing NUL.
bool isStringType(type_code type);

}  // namespace sorv::codec
