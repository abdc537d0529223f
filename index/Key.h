#pragma once

#include <cstdint>
#include <string>

#include "index/Sqlite.h"
#include "index/Values.h"

// A value of the column v held apart from any statement, in the order of the index on (name, v):
// NULL first, then the numbers (INTEGER and REAL, compared exactly), the texts and the blobs, each
// of the last two byte by byte, the shorter first.
namespace sorv::index {

struct Key {
  Column::Kind kind = Column::Kind::kNull;
  int64_t integer = 0;
  double real = 0;
  std::string bytes;

  static Key null() { return Key(); }
  static Key ofInteger(int64_t value);
  static Key ofReal(double value);
  static Key ofText(std::string_view text);
  static Key ofBlob(std::string_view bytes);
  /// The column of the statement's row. May throw std::bad_alloc.
  static Key ofColumn(const Statement& statement, int column);
  static Key ofValue(const Column& column);

  /// Binds the key to a parameter; the key must outlive the statement's next step.
  void bind(Statement& statement, int index) const;
};

/// Binds a column's value to a parameter; the bytes it points to must outlive the statement's
/// next step.
void bindColumn(Statement& statement, int index, const Column& column);

/// Less than 0, 0 or more than 0 as a comes before b, with b or after b in the index.
int compareKeys(const Key& a, const Key& b);

/// The size of a row's value: the statement's column, or where it is NULL the usual size of the
/// type and value (Values.h).
int64_t sizeOf(const Statement& statement, int column, type_code type, const Column& value);

/// The column of a statement's row as Values.h reads it; its bytes are valid until the next step.
Column columnOf(const Statement& statement, int column);

}  // namespace sorv::index
