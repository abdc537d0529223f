#pragma once

#include <cstdint>

#include "index/Sqlite.h"

// The tables of an index and the marks that tell an index of this program, and its version,
// from any other SQLite database.
namespace sorv::index {

/// PRAGMA application_id of an index: "sorx".
constexpr int32_t kApplicationId = 0x736f7278;

/// PRAGMA user_version: the version of the tables below. A program refuses an index of a
/// version it does not know.
constexpr int32_t kSchemaVersion = 1;

/// The index on (name, v) of the values, which createSchema leaves out: a build makes it at its
/// end, and an update first where it is missing.
extern const char* const kValueIndex;

/// Makes the tables in an empty database; SQLITE_OK or why not.
int createSchema(Connection& connection);

}  // namespace sorv::index
