/*
 * Turns a value's bytes into the storage class and content kept in column v, and builds the same
 * bytes again from a row's type, size and v. Both directions ask numberKind() first, so they agree
 * on which values are numbers; the rest goes on as text or blob. Decoding checks that the column
 * suits the type and size, and returns false where it does not. No state is kept between calls,
 * but an encoded column may point into the caller's value or scratch, which must outlive it.
 */
#include "index/Values.h"

#include <cmath>
#include <cstring>

#include "codec/ValueTypes.h"
#include "query/Compare.h"

namespace sorv::index {
namespace {

// The low width bytes of a number in the machine's byte order, as the value stores them.
void appendNumber(std::string* out, uint64_t number, size_t width) {
  char bytes[8];
  memcpy(bytes, &number, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  // The low bytes lie last in this order: a width of 2 takes bytes[6] and bytes[7].
  out->append(bytes + 8 - width, width);
#else
  out->append(bytes, width);
#endif
}

// A null number stands for a width other than the type's usual one, and every value fits it. One
// signed byte takes -128 to 127, one unsigned byte 0 to 255. Size 8 is answered before the shifts,
// as shifting a 64-bit number by 64 is undefined.
bool fitsType(const codec::NumberType* number, size_t size, int64_t value) {
  if (number == nullptr || size == 8) {
    // An 8-byte TIME, LLNG or an unsigned value up to 2^63 - 1.
    return number == nullptr || number->isSigned || value >= 0;
  }
  int bits = int(size) * 8;
  if (number->isSigned) {
    int64_t low = -(int64_t(1) << (bits - 1));
    int64_t high = (int64_t(1) << (bits - 1)) - 1;
    return value >= low && value <= high;
  }
  return value >= 0 && uint64_t(value) < (uint64_t(1) << bits);
}

}  // namespace

Column::Kind numberKind(type_code type, size_t size) {
  // TIME has a 4- and an 8-byte form; a number of any other size is bytes.
  const codec::NumberType* number = codec::numberTypeOfSize(type, size);
  // kNull means here that the value is no number, not that its column is NULL.
  if (number == nullptr) {
    return Column::Kind::kNull;
  }
  return number->kind == codec::NumberKind::kFloat ? Column::Kind::kReal : Column::Kind::kInteger;
}

int64_t usualSize(type_code type, const Column& column) {
  switch (column.kind) {
    case Column::Kind::kNull:
      return -1;
    case Column::Kind::kInteger: {
      // TIME counts as 4 bytes here, so a row with an 8-byte TIME has to keep its size.
      size_t width = codec::numberWidth(type);
      return width == 0 ? -1 : int64_t(width);
    }
    case Column::Kind::kReal:
      return type == query::kFloatType ? 4 : type == query::kDoubleType ? 8 : -1;
    case Column::Kind::kText:
      // For a string type, "abc" has the usual size 4; stored without the closing NUL it has size
      // 3, which its row then keeps.
      return int64_t(column.bytes.size()) + (codec::isStringType(type) ? 1 : 0);
    default:
      return int64_t(column.bytes.size());
  }
}

Column encodeValue(type_code type, std::string_view value, std::string* scratch) {
  Column column;
  if (value.size() > kLargestKept) {
    return column;
  }
  query::StoredValue stored = query::readStored(type, value);
  switch (numberKind(type, value.size())) {
    case Column::Kind::kInteger:
      if (int64_t exact; stored.number.toSigned(&exact)) {
        column.kind = Column::Kind::kInteger;
        column.integer = exact;
      } else {
        // 2^63 becomes the byte 0x80 and seven zero bytes. The top bit is set in every number that
        // comes here, and decodeValue() refuses an 8-byte blob without it.
        scratch->clear();
        for (int shift = 56; shift >= 0; shift -= 8) {
          scratch->push_back(char(stored.number.magnitude >> shift));
        }
        column.kind = Column::Kind::kBlob;
        column.bytes = *scratch;
      }
      return column;
    case Column::Kind::kReal:
      if (std::isnan(stored.real)) {
        column.kind = Column::Kind::kBlob;
        column.bytes = value;
      } else {
        column.kind = Column::Kind::kReal;
        column.real = stored.real;
      }
      return column;
    default:
      break;
  }
  if (stored.kind == query::StoredValue::Kind::kText) {
    column.kind = Column::Kind::kText;
    column.bytes = stored.text;
  } else {
    column.kind = Column::Kind::kBlob;
    column.bytes = value;
  }
  return column;
}

bool decodeValue(type_code type, int64_t size, const Column& column, std::string* value) {
  value->clear();
  if (column.kind == Column::Kind::kNull || size < 0 || size_t(size) > kLargestKept) {
    return false;
  }
  size_t width = size_t(size);
  switch (numberKind(type, width)) {
    case Column::Kind::kInteger: {
      const codec::NumberType* number = codec::numberType(type);
      if (column.kind == Column::Kind::kInteger) {
        if (!fitsType(width == number->width ? number : nullptr, width, column.integer)) {
          return false;
        }
        appendNumber(value, uint64_t(column.integer), width);
        return true;
      }
      // Only an unsigned 64-bit value above 2^63 - 1 is a blob, of its bytes most significant
      // first.
      if (column.kind != Column::Kind::kBlob || width != 8 || number->isSigned ||
          column.bytes.size() != 8 || (uint8_t(column.bytes[0]) & 0x80) == 0) {
        return false;
      }
      uint64_t magnitude = 0;
      for (char byte : column.bytes) {
        magnitude = magnitude << 8 | uint8_t(byte);
      }
      appendNumber(value, magnitude, 8);
      return true;
    }
    case Column::Kind::kReal:
      if (column.kind == Column::Kind::kReal) {
        if (width == 4) {
          float narrow = float(column.real);
          // A REAL that came from a float narrows and widens back unchanged, as 0.5 does; the
          // double 0.1 does not, so no 4-byte value gave it.
          if (double(narrow) != column.real && !std::isnan(column.real)) {
            return false;
          }
          value->append(reinterpret_cast<const char*>(&narrow), 4);
        } else {
          value->append(reinterpret_cast<const char*>(&column.real), 8);
        }
        return true;
      }
      // NaN, as its bytes.
      if (column.kind != Column::Kind::kBlob || column.bytes.size() != width) {
        return false;
      }
      value->assign(column.bytes);
      return true;
    default:
      break;
  }
  if (column.kind == Column::Kind::kBlob && column.bytes.size() == width) {
    value->assign(column.bytes);
    return true;
  }
  if (column.kind != Column::Kind::kText) {
    return false;
  }
  // For a string type, "abc" with size 4 gets its NUL back, with size 3 it stays as it is, and
  // with size 5 it is refused. The text is already in value when that happens, so a caller must
  // heed the result.
  value->assign(column.bytes);
  if (width == column.bytes.size() + 1 && codec::isStringType(type)) {
    value->push_back('\0');
  }
  return value->size() == width;
}

}  // namespace sorv::index
