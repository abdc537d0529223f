/*
 * Keeps one table of the number types with their widths, signs and kinds, and answers lookups by
 * scanning it from the top. TIME alone has two rows, so a lookup by type gives its 4-byte form and
 * only a lookup by type and size finds the 8-byte one. Row order therefore matters.
 */
#include "codec/ValueTypes.h"

#include <cstdint>
#include <cstring>

namespace sorv::codec {
namespace {

// The first row of a type is its first form.
constexpr NumberType kNumberTypes[] = {
    {B_BOOL_TYPE, 1, false},
    {B_INT8_TYPE, 1, true},
    {B_INT16_TYPE, 2, true},
    {B_INT32_TYPE, 4, true},
    {B_INT64_TYPE, 8, true},
    {B_UINT8_TYPE, 1, false},
    {B_UINT16_TYPE, 2, false},
    {B_UINT32_TYPE, 4, false},
    {B_UINT64_TYPE, 8, false},
    {B_FLOAT_TYPE, 4, false, NumberKind::kFloat},
    {B_DOUBLE_TYPE, 8, false, NumberKind::kFloat},
    {B_TIME_TYPE, 4, true, NumberKind::kTime},
    {B_TIME_TYPE, 8, true, NumberKind::kTime},
};

}  // namespace

const NumberType* numberType(type_code type) {
  for (const NumberType& number : kNumberTypes) {
    // The pointer is into the constant table, so it stays valid and is not the caller's to free.
    if (number.type == type) {
      return &number;
    }
  }
  return nullptr;
}

const NumberType* numberTypeOfSize(type_code type, size_t size) {
  for (const NumberType& number : kNumberTypes) {
    if (number.type == type && number.width == size) {
      return &number;
    }
  }
  return nullptr;
}

// The data must hold at least the row's width in bytes; memcpy lets it lie at any alignment.
// Signed values are sign-extended: the byte fe gives -2 as INT8 but 254 as UINT8. Floats come back
// as their raw bits.
uint64_t readNumber(const NumberType& number, const void* data) {
  switch (number.width) {
    case 1: {
      uint8_t v;
      memcpy(&v, data, 1);
      return number.isSigned ? uint64_t(int64_t(int8_t(v))) : v;
    }
    case 2: {
      uint16_t v;
      memcpy(&v, data, 2);
      return number.isSigned ? uint64_t(int64_t(int16_t(v))) : v;
    }
    case 4: {
      uint32_t v;
      memcpy(&v, data, 4);
      return number.isSigned ? uint64_t(int64_t(int32_t(v))) : v;
    }
    default: {
      uint64_t v;
      memcpy(&v, data, 8);
      return v;
    }
  }
}

size_t numberWidth(type_code type) {
  const NumberType* number = numberType(type);
  return number != nullptr ? number->width : 0;
}

bool isNumberSize(type_code type, size_t size) {
  return numberTypeOfSize(type, size) != nullptr;
}

bool isStringType(type_code type) {
  return type == B_STRING_TYPE || type == B_MIME_TYPE || type == B_MIME_STRING_TYPE;
}

}  // namespace sorv::codec
