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

// The type codes that the system reads, renders or writes by name.
constexpr type_code B_ANY_TYPE = makeTypeCode('A', 'N', 'Y', 'T');
constexpr type_code B_BOOL_TYPE = makeTypeCode('B', 'O', 'O', 'L');
constexpr type_code B_COLOR_8_BIT_TYPE = makeTypeCode('C', 'L', 'R', 'B');
constexpr type_code B_DOUBLE_TYPE = makeTypeCode('D', 'B', 'L', 'E');
constexpr type_code B_FLOAT_TYPE = makeTypeCode('F', 'L', 'O', 'T');
constexpr type_code B_INT8_TYPE = makeTypeCode('B', 'Y', 'T', 'E');
constexpr type_code B_INT16_TYPE = makeTypeCode('S', 'H', 'R', 'T');
constexpr type_code B_INT32_TYPE = makeTypeCode('L', 'O', 'N', 'G');
constexpr type_code B_INT64_TYPE = makeTypeCode('L', 'L', 'N', 'G');
constexpr type_code B_MIME_TYPE = makeTypeCode('M', 'I', 'M', 'E');
constexpr type_code B_MIME_STRING_TYPE = makeTypeCode('M', 'I', 'M', 'S');
constexpr type_code B_RAW_TYPE = makeTypeCode('R', 'A', 'W', 'T');
constexpr type_code B_STRING_TYPE = makeTypeCode('C', 'S', 'T', 'R');
constexpr type_code B_TIME_TYPE = makeTypeCode('T', 'I', 'M', 'E');
constexpr type_code B_UINT8_TYPE = makeTypeCode('U', 'B', 'Y', 'T');
constexpr type_code B_UINT16_TYPE = makeTypeCode('U', 'S', 'H', 'T');
constexpr type_code B_UINT32_TYPE = makeTypeCode('U', 'L', 'N', 'G');
constexpr type_code B_UINT64_TYPE = makeTypeCode('U', 'L', 'L', 'G');
