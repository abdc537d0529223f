#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/SupportDefs.h"

// How a value sits in the index's column v: in the SQLite storage class of the query language's
// class of the value, so that the index on (name, v) orders each class as the language compares
// it and a range of the language is a range of the index.
//
//   integers and TIME     INTEGER; an unsigned 64-bit value above 2^63 - 1, which no INTEGER
//                         holds, as a BLOB of its 8 bytes most significant first, which orders
//                         those values among themselves as numbers
//   FLOT and DBLE         REAL (a FLOT widened exactly); NaN, which SQLite keeps as NULL, as a
//                         BLOB of its bytes
//   texts                 TEXT without a string type's closing NUL, which the size tells
//   other bytes           BLOB
//   more than 4 KiB       NULL: only the size is kept, and the value is read from the file
//
// Which class a row's value belongs to follows from its type and size alone, so that the bytes
// come back exactly from the type, the size and v.
namespace sorv::index {

/// Values of more bytes than this keep only their size in the index.
constexpr size_t kLargestKept = 4096;

/// The column v of one value.
struct Column {
  enum class Kind : unsigned char { kNull, kInteger, kReal, kText, kBlob };
  Kind kind = Kind::kNull;
  int64_t integer = 0;
  double real = 0;
  /// A text's or a blob's bytes.
  std::string_view bytes;
};

/// The column of a value of this type, its bytes after a typed attribute's type code; bytes
/// that the column does not point into lie in scratch. May throw std::bad_alloc.
Column encodeValue(type_code type, std::string_view value, std::string* scratch);

/// The value bytes that a row of this type and size holds into value; false for a value not
/// kept (NULL) and for a row that no value gives, as a damaged or foreign database may hold.
/// May throw std::bad_alloc.
bool decodeValue(type_code type, int64_t size, const Column& column, std::string* value);

/// The size of a value of this type in this column where its row keeps none: a number type's
/// width (4 for TIME), a string type's text and its closing NUL, other texts and blobs as they
/// are; -1 for a value not kept, whose row always keeps its size. A row keeps a size only where
/// it is another, which saves a byte or two of most rows.
int64_t usualSize(type_code type, const Column& column);

/// Whether a value of this type and size is a number of a fixed width: the integer types, BOOL
/// and TIME (kInteger), FLOT and DBLE (kReal); kNull for any other.
Column::Kind numberKind(type_code type, size_t size);

}  // namespace sorv::index
