#include "index/Sqlite.h"

#include <sqlite3.h>

#include <cstring>

namespace sorv::index {

Connection::~Connection() {
  close();
}

namespace {

// Before SQLite's first use: no count of its memory, which takes a lock at every allocation.
void configure() {
  static const bool configured = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)configured;
}

// A database file may be anyone's: no SQL of its schema runs a function with side effects, no
// write reaches its schema or the tables behind its trigram table but through SQLite, and no
// text or blob of it is longer than the longest that an index holds (a path), so that a file
// made to make SQLite allocate much is refused rather than read.
void defend(sqlite3* db) {
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kLongestCell);
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
}

}  // namespace

int Connection::open(const std::string& path, int flags) {
  configure();
  close();
  int code = sqlite3_open_v2(path.c_str(), &fDb, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (fDb != nullptr) {
    // The codes of failures say which failure it was (SQLITE_IOERR_SHORT_READ), and a database
    // that another connection writes is waited for rather than given up on at once.
    sqlite3_extended_result_codes(fDb, 1);
    sqlite3_busy_timeout(fDb, 10000);
    defend(fDb);
  }
  return code;
}

int Connection::openBytes(std::string_view bytes) {
  configure();
  close();
  int code =
      sqlite3_open_v2(":memory:", &fDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (code != SQLITE_OK) {
    return code;
  }
  sqlite3_extended_result_codes(fDb, 1);
  defend(fDb);
  auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(bytes.size() + 1));
  if (copy == nullptr) {
    return SQLITE_NOMEM;
  }
  memcpy(copy, bytes.data(), bytes.size());
  return sqlite3_deserialize(fDb, "main", copy, sqlite3_int64(bytes.size()),
                             sqlite3_int64(bytes.size() + 1),
                             SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY);
}

void Connection::close() {
  if (fDb != nullptr) {
    sqlite3_close_v2(fDb);
    fDb = nullptr;
  }
}

int Connection::exec(const char* sql) {
  return sqlite3_exec(fDb, sql, nullptr, nullptr, nullptr);
}

std::string Connection::message() const {
  return fDb != nullptr ? sqlite3_errmsg(fDb) : sqlite3_errstr(SQLITE_NOMEM);
}

Statement::~Statement() {
  sqlite3_finalize(fStatement);
}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(fStatement);
    fStatement = other.fStatement;
    other.fStatement = nullptr;
  }
  return *this;
}

int Statement::prepare(const Connection& connection, std::string_view sql) {
  sqlite3_finalize(fStatement);
  fStatement = nullptr;
  return sqlite3_prepare_v3(connection.get(), sql.data(), int(sql.size()),
                            SQLITE_PREPARE_PERSISTENT, &fStatement, nullptr);
}

void Statement::reset() {
  sqlite3_reset(fStatement);
  sqlite3_clear_bindings(fStatement);
}

void Statement::rewind() {
  sqlite3_reset(fStatement);
}

void Statement::bind(int index, int64_t value) {
  sqlite3_bind_int64(fStatement, index, value);
}

void Statement::bindDouble(int index, double value) {
  sqlite3_bind_double(fStatement, index, value);
}

void Statement::bindText(int index, std::string_view text) {
  sqlite3_bind_text64(fStatement, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

void Statement::bindBlob(int index, std::string_view bytes) {
  // A blob of no bytes is still a blob, not NULL: its pointer must not be null.
  static const char kNothing = 0;
  sqlite3_bind_blob64(fStatement, index, bytes.empty() ? &kNothing : bytes.data(), bytes.size(),
                      SQLITE_STATIC);
}

void Statement::bindNull(int index) {
  sqlite3_bind_null(fStatement, index);
}

int Statement::step() {
  return sqlite3_step(fStatement);
}

int Statement::type(int column) const {
  return sqlite3_column_type(fStatement, column);
}

int64_t Statement::integer(int column) const {
  return sqlite3_column_int64(fStatement, column);
}

double Statement::real(int column) const {
  return sqlite3_column_double(fStatement, column);
}

std::string_view Statement::bytes(int column) const {
  const void* data = sqlite3_column_blob(fStatement, column);
  int size = sqlite3_column_bytes(fStatement, column);
  return data == nullptr ? std::string_view()
                         : std::string_view(static_cast<const char*>(data), size_t(size));
}

bool Statement::isNull(int column) const {
  return sqlite3_column_type(fStatement, column) == SQLITE_NULL;
}

bool isDamage(int code) {
  int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT;
}

}  // namespace sorv::index
