#pragma once

#include <cstddef>
#include <cstdint>

/// A platform status: 0 (B_OK) or a negative error code.
using status_t = int32_t;

/// A four-character type code; its characters are its bytes from the most significant down.
using type_code = uint32_t;

/// Longest attribute name with its terminating NUL.
constexpr size_t B_ATTR_NAME_LENGTH = 256;

/// Longest volume or file name with its terminating NUL.
constexpr size_t B_FILE_NAME_LENGTH = 256;

/// The type code whose four characters are a, b, c and d.
constexpr type_code makeTypeCode(char a, char b, char c, char d) {
  return (type_code(uint8_t(a)) << 24) | (type_code(uint8_t(b)) << 16) |
         (type_code(uint8_t(c)) << 8) | type_code(uint8_t(d));
}

constexpr type_code B_STRING_TYPE = makeTypeCode('C', 'S', 'T', 'R');
constexpr type_code B_INT32_TYPE = makeTypeCode('L', 'O', 'N', 'G');
constexpr type_code B_RAW_TYPE = makeTypeCode('R', 'A', 'W', 'T');
