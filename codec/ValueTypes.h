#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/SupportDefs.h"

// What the system knows of the value types that it reads and writes as numbers, dates and texts:
// the one table that rendering, parsing and the scan share.
namespace sorv::codec {

/// A type whose value is one number of a fixed width in the machine's byte order.
struct NumberType {
  type_code type;
  /// The number of value bytes.
  size_t width;
  bool isSigned;
};

/// The number types: BOOL, BYTE to ULLG and TIME (a signed 32-bit count of seconds since
/// 1970); null for any other type.
const NumberType* numberType(type_code type);

/// The value width of a number type; 0 for any other type.
size_t numberWidth(type_code type);

/// The number of the type's width at the start of the data, in the machine's byte order,
/// sign-extended when the type is signed.
uint64_t readNumber(const NumberType& number, const void* data);

/// Whether the type is one of the string types CSTR, MIME and MIMS, whose value is a text with
/// or without a closing NUL.
bool isStringType(type_code type);

}  // namespace sorv::codec
