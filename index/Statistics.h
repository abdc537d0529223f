#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index/Key.h"
#include "index/Sqlite.h"

// What the planner knows of the values of each name: how many rows, how many distinct values,
// and a histogram of equal depth, the values at every 1/kBuckets of the name's rows in the order
// of the index; and its estimates of how many rows a range of the index holds.
namespace sorv::index {

/// The histogram's buckets: its bounds are kBuckets + 1 values, the first and the last row's
/// among them.
constexpr size_t kBuckets = 32;

/// Texts and blobs in the bounds keep at most this many bytes.
constexpr size_t kBoundBytes = 64;

struct NameStats {
  /// Whether the figures were counted, or only the rows were kept up to date since.
  bool counted = false;
  int64_t rows = 0;
  int64_t distinct = 0;
  std::vector<Key> bounds;
  /// Rows written since the figures were counted.
  int64_t changes = 0;
};

/// A range of the index on (name, v), in its order; an end that is not there is open to the
/// first or the last row of the name, NULL (a value not kept) included at the first.
struct Range {
  int64_t name = 0;
  std::optional<Key> low;
  bool lowOpen = false;
  std::optional<Key> high;
  bool highOpen = false;

  /// Whether it holds the rows whose value is not kept.
  bool holdsNull() const;
};

/// The bounds as the stats table keeps them.
std::string encodeBounds(const std::vector<Key>& bounds);

/// Reads bounds that encodeBounds wrote; false for bytes that it never writes, as a damaged
/// database may hold. May throw std::bad_alloc.
bool decodeBounds(std::string_view bytes, std::vector<Key>* bounds);

/// Counts the figures of a name from its rows; SQLite's result code.
int countStats(Connection& db, int64_t name, NameStats* stats);

/// The figures of a name as the stats table holds them; SQLite's result code, SQLITE_OK with
/// nothing counted for a name without a row there.
int readStats(Connection& db, int64_t name, NameStats* stats);

/// Writes the figures of a name; SQLite's result code.
int writeStats(Connection& db, int64_t name, const NameStats& stats);

/// The rows of the name that the range is estimated to hold.
double estimateRows(const NameStats& stats, const Range& range);

}  // namespace sorv::index
