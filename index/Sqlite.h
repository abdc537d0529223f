#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// SQLite through its C API, owned: a connection and its prepared statements, each closed when it
// goes. Calls give SQLite's result codes; the connection keeps the message of the last failure.
namespace sorv::index {

/// The most bytes of one text or blob that a connection reads or writes: a path of PATH_MAX
/// and a value of 4 KiB fit many times over.
constexpr int kLongestCell = 1 << 20;

class Connection {
 public:
  Connection() = default;
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  /// Opens the database file with SQLite's open flags; SQLITE_OK or why not, with message().
  int open(const std::string& path, int flags);
  /// Opens a database of these bytes in memory, for reading: a fuzz target's input.
  int openBytes(std::string_view bytes);
  void close();

  /// Runs statements that take no parameters and give no rows.
  int exec(const char* sql);
  sqlite3* get() const { return fDb; }
  bool isOpen() const { return fDb != nullptr; }
  /// The text of the last failure on this connection.
  std::string message() const;

 private:
  sqlite3* fDb = nullptr;
};

/// One prepared statement, reset for each use.
class Statement {
 public:
  Statement() = default;
  ~Statement();
  Statement(Statement&& other) noexcept : fStatement(other.fStatement) {
    other.fStatement = nullptr;
  }
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  int prepare(const Connection& connection, std::string_view sql);
  bool isPrepared() const { return fStatement != nullptr; }
  /// Resets the statement and clears its parameters, for the next use.
  void reset();
  /// Resets the statement with its parameters kept, to run it again with one of them changed.
  void rewind();

  // Parameters count from 1.
  void bind(int index, int64_t value);
  void bindDouble(int index, double value);
  void bindText(int index, std::string_view text);
  void bindBlob(int index, std::string_view bytes);
  void bindNull(int index);

  /// SQLITE_ROW while there is a row, SQLITE_DONE at the end, or an error code.
  int step();

  // Columns count from 0.
  int type(int column) const;
  int64_t integer(int column) const;
  double real(int column) const;
  /// The bytes of a text or blob column, valid until the next step or reset.
  std::string_view bytes(int column) const;
  bool isNull(int column) const;

  sqlite3_stmt* get() const { return fStatement; }

 private:
  sqlite3_stmt* fStatement = nullptr;
};

/// Whether a result code is one of a database that is damaged or no database at all.
bool isDamage(int code);

}  // namespace sorv::index
