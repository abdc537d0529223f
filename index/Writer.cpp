/*
 * Writes file entries and their attribute values into the index's SQLite tables, in batches. A
 * changing call opens a transaction if none is open, and after each whole entry written or removed
 * fileDone() decides whether to commit. writeValues() compares an entry's values with the rows
 * kept and writes only the difference, taking the trigram table and the counts of each name along.
 * The first SQLite failure sets fFailed, after which changing calls do nothing and the open
 * transaction is rolled back. start() has to succeed before the other calls, as it prepares their
 * statements, and finish() ends the scan.
 */
#include "index/Writer.h"

#include <sqlite3.h>

#include "codec/AttrNames.h"
#include "codec/Utf8.h"
#include "index/Schema.h"
#include "index/Statistics.h"
#include "index/Values.h"
#include "query/Unicode.h"

namespace sorv::index {

Writer::Writer(Store& store, WriterOptions options)
    : fStore(store), fDb(store.db()), fOptions(std::move(options)) {}

Writer::~Writer() {
  // What is written is whole up to the last entry: it stays, as a killed writer's would.
  if (fInTransaction && !fFailed) {
    commit();
  } else if (fInTransaction) {
    // After a failure the transaction may hold half an entry, so all of it is undone.
    fDb.exec("ROLLBACK");
  }
}

bool Writer::ok(int code, int expected) {
  if (code == expected) {
    return true;
  }
  fail(code);
  return false;
}

void Writer::fail(int code) {
  // Only the first failure is kept, since later ones tend to follow from it; commit() and finish()
  // may therefore call this again without losing the reason.
  if (!fFailed) {
    fFailed = true;
    fError = fStore.failure(code);
  }
}

bool Writer::start(std::string* error) {
  // An index whose build was killed lacks the index on (name, v) that its end makes; the rows
  // written from now on go into it one by one, as an update's do. A build's empty tables wait.
  Statement present;
  int found = present.prepare(fDb,
                              "SELECT (SELECT count(*) FROM sqlite_schema WHERE name = "
                              "'attr_value'), EXISTS (SELECT 1 FROM attr)");
  if (found == SQLITE_OK && (found = present.step()) == SQLITE_ROW) {
    bool missing = present.integer(0) == 0 && present.integer(1) != 0;
    // The query is let go before the index is made, so that it is not still open while the schema
    // changes.
    present = Statement();
    found = missing ? fDb.exec(kValueIndex) : SQLITE_OK;
  }
  if (found != SQLITE_OK) {
    *error = fStore.failure(found);
    return false;
  }
  // bindFacts() fills ?3 to ?12 of both the insert and the update of files, so the two must number
  // these columns alike; that is why the update has no ?2.
  struct {
    Statement* statement;
    const char* sql;
  } statements[] = {
      {&fInsertFile,
       "INSERT INTO files(dir, name, device, inode, modified, changed, born, mode, uid, gid, "
       "size, flags, id) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)"},
      {&fUpdateFile,
       "UPDATE files SET device = ?3, inode = ?4, modified = ?5, changed = ?6, born = ?7, "
       "mode = ?8, uid = ?9, gid = ?10, size = ?11, flags = ?12 WHERE id = ?1"},
      {&fRenameFile, "UPDATE files SET name = ?2 WHERE id = ?1"},
      {&fMoveFile, "UPDATE files SET dir = ?2, name = ?3 WHERE id = ?1"},
      {&fSetFlags, "UPDATE files SET flags = (flags & 2) | ?2 WHERE id = ?1"},
      {&fDeleteFile, "DELETE FROM files WHERE id = ?1"},
      {&fChildren, "SELECT id FROM files WHERE dir = ?1"},
      {&fInsertAttr, "INSERT INTO attr(file, name, type, size, v) VALUES(?1, ?2, ?3, ?4, ?5)"},
      {&fReplaceAttr,
       "INSERT OR REPLACE INTO attr(file, name, type, size, v) VALUES(?1, ?2, ?3, ?4, ?5)"},
      {&fSelectAttrs, "SELECT name, type, size, v FROM attr WHERE file = ?1"},
      {&fDeleteAttr, "DELETE FROM attr WHERE file = ?1 AND name = ?2"},
      {&fInsertName, "INSERT INTO names(shown, kernel, typed) VALUES(?1, ?2, ?3)"},
      {&fInsertDevice, "INSERT INTO devices(number) VALUES(?1)"},
      {&fTextAdd, "INSERT INTO texts(rowid, t) VALUES(?1, ?2)"},
      {&fTextDrop, "INSERT INTO texts(texts, rowid, t) VALUES('delete', ?1, ?2)"},
      {&fUnsearchedAdd, "INSERT OR IGNORE INTO unsearched(file, name) VALUES(?1, ?2)"},
      {&fUnsearchedDrop, "DELETE FROM unsearched WHERE file = ?1 AND name = ?2"},
      {&fSetRoot, "INSERT OR REPLACE INTO roots(path, file) VALUES(?1, ?2)"},
  };
  for (auto& each : statements) {
    int code = each.statement->prepare(fDb, each.sql);
    if (code != SQLITE_OK) {
      *error = fStore.failure(code);
      return false;
    }
  }
  // The result code leads through the three reads below: a read that came to its end leaves
  // SQLITE_DONE, which lets the next one begin. Any other code skips the rest and reaches the test
  // at the end as the error.
  Statement names;
  int code = names.prepare(fDb, "SELECT id, shown, kernel FROM names");
  while (code == SQLITE_OK && (code = names.step()) == SQLITE_ROW) {
    // The key has the form that lookUpName() builds, shown name, NUL, kernel name; if they
    // differed, known names would be inserted again.
    std::string key(names.bytes(1));
    key.push_back('\0');
    key.append(names.bytes(2));
    fNames[key] = names.integer(0);
    fKernels[names.integer(0)].assign(names.bytes(2));
    code = SQLITE_OK;
  }
  Statement largest;
  if (code == SQLITE_DONE) {
    code = largest.prepare(fDb, "SELECT coalesce(max(id), 0) + 1 FROM files");
  }
  if (code == SQLITE_OK && (code = largest.step()) == SQLITE_ROW) {
    // An empty table gives 1. The number is not moved on by add(): the caller counts the ids from
    // here.
    fFirstFreeId = largest.integer(0);
    code = SQLITE_DONE;
  }
  Statement devices;
  if (code == SQLITE_DONE) {
    code = devices.prepare(fDb, "SELECT id, number FROM devices");
  }
  while (code == SQLITE_OK && (code = devices.step()) == SQLITE_ROW) {
    fDevices[uint64_t(devices.integer(1))] = devices.integer(0);
    code = SQLITE_OK;
  }
  if (code != SQLITE_DONE) {
    *error = fStore.failure(code);
    return false;
  }
  return true;
}

void Writer::begin() {
  if (fInTransaction || fFailed) {
    return;
  }
  // IMMEDIATE takes the write lock at once, so that another writer in the way shows here and not
  // in the middle of an entry.
  if (ok(fDb.exec("BEGIN IMMEDIATE"), SQLITE_OK)) {
    fInTransaction = true;
    fInTransactionFiles = 0;
    fTransactionStart = std::chrono::steady_clock::now();
  }
}

// Called only once an entry is whole, so a commit made here never parts a file from its values.
// The time bound is looked at here too, so one large entry may run past it.
void Writer::fileDone() {
  ++fInTransactionFiles;
  if (fOptions.afterFile) {
    fOptions.afterFile(fInTransactionFiles);
  }
  if (fInTransactionFiles >= fOptions.filesPerTransaction ||
      std::chrono::steady_clock::now() - fTransactionStart >= fOptions.transactionTime) {
    commit();
  }
}

bool Writer::commit() {
  if (!fInTransaction) {
    return !fFailed;
  }
  // The rows of each name go with the transaction that wrote them, so that the figures never
  // count rows that a killed writer did not leave.
  Statement counts;
  // A name whose transaction added three rows and changed two has the figures 3 and 5: rows grows
  // by 3, changes by 5. A new name gets NULL bounds, which makes refreshStats() count it whatever
  // its changes.
  int code = counts.prepare(
      fDb,
      "INSERT INTO stats(name, rows, distinct_values, bounds, changes) VALUES(?1, max(?2, 0), 0, "
      "NULL, ?3) ON CONFLICT(name) DO UPDATE SET rows = max(rows + ?2, 0), "
      "changes = changes + ?3");
  for (size_t name = 0; name < fCounts.size(); ++name) {
    const auto& figures = fCounts[name];
    if (code != SQLITE_OK) {
      break;
    }
    // Ids without a write in this transaction are only gaps in the vector, which is indexed by
    // name id.
    if (figures.second == 0) {
      continue;
    }
    counts.reset();
    counts.bind(1, int64_t(name));
    counts.bind(2, figures.first);
    counts.bind(3, figures.second);
    code = counts.step();
    code = code == SQLITE_DONE ? SQLITE_OK : code;
  }
  fCounts.clear();
  if (code == SQLITE_OK && !fFailed) {
    code = fDb.exec("COMMIT");
  }
  // Cleared before the outcome is known, as either COMMIT or the ROLLBACK below ends the
  // transaction; the destructor must not end it a second time.
  fInTransaction = false;
  if (code != SQLITE_OK || fFailed) {
    fail(code);
    fDb.exec("ROLLBACK");
    return false;
  }
  return true;
}

// Tries the last few names in a plain loop before lookUpName() builds a key for the hash table.
// The result is 0 after a failed insert, and typed matters only for a name not yet in the table.
int64_t Writer::nameId(std::string_view shown, std::string_view kernel, bool typed) {
  for (const RecentName& recent : fRecent) {
    if (recent.shown == shown && recent.kernel == kernel) {
      return recent.id;
    }
  }
  int64_t id = lookUpName(shown, kernel, typed);
  constexpr size_t kRecentNames = 16;
  if (id != 0) {
    // The name that came in first leaves, even if it was just used: a hit does not move a name
    // back.
    if (fRecent.size() == kRecentNames) {
      fRecent.erase(fRecent.begin());
    }
    fRecent.push_back({std::string(shown), std::string(kernel), id});
  }
  return id;
}

int64_t Writer::lookUpName(std::string_view shown, std::string_view kernel, bool typed) {
  std::string key(shown);
  // The NUL keeps the pairs "ab", "c" and "a", "bc" apart.
  key.push_back('\0');
  key.append(kernel);
  auto found = fNames.find(key);
  if (found != fNames.end()) {
    return found->second;
  }
  fInsertName.reset();
  fInsertName.bindBlob(1, shown);
  fInsertName.bindBlob(2, kernel);
  fInsertName.bind(3, typed ? 1 : 0);
  if (!ok(fInsertName.step(), SQLITE_DONE)) {
    return 0;
  }
  // Read before any other insert on this connection, which would replace the rowid.
  int64_t id = sqlite3_last_insert_rowid(fDb.get());
  fNames.emplace(std::move(key), id);
  fKernels[id].assign(kernel);
  return id;
}

int64_t Writer::deviceId(uint64_t device) {
  auto found = fDevices.find(device);
  if (found != fDevices.end()) {
    return found->second;
  }
  fInsertDevice.reset();
  fInsertDevice.bind(1, int64_t(device));
  if (!ok(fInsertDevice.step(), SQLITE_DONE)) {
    return 0;
  }
  int64_t id = sqlite3_last_insert_rowid(fDb.get());
  fDevices.emplace(device, id);
  return id;
}

int64_t Writer::flagsOf(const ReadEntry& entry, bool listing) const {
  int64_t flags = entry.attributes != B_OK ? int64_t(kUnread) : 0;
  const EntryFacts& facts = entry.facts;
  // The later of the two times counts, as a change of mode or owner moves changed but not
  // modified. There is no upper bound: times after the start of the scan are racy as well.
  int64_t latest = facts.modified > facts.changed ? facts.modified : facts.changed;
  if (listing || latest >= fOptions.scanStart - kRacyWindow) {
    flags |= kRacy;
  }
  return flags;
}

void Writer::bindFacts(Statement& statement, int first, const ReadEntry& entry, bool listing) {
  const EntryFacts& facts = entry.facts;
  statement.bind(first, deviceId(facts.device));
  statement.bind(first + 1, int64_t(facts.inode));
  statement.bind(first + 2, facts.modified);
  // Small differences take few bytes: the three times lie close together on most files.
  statement.bind(first + 3, int64_t(uint64_t(facts.changed) - uint64_t(facts.modified)));
  if (facts.hasBirth) {
    statement.bind(first + 4, int64_t(uint64_t(facts.modified) - uint64_t(facts.born)));
  } else {
    statement.bindNull(first + 4);
  }
  statement.bind(first + 5, facts.mode);
  statement.bind(first + 6, facts.uid);
  statement.bind(first + 7, facts.gid);
  statement.bind(first + 8, int64_t(facts.size));
  statement.bind(first + 9, flagsOf(entry, listing));
}

void Writer::add(int64_t id, int64_t dir, std::string_view name, const ReadEntry& entry,
                 bool listing) {
  begin();
  if (fFailed) {
    return;
  }
  fInsertFile.reset();
  fInsertFile.bind(1, dir);
  fInsertFile.bindBlob(2, name);
  bindFacts(fInsertFile, 3, entry, listing);
  fInsertFile.bind(13, id);
  if (!ok(fInsertFile.step(), SQLITE_DONE)) {
    return;
  }
  // Fresh means that no rows of this id exist yet, which spares the query for old ones; an id
  // already in use must go through replace().
  writeValues(id, entry, true);
  ++fFilesWritten;
  fileDone();
}

void Writer::replace(int64_t id, const ReadEntry& entry, bool listing) {
  begin();
  if (fFailed) {
    return;
  }
  fUpdateFile.reset();
  fUpdateFile.bind(1, id);
  bindFacts(fUpdateFile, 3, entry, listing);
  if (!ok(fUpdateFile.step(), SQLITE_DONE)) {
    return;
  }
  writeValues(id, entry, false);
  ++fFilesWritten;
  fileDone();
}

// Does not call fileDone(), and neither do move(), listed() and setRoot(): their changes are
// committed along with a later entry, by finish() or by the destructor.
void Writer::rename(int64_t id, std::string_view name) {
  begin();
  if (fFailed) {
    return;
  }
  fRenameFile.reset();
  fRenameFile.bind(1, id);
  fRenameFile.bindBlob(2, name);
  ok(fRenameFile.step(), SQLITE_DONE);
}

void Writer::move(int64_t id, int64_t dir, std::string_view name) {
  begin();
  if (fFailed) {
    return;
  }
  // Entries below name their directory by id, so this one row takes the whole subtree along.
  fMoveFile.reset();
  fMoveFile.bind(1, id);
  fMoveFile.bind(2, dir);
  fMoveFile.bindBlob(3, name);
  ok(fMoveFile.step(), SQLITE_DONE);
}

void Writer::listed(int64_t id, const EntryFacts& facts) {
  begin();
  if (fFailed) {
    return;
  }
  ReadEntry own;
  own.facts = facts;
  fSetFlags.reset();
  fSetFlags.bind(1, id);
  // The mask lets only the racy bit through, since the facts alone do not tell whether the
  // attributes were read; the statement keeps bit 2 of the old flags for that reason.
  fSetFlags.bind(2, flagsOf(own, false) & kRacy);
  ok(fSetFlags.step(), SQLITE_DONE);
}

void Writer::setRoot(const std::string& path, int64_t id) {
  begin();
  if (fFailed) {
    return;
  }
  fSetRoot.reset();
  fSetRoot.bindBlob(1, path);
  fSetRoot.bind(2, id);
  ok(fSetRoot.step(), SQLITE_DONE);
}

void Writer::remove(int64_t id) {
  removeTree(id, true);
}

void Writer::removeBelow(int64_t id) {
  removeTree(id, false);
}

void Writer::removeTree(int64_t id, bool withTop) {
  if (fFailed) {
    return;
  }
  // The entry and all below it, the deepest first: a transaction that ends among them leaves
  // every entry kept with the directories above it.
  std::vector<int64_t> order;
  std::vector<int64_t> pending{id};
  while (!pending.empty()) {
    int64_t at = pending.back();
    pending.pop_back();
    order.push_back(at);
    fChildren.reset();
    fChildren.bind(1, at);
    int code;
    while ((code = fChildren.step()) == SQLITE_ROW) {
      pending.push_back(fChildren.integer(0));
    }
    if (!ok(code, SQLITE_DONE)) {
      return;
    }
  }
  if (!withTop) {
    // The top was the first one taken from pending, so it stands first.
    order.erase(order.begin());
  }
  for (auto at = order.rbegin(); at != order.rend() && !fFailed; ++at) {
    // Needed in every round, as fileDone() may have committed after the entry before.
    begin();
    // An entry without values matches none of the old rows, so writeValues() deletes them all,
    // with their texts and counts.
    ReadEntry none;
    writeValues(*at, none, false);
    fDeleteFile.reset();
    fDeleteFile.bind(1, *at);
    if (!ok(fDeleteFile.step(), SQLITE_DONE)) {
      return;
    }
    ++fFilesRemoved;
    fileDone();
  }
}

bool Writer::searched(int64_t name) {
  // textRow() has 20 bits for the name: file 3 and name 5 give 3 * 1048576 + 5 = 3145733. An id of
  // 1048576 or more would run into the file's bits, so such names stay out of the trigram table.
  if (!fOptions.searchTrigrams || name >= (int64_t(1) << kNameBits)) {
    return false;
  }
  auto found = fSearched.find(name);
  if (found != fSearched.end()) {
    return found->second;
  }
  auto kernel = fKernels.find(name);
  bool searched = kernel != fKernels.end() && fOptions.trigrams.matches(kernel->second);
  fSearched.emplace(name, searched);
  return searched;
}

// The way taken depends only on the value and its name, so a drop reaches the same table as the
// add before it. The delete command of the texts table needs the very text that was added, so both
// fold it alike.
void Writer::searchText(int64_t file, int64_t name, const Column& v, bool add) {
  if (v.kind != Column::Kind::kText || !searched(name)) {
    return;
  }
  if (!codec::isUtf8(v.bytes)) {
    Statement& statement = add ? fUnsearchedAdd : fUnsearchedDrop;
    statement.reset();
    statement.bind(1, file);
    statement.bind(2, name);
    ok(statement.step(), SQLITE_DONE);
    return;
  }
  // Folded as `~` folds a value, so that the trigrams of a folded text are found in it.
  fFolded.clear();
  query::appendFolded(&fFolded, v.bytes, true, false);
  Statement& statement = add ? fTextAdd : fTextDrop;
  statement.reset();
  statement.bind(1, textRow(file, name));
  statement.bindText(2, fFolded);
  ok(statement.step(), SQLITE_DONE);
}

// A rows of 0 notes a changed value: the number of rows stays, but the figures of the name grow
// older.
void Writer::count(int64_t name, int64_t rows) {
  if (size_t(name) >= fCounts.size()) {
    fCounts.resize(size_t(name) + 1);
  }
  auto& figures = fCounts[size_t(name)];
  figures.first += rows;
  figures.second += 1;
}

void Writer::insertValue(int64_t file, int64_t name, type_code type, int64_t size,
                         const Column& v) {
  Statement& insert = fReplaceAttr;
  insert.reset();
  insert.bind(1, file);
  insert.bind(2, name);
  insert.bind(3, int64_t(type));
  // NULL stands for the usual size, so a reader has to work it out with the same usualSize().
  if (size == usualSize(type, v)) {
    insert.bindNull(4);
  } else {
    insert.bind(4, size);
  }
  bindColumn(insert, 5, v);
  if (ok(insert.step(), SQLITE_DONE)) {
    searchText(file, name, v, true);
    ++fValuesWritten;
  }
}

// Takes away only the search rows; the row in attr is replaced or deleted by the caller. It has to
// run before the new value is written, which uses the same rowid in texts.
void Writer::dropValue(int64_t file, const OldValue& old) {
  Column v;
  v.kind = old.value.kind;
  v.integer = old.value.integer;
  v.real = old.value.real;
  v.bytes = old.value.bytes;
  searchText(file, old.name, v, false);
}

void Writer::writeValues(int64_t file, const ReadEntry& entry, bool fresh) {
  fOld.clear();
  if (!fresh) {
    fSelectAttrs.reset();
    fSelectAttrs.bind(1, file);
    int code;
    // All old rows are read before the first write, as changing a table under a running query
    // leaves open which rows it still returns.
    while ((code = fSelectAttrs.step()) == SQLITE_ROW) {
      type_code type = type_code(fSelectAttrs.integer(1));
      Column value = columnOf(fSelectAttrs, 3);
      fOld.push_back({fSelectAttrs.integer(0), int64_t(type), sizeOf(fSelectAttrs, 2, type, value),
                      Key::ofValue(value), false});
    }
    if (!ok(code, SQLITE_DONE)) {
      return;
    }
  }
  for (const EntryValue& value : entry.values) {
    if (fFailed) {
      return;
    }
    std::string_view bytes;
    type_code type = codec::decode(value.kernel, value.stored, &fShown, &bytes);
    // The type header is taken off the size only if the name was decoded as a typed one and the
    // stored value is long enough to hold a header.
    bool typed = fShown != value.kernel && !codec::typedNameOf(value.kernel).empty() &&
                 value.storedSize >= codec::kTypeHeaderSize;
    int64_t size = int64_t(value.storedSize - (typed ? codec::kTypeHeaderSize : 0));
    int64_t name = nameId(fShown, value.kernel, typed);
    if (name == 0) {
      return;
    }
    // The size comes from storedSize and not from the bytes at hand, so a large value is judged by
    // its full length and keeps only that.
    Column v = size_t(size) > kLargestKept ? Column() : encodeValue(type, bytes, &fScratch);
    OldValue* old = nullptr;
    for (OldValue& each : fOld) {
      if (each.name == name) {
        old = &each;
        break;
      }
    }
    if (old != nullptr) {
      old->matched = true;
      // An equal row is left alone, which spares writes to attr, the search tables and the counts
      // when a file is read again unchanged.
      if (old->type == int64_t(type) && old->size == size && old->value.kind == v.kind &&
          compareKeys(old->value, Key::ofValue(v)) == 0) {
        continue;
      }
      dropValue(file, *old);
      count(name, 0);
    } else {
      count(name, 1);
    }
    insertValue(file, name, type, size, v);
  }
  for (const OldValue& old : fOld) {
    // What no value of the entry matched is gone from the file.
    if (old.matched || fFailed) {
      continue;
    }
    dropValue(file, old);
    fDeleteAttr.reset();
    fDeleteAttr.bind(1, file);
    fDeleteAttr.bind(2, old.name);
    if (ok(fDeleteAttr.step(), SQLITE_DONE)) {
      count(old.name, -1);
    }
  }
}

int Writer::refreshStats() {
  Statement changed;
  // A name with 1000 rows is counted again from 101 changes on; with 100 its old figures stay.
  int code = changed.prepare(
      fDb,
      "SELECT name, rows, changes, bounds IS NULL FROM stats WHERE bounds IS NULL OR "
      "changes * 10 > rows");
  std::vector<int64_t> names;
  while (code == SQLITE_OK && (code = changed.step()) == SQLITE_ROW) {
    names.push_back(changed.integer(0));
    code = SQLITE_OK;
  }
  if (code != SQLITE_DONE) {
    return code;
  }
  // The names are gathered and the query closed first, since writeStats() changes the figures that
  // it reads.
  changed = Statement();
  for (int64_t name : names) {
    NameStats stats;
    if ((code = countStats(fDb, name, &stats)) != SQLITE_OK ||
        (code = writeStats(fDb, name, stats)) != SQLITE_OK) {
      return code;
    }
  }
  return SQLITE_OK;
}

bool Writer::finish(std::string* error) {
  // The first commit brings the last counts into stats, where refreshStats() looks for them, and
  // keeps the entries even if a step below fails. The second transaction holds the value index,
  // figures and notes together, so the scan is marked complete only along with them.
  commit();
  begin();
  int code = fFailed ? SQLITE_ERROR : fDb.exec(kValueIndex);
  if (code == SQLITE_OK) {
    code = refreshStats();
  }
  if (code == SQLITE_OK) {
    code = fStore.setMeta("complete", int64_t(1));
  }
  if (code == SQLITE_OK) {
    code = fStore.setMeta("scanned", fOptions.scanStart);
  }
  if (code == SQLITE_OK) {
    code = fStore.setMeta("unicode", std::string(query::unicodeVersion()));
  }
  if (code != SQLITE_OK) {
    // Sets fFailed where a step failed, which makes the commit() below roll back.
    fail(code);
  }
  commit();
  if (fFailed) {
    *error = fError;
    return false;
  }
  // Runs after the commit and its result is not looked at: the index is complete without it.
  fDb.exec("PRAGMA optimize");
  return true;
}

}  // namespace sorv::index
