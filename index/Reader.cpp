/*
 * Loads stored file entries from an index opened read-only. Opening prepares one query by
 * directory and one by id, then caches the device table, so it must succeed before the other
 * calls. Both queries select the same columns, which a shared routine turns into an entry,
 * reloading the device cache when it meets an unknown id. Results are SQLite codes, with the end
 * of a listing turned into SQLITE_OK.
 */
#include "index/Reader.h"

#include <sqlite3.h>

#include <algorithm>

namespace sorv::index {

int Reader::open(const std::string& path) {
  int code = fDb.open(path, SQLITE_OPEN_READONLY);
  // read() takes these columns by position, so a change of order here must be made there too.
  const char* columns =
      "id, name, device, inode, modified, changed, born, mode, uid, gid, size, flags";
  if (code == SQLITE_OK) {
    code = fChildren.prepare(fDb, std::string("SELECT ") + columns + " FROM files WHERE dir = ?1");
  }
  if (code == SQLITE_OK) {
    code = fEntry.prepare(fDb, std::string("SELECT ") + columns + " FROM files WHERE id = ?1");
  }
  return code == SQLITE_OK ? loadDevices() : code;
}

int Reader::loadDevices() {
  Statement devices;
  int code = devices.prepare(fDb, "SELECT id, number FROM devices");
  while (code == SQLITE_OK && (code = devices.step()) == SQLITE_ROW) {
    // Assigning by id makes a reload harmless: known devices are overwritten, new ones added.
    fDevices[devices.integer(0)] = uint64_t(devices.integer(1));
    code = SQLITE_OK;
  }
  return code == SQLITE_DONE ? SQLITE_OK : code;
}

int Reader::read(Statement& statement, StoredEntry* entry) {
  entry->id = statement.integer(0);
  entry->name.assign(statement.bytes(1));
  int64_t device = statement.integer(2);
  auto found = fDevices.find(device);
  if (found == fDevices.end()) {
    // A device that a writer added since the devices were read.
    int code = loadDevices();
    if (code != SQLITE_OK) {
      return code;
    }
    found = fDevices.find(device);
  }
  EntryFacts& facts = entry->facts;
  // An id still unknown after the reload gives device 0, not an error.
  facts.device = found != fDevices.end() ? found->second : 0;
  facts.inode = uint64_t(statement.integer(3));
  facts.modified = statement.integer(4);
  // The column holds a difference: modified 1000 and 5 give 1005. Unsigned arithmetic wraps where
  // signed overflow would be undefined.
  facts.changed = int64_t(uint64_t(facts.modified) + uint64_t(statement.integer(5)));
  facts.hasBirth = !statement.isNull(6);
  facts.born =
      facts.hasBirth ? int64_t(uint64_t(facts.modified) - uint64_t(statement.integer(6))) : 0;
  facts.mode = uint32_t(statement.integer(7));
  facts.uid = uint32_t(statement.integer(8));
  facts.gid = uint32_t(statement.integer(9));
  facts.size = uint64_t(statement.integer(10));
  entry->flags = statement.integer(11);
  return SQLITE_OK;
}

int Reader::children(int64_t directory, std::vector<StoredEntry>* entries) {
  entries->clear();
  fChildren.reset();
  fChildren.bind(1, directory);
  int code;
  while ((code = fChildren.step()) == SQLITE_ROW) {
    if ((code = read(fChildren, &entries->emplace_back())) != SQLITE_OK) {
      return code;
    }
  }
  fChildren.reset();
  if (code != SQLITE_DONE) {
    return code;
  }
  // The query sets no order; std::string compares bytes as unsigned, so 0xC3 sorts after 'z'.
  std::sort(entries->begin(), entries->end(),
            [](const StoredEntry& a, const StoredEntry& b) { return a.name < b.name; });
  return SQLITE_OK;
}

int Reader::roots(std::vector<std::pair<std::string, int64_t>>* roots) {
  roots->clear();
  Statement all;
  int code = all.prepare(fDb, "SELECT path, file FROM roots ORDER BY path");
  while (code == SQLITE_OK && (code = all.step()) == SQLITE_ROW) {
    roots->emplace_back(std::string(all.bytes(0)), all.integer(1));
    code = SQLITE_OK;
  }
  return code == SQLITE_DONE ? SQLITE_OK : code;
}

int Reader::entry(int64_t id, StoredEntry* entry) {
  fEntry.reset();
  fEntry.bind(1, id);
  int code = fEntry.step();
  if (code == SQLITE_ROW) {
    code = read(fEntry, entry);
  }
  // Only after read() has copied the columns; a statement left on its row would keep its read
  // transaction open.
  fEntry.reset();
  return code;
}

}  // namespace sorv::index
