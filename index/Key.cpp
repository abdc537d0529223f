/*
 * Carries values between SQLite rows, Columns that only point to their bytes, and Keys that own a
 * copy. columnOf reads a row, ofValue makes the copy, and bindColumn gives either form back to a
 * statement. compareKeys has to order Keys just as SQLite orders the column, since the planner
 * sorts, joins and drops ranges by it.
 */
#include "index/Key.h"

#include <sqlite3.h>

#include <cstring>

#include "query/Number.h"

namespace sorv::index {
namespace {

// INTEGER and REAL share a class because SQLite sorts them together by their number.
int classOf(Column::Kind kind) {
  switch (kind) {
    case Column::Kind::kNull:
      return 0;
    case Column::Kind::kInteger:
    case Column::Kind::kReal:
      return 1;
    case Column::Kind::kText:
      return 2;
    default:
      return 3;
  }
}

// Any outcome but less or greater counts as equal.
int orderOf(query::Order order) {
  return order == query::Order::kLess ? -1 : order == query::Order::kGreater ? 1 : 0;
}

}  // namespace

Key Key::ofInteger(int64_t value) {
  Key key;
  key.kind = Column::Kind::kInteger;
  key.integer = value;
  return key;
}

Key Key::ofReal(double value) {
  Key key;
  key.kind = Column::Kind::kReal;
  key.real = value;
  return key;
}

Key Key::ofText(std::string_view text) {
  Key key;
  key.kind = Column::Kind::kText;
  key.bytes.assign(text);
  return key;
}

Key Key::ofBlob(std::string_view bytes) {
  Key key;
  key.kind = Column::Kind::kBlob;
  key.bytes.assign(bytes);
  return key;
}

Key Key::ofValue(const Column& column) {
  Key key;
  key.kind = column.kind;
  key.integer = column.integer;
  key.real = column.real;
  key.bytes.assign(column.bytes);
  return key;
}

Key Key::ofColumn(const Statement& statement, int column) {
  return ofValue(columnOf(statement, column));
}

// Any other type, SQLITE_NULL among them, leaves the Column as it was constructed.
Column columnOf(const Statement& statement, int column) {
  Column value;
  switch (statement.type(column)) {
    case SQLITE_INTEGER:
      value.kind = Column::Kind::kInteger;
      value.integer = statement.integer(column);
      break;
    case SQLITE_FLOAT:
      value.kind = Column::Kind::kReal;
      value.real = statement.real(column);
      break;
    case SQLITE_TEXT:
      value.kind = Column::Kind::kText;
      value.bytes = statement.bytes(column);
      break;
    case SQLITE_BLOB:
      value.kind = Column::Kind::kBlob;
      value.bytes = statement.bytes(column);
      break;
    default:
      break;
  }
  return value;
}

int64_t sizeOf(const Statement& statement, int column, type_code type, const Column& value) {
  return statement.isNull(column) ? usualSize(type, value) : statement.integer(column);
}

// The Column here is gone on return, but its bytes point into this key, which is why the key must
// live on.
void Key::bind(Statement& statement, int index) const {
  Column column;
  column.kind = kind;
  column.integer = integer;
  column.real = real;
  column.bytes = bytes;
  bindColumn(statement, index, column);
}

// Text and blob need calls of their own: SQLite never holds a text equal to a blob, even with the
// same bytes.
void bindColumn(Statement& statement, int index, const Column& column) {
  switch (column.kind) {
    case Column::Kind::kNull:
      statement.bindNull(index);
      break;
    case Column::Kind::kInteger:
      statement.bind(index, column.integer);
      break;
    case Column::Kind::kReal:
      statement.bindDouble(index, column.real);
      break;
    case Column::Kind::kText:
      statement.bindText(index, column.bytes);
      break;
    case Column::Kind::kBlob:
      statement.bindBlob(index, column.bytes);
      break;
  }
}

// Different classes are settled by rank alone, so the greatest number still comes before the empty
// text.
int compareKeys(const Key& a, const Key& b) {
  int classA = classOf(a.kind);
  int classB = classOf(b.kind);
  if (classA != classB) {
    return classA < classB ? -1 : 1;
  }
  switch (classA) {
    case 0:
      return 0;
    case 1:
      if (a.kind == Column::Kind::kInteger && b.kind == Column::Kind::kInteger) {
        return a.integer < b.integer ? -1 : a.integer > b.integer ? 1 : 0;
      }
      if (a.kind == Column::Kind::kReal && b.kind == Column::Kind::kReal) {
        return orderOf(query::compareNumbers(a.real, b.real));
      }
      // Converting the integer to a double would round it: 9007199254740993 would become equal to
      // 9007199254740992.0, though it comes after it.
      if (a.kind == Column::Kind::kInteger) {
        return orderOf(query::compareNumbers(query::Number::ofSigned(a.integer), b.real));
      }
      // The operands are swapped, so the sign is turned back: for a = 2.5 and b = 3, 3 against 2.5
      // gives 1, and the result is -1.
      return -orderOf(query::compareNumbers(query::Number::ofSigned(b.integer), a.real));
    default: {
      // memcmp compares bytes as unsigned, as SQLite's default collation does. "ab" and "abc"
      // agree in their 2 common bytes, so the length puts "ab" first.
      size_t common = a.bytes.size() < b.bytes.size() ? a.bytes.size() : b.bytes.size();
      int compared = common == 0 ? 0 : memcmp(a.bytes.data(), b.bytes.data(), common);
      if (compared != 0) {
        return compared < 0 ? -1 : 1;
      }
      return a.bytes.size() < b.bytes.size() ? -1 : a.bytes.size() > b.bytes.size() ? 1 : 0;
    }
  }
}

}  // namespace sorv::index
