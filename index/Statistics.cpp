/*
 * Estimates how many rows a range of the index holds from a histogram of each name's values.
 * countStats scans a name's rows in index order and fills a NameStats; writeStats saves it with
 * the bounds packed by encodeBounds, and readStats brings it back through decodeBounds, which
 * refuses malformed bytes. estimateRows then works on the NameStats alone, without the database.
 * The bounds stay in ascending order throughout, and counted tells whether they may be used.
 */
#include "index/Statistics.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace sorv::index {
namespace {

// Low byte first whatever the machine's own order, as readNumber expects.
void appendNumber(std::string* out, uint64_t number) {
  for (int i = 0; i < 8; ++i) {
    out->push_back(char(number >> (8 * i)));
  }
}

bool readNumber(std::string_view* in, uint64_t* number) {
  if (in->size() < 8) {
    return false;
  }
  *number = 0;
  // The cast to uint8_t comes first because char may be signed: a byte 0xFF widened as -1 would
  // set the bits above its own too.
  for (int i = 0; i < 8; ++i) {
    *number |= uint64_t(uint8_t((*in)[size_t(i)])) << (8 * i);
  }
  in->remove_prefix(8);
  return true;
}

// Whether the key lies at or past the range's low end, and at or before its high end.
bool aboveLow(const Range& range, const Key& key) {
  if (!range.low) {
    return true;
  }
  int compared = compareKeys(key, *range.low);
  return compared > 0 || (compared == 0 && !range.lowOpen);
}

bool belowHigh(const Range& range, const Key& key) {
  if (!range.high) {
    return true;
  }
  int compared = compareKeys(key, *range.high);
  return compared < 0 || (compared == 0 && !range.highOpen);
}

}  // namespace

// NULL sorts before other values in SQLite, so a range holds it when it has no low end, or a
// closed one that is NULL itself.
bool Range::holdsNull() const {
  return !low || (low->kind == Column::Kind::kNull && !lowOpen);
}

// A bound is a kind byte, then nothing for NULL, eight bytes for a number, or a length byte and
// the data for a text or blob. The longest takes 1 + 1 + 64 = 66 bytes; kBoundBytes must stay
// below 256 for the length to fit its byte.
std::string encodeBounds(const std::vector<Key>& bounds) {
  std::string out;
  for (const Key& key : bounds) {
    out.push_back(char(key.kind));
    switch (key.kind) {
      case Column::Kind::kNull:
        break;
      case Column::Kind::kInteger:
        appendNumber(&out, uint64_t(key.integer));
        break;
      case Column::Kind::kReal: {
        uint64_t bits;
        memcpy(&bits, &key.real, 8);
        appendNumber(&out, bits);
        break;
      }
      default: {
        size_t kept = std::min(key.bytes.size(), kBoundBytes);
        out.push_back(char(kept));
        out.append(key.bytes, 0, kept);
        break;
      }
    }
  }
  return out;
}

bool decodeBounds(std::string_view bytes, std::vector<Key>* bounds) {
  bounds->clear();
  while (!bytes.empty()) {
    // Tested before a bound is added: 33 bounds pass, and bytes after the 33rd are refused.
    if (bounds->size() > kBuckets) {
      return false;
    }
    Key key;
    auto kind = uint8_t(bytes[0]);
    bytes.remove_prefix(1);
    uint64_t number = 0;
    switch (kind) {
      case uint8_t(Column::Kind::kNull):
        break;
      case uint8_t(Column::Kind::kInteger):
        if (!readNumber(&bytes, &number)) {
          return false;
        }
        key = Key::ofInteger(int64_t(number));
        break;
      case uint8_t(Column::Kind::kReal): {
        if (!readNumber(&bytes, &number)) {
          return false;
        }
        double real;
        memcpy(&real, &number, 8);
        // NaN has no place in an order, so the check on neighbours below could not judge it.
        if (real != real) {
          return false;
        }
        key = Key::ofReal(real);
        break;
      }
      case uint8_t(Column::Kind::kText):
      case uint8_t(Column::Kind::kBlob): {
        if (bytes.empty() || uint8_t(bytes[0]) > kBoundBytes ||
            bytes.size() < 1 + size_t(uint8_t(bytes[0]))) {
          return false;
        }
        size_t length = uint8_t(bytes[0]);
        std::string_view data = bytes.substr(1, length);
        key = kind == uint8_t(Column::Kind::kText) ? Key::ofText(data) : Key::ofBlob(data);
        bytes.remove_prefix(1 + length);
        break;
      }
      default:
        return false;
    }
    // Equal neighbours pass, since a value common enough to fill a bucket is a bound more than
    // once.
    if (!bounds->empty() && compareKeys(bounds->back(), key) > 0) {
      return false;
    }
    bounds->push_back(std::move(key));
  }
  return true;
}

int countStats(Connection& db, int64_t name, NameStats* stats) {
  *stats = NameStats();
  Statement count;
  int code = count.prepare(db, "SELECT count(*) FROM attr INDEXED BY attr_value WHERE name = ?1");
  if (code != SQLITE_OK) {
    return code;
  }
  count.bind(1, name);
  if ((code = count.step()) != SQLITE_ROW) {
    return code;
  }
  int64_t rows = count.integer(0);
  Statement values;
  code = values.prepare(
      db, "SELECT v FROM attr INDEXED BY attr_value WHERE name = ?1 ORDER BY name, v");
  if (code != SQLITE_OK) {
    return code;
  }
  values.bind(1, name);
  // The keys serve again from row to
  // row, so that a long scan makes no allocation per row.
  size_t next = 0;
  int64_t at = 0;
  Key current;
  Key previous;
  while ((code = values.step()) == SQLITE_ROW) {
    Column column = columnOf(values, 0);
    current.kind = column.kind;
    current.integer = column.integer;
    current.real = column.real;
    current.bytes.assign(column.bytes);
    // Sorted rows put equal values side by side, so comparing with the row before is enough. The
    // whole value is compared, before a bound is cut to kBoundBytes.
    if (at == 0 || compareKeys(current, previous) != 0) {
      ++stats->distinct;
    }
    // Bound j is the row j * (rows - 1) / kBuckets, the first and the last among them.
    bool bound = false;
    // With 101 rows the bounds are rows 0, 3, 6, 9, 12 and so on to 100. With 3 rows, j from 0 to
    // 15 gives row 0, 16 to 31 row 1, and 32 row 2: the loop passes all j of a row at once and
    // keeps the row once, which makes three bounds.
    while (next <= kBuckets && at >= int64_t(next) * (rows - 1) / int64_t(kBuckets)) {
      bound = true;
      ++next;
    }
    if (bound) {
      Key kept = current;
      if (kept.bytes.size() > kBoundBytes) {
        kept.bytes.resize(kBoundBytes);
      }
      stats->bounds.push_back(std::move(kept));
    }
    std::swap(current, previous);
    ++at;
  }
  if (code != SQLITE_DONE) {
    return code;
  }
  stats->rows = at;
  stats->counted = true;
  return SQLITE_OK;
}

int readStats(Connection& db, int64_t name, NameStats* stats) {
  *stats = NameStats();
  Statement read;
  int code =
      read.prepare(db, "SELECT rows, distinct_values, bounds, changes FROM stats WHERE name = ?1");
  if (code != SQLITE_OK) {
    return code;
  }
  read.bind(1, name);
  code = read.step();
  if (code == SQLITE_DONE) {
    return SQLITE_OK;
  }
  if (code != SQLITE_ROW) {
    return code;
  }
  stats->rows = std::max<int64_t>(read.integer(0), 0);
  stats->distinct = std::max<int64_t>(read.integer(1), 0);
  stats->changes = std::max<int64_t>(read.integer(3), 0);
  // NULL or refused bounds leave counted false, and estimateRows falls back on the rows and
  // distinct figures.
  stats->counted = !read.isNull(2) && decodeBounds(read.bytes(2), &stats->bounds);
  return SQLITE_OK;
}

int writeStats(Connection& db, int64_t name, const NameStats& stats) {
  Statement write;
  int code = write.prepare(db,
                           "INSERT OR REPLACE INTO stats(name, rows, distinct_values, bounds, "
                           "changes) VALUES(?1, ?2, ?3, ?4, ?5)");
  if (code != SQLITE_OK) {
    return code;
  }
  write.bind(1, name);
  write.bind(2, stats.rows);
  write.bind(3, stats.distinct);
  std::string bounds = encodeBounds(stats.bounds);
  // A parameter left unbound is NULL in SQLite, which readStats takes as not counted.
  if (stats.counted) {
    write.bindBlob(4, bounds);
  }
  write.bind(5, stats.changes);
  code = write.step();
  return code == SQLITE_DONE ? SQLITE_OK : code;
}

double estimateRows(const NameStats& stats, const Range& range) {
  double rows = double(stats.rows);
  if (rows <= 0) {
    return 0;
  }
  if (!range.low && !range.high) {
    return rows;
  }
  const std::vector<Key>& bounds = stats.bounds;
  if (!stats.counted || bounds.size() < 2) {
    // Without a histogram, a range is taken for a tenth of the rows and a value for one.
    bool point = range.low && range.high && compareKeys(*range.low, *range.high) == 0;
    // For 5000 rows and 200 distinct values a point gives 25. With distinct unknown, at 0, the
    // divisor is 10 and it gives 500, as any other range does.
    return point ? std::max(1.0, rows / std::max<double>(double(stats.distinct), 10)) : rows / 10;
  }
  size_t buckets = bounds.size() - 1;
  bool point = range.low && range.high && compareKeys(*range.low, *range.high) == 0;
  double perValue = rows / std::max<double>(double(stats.distinct), 1);
  // The bounds within the range, each standing for a bucket's share of the rows; a range that
  // lies between two bounds holds part of one bucket.
  size_t inside = 0;
  for (const Key& bound : bounds) {
    if (aboveLow(range, bound) && belowHigh(range, bound)) {
      ++inside;
    }
  }
  if (range.high && compareKeys(*range.high, bounds.front()) < 0) {
    return 0;
  }
  if (range.low && compareKeys(*range.low, bounds.back()) > 0) {
    return 0;
  }
  // Neighbouring bounds enclose one bucket, so n bounds inside count as n - 1. Of 3200 rows in 32
  // buckets, five bounds inside give 4 * 100 = 400 rows, and one or none gives half a bucket, 50.
  double share = inside == 0 ? 0.5 : double(inside) - (inside > 1 ? 1.0 : 0.5);
  double estimate = rows * share / double(buckets);
  if (point) {
    // A value that fills whole buckets is as common as they say; any other is an average one:
    // a value of a bucket's rows or more is one of the bounds.
    return std::min(rows, inside == 0 ? perValue : std::max(estimate, perValue));
  }
  // However narrow, the range is taken to hold at least one average value, and never more than the
  // name's rows.
  return std::min(rows, std::max(estimate, perValue));
}

}  // namespace sorv::index
