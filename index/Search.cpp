#include "index/Search.h"

#include <sqlite3.h>

#include <unordered_set>

#include "codec/AttrNames.h"
#include "index/FileRead.h"
#include "index/Values.h"
#include "index/Writer.h"
#include "linux/EntryStatus.h"
#include "linux/KernelAttrs.h"
#include "linux/PrivateFiles.h"
#include "query/PlanData.h"

namespace sorv::index {
namespace {

constexpr const char* kDamaged =
    "the index is damaged: rebuild it with 'sorv_attr index build --force'";

// The last component of a path as the command line gave it.
std::string_view lastComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') {
    path.remove_suffix(1);
  }
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos || path.size() == 1 ? path : path.substr(slash + 1);
}

// A file's attributes as the file holds them now, for --check.
class FileSource final : public query::AttrSource {
 public:
  explicit FileSource(const std::string& path) : fPath(path) {}

  status_t fetch(const char* kernelName, std::string* stored) override {
    return platform::kernel::readValue(platform::wholePath(fPath), kernelName, 256, stored);
  }

  status_t listNames(std::string* names) override {
    return platform::kernel::listNames(platform::wholePath(fPath), names);
  }

 private:
  const std::string& fPath;
};

}  // namespace

// A file's attributes as the index holds them: the row that the driving range gave, and the
// others looked up by name as the evaluator asks for them, or all at once when it lists them.
class Search::RowSource final : public query::AttrSource {
 public:
  RowSource(Connection& db, const Names& names, Search* search)
      : fDb(db), fNames(names), fSearch(search) {}

  int start() {
    int code = fOne.prepare(fDb, "SELECT type, size, v FROM attr WHERE file = ?1 AND name = ?2");
    if (code == SQLITE_OK) {
      code = fAll.prepare(fDb, "SELECT name, type, size, v FROM attr WHERE file = ?1");
    }
    return code;
  }

  /// A new file: the search's current one, whose path it gives when a value must be read from
  /// the file.
  void reset(int64_t file) {
    fFile = file;
    fRows.clear();
    fListed = false;
    fDamaged = false;
  }

  void prime(int64_t name, const Statement& row, int first) {
    fRows.push_back(
        {name, row.integer(first), row.integer(first + 1), Key::ofColumn(row, first + 2)});
  }

  bool damaged() const { return fDamaged; }
  int failure() const { return fFailure; }

  status_t fetch(const char* kernelName, std::string* stored) override {
    for (int64_t id : fNames.ofKernel(kernelName)) {
      for (const Row& row : fRows) {
        if (row.name == id) {
          return storedOf(row, stored);
        }
      }
      if (fListed) {
        continue;
      }
      fOne.reset();
      fOne.bind(1, fFile);
      fOne.bind(2, id);
      int code = fOne.step();
      if (code == SQLITE_ROW) {
        fRows.push_back({id, fOne.integer(0), fOne.integer(1), Key::ofColumn(fOne, 2)});
        return storedOf(fRows.back(), stored);
      }
      if (code != SQLITE_DONE) {
        return failed(code);
      }
    }
    return B_ENTRY_NOT_FOUND;
  }

  status_t listNames(std::string* names) override {
    names->clear();
    fRows.clear();
    fAll.reset();
    fAll.bind(1, fFile);
    int code;
    while ((code = fAll.step()) == SQLITE_ROW) {
      fRows.push_back({fAll.integer(0), fAll.integer(1), fAll.integer(2), Key::ofColumn(fAll, 3)});
      const Name* name = fNames.byId(fRows.back().name);
      if (name == nullptr) {
        fDamaged = true;
        return B_IO_ERROR;
      }
      names->append(name->kernel);
      names->push_back('\0');
    }
    if (code != SQLITE_DONE) {
      return failed(code);
    }
    fListed = true;
    return B_OK;
  }

 private:
  struct Row {
    int64_t name;
    int64_t type;
    int64_t size;
    Key value;
  };

  status_t failed(int code) {
    fFailure = code;
    fDamaged = isDamage(code);
    return B_IO_ERROR;
  }

  status_t storedOf(const Row& row, std::string* stored) {
    const Name* name = fNames.byId(row.name);
    if (name == nullptr) {
      fDamaged = true;
      return B_IO_ERROR;
    }
    type_code type = type_code(row.type);
    if (row.value.kind == Column::Kind::kNull) {
      // A value of more than 4 KiB: as the file holds it now.
      const std::string* path = fSearch->currentPath();
      if (path == nullptr) {
        return B_IO_ERROR;
      }
      return platform::kernel::readValue(platform::wholePath(*path), name->kernel.c_str(),
                                         size_t(row.size) + 8, stored);
    }
    Column column;
    column.kind = row.value.kind;
    column.integer = row.value.integer;
    column.real = row.value.real;
    column.bytes = row.value.bytes;
    if (!decodeValue(type, row.size, column, &fValue) ||
        (name->typed ? false : type != B_RAW_TYPE)) {
      fDamaged = true;
      return B_IO_ERROR;
    }
    if (name->typed) {
      *stored = codec::encodeTyped(type, fValue);
    } else {
      stored->swap(fValue);
    }
    return B_OK;
  }

  Connection& fDb;
  const Names& fNames;
  Statement fOne;
  Statement fAll;
  int64_t fFile = 0;
  Search* fSearch;
  std::vector<Row> fRows;
  bool fListed = false;
  bool fDamaged = false;
  int fFailure = SQLITE_OK;
  std::string fValue;
};

Search::Search(Store& store, const query::Plan& plan, SearchOptions options)
    : fStore(store), fPlan(plan), fOptions(std::move(options)), fTree(store.db()) {}

Search::~Search() = default;

bool Search::prepare(std::string* error) {
  Connection& db = fStore.db();
  int code = fNames.load(db);
  if (code == SQLITE_OK) {
    code = fTree.start();
  }
  if (code == SQLITE_OK) {
    code =
        fFile.prepare(db, "SELECT dir, name, mode, size, modified, uid FROM files WHERE id = ?1");
  }
  if (code == SQLITE_OK) {
    code = fTrigramRow.prepare(db, "SELECT rowid FROM texts WHERE texts MATCH ?1");
  }
  if (code == SQLITE_OK) {
    code = fUnsearched.prepare(db, "SELECT file FROM unsearched WHERE name = ?1");
  }
  fSource = std::make_unique<RowSource>(db, fNames, this);
  if (code == SQLITE_OK) {
    code = fSource->start();
  }
  if (code != SQLITE_OK) {
    *error = fStore.failure(code);
    return false;
  }
  for (const std::string& path : fOptions.paths) {
    std::string absolute = absolutePath(fOptions.workingDirectory, path);
    int64_t id = 0;
    if ((code = fTree.find(absolute, &id)) != SQLITE_OK) {
      *error = fStore.failure(code);
      return false;
    }
    if (id == 0) {
      *error = "'" + path + "' is not in the index";
      return false;
    }
    fPaths.emplace_back(std::move(absolute), path);
  }
  IndexInfo info;
  if (!fStore.readInfo(&info, error)) {
    return false;
  }
  NameFilter trigrams;
  std::string ignored;
  bool searched = !info.trigrams.empty() && trigrams.parse(info.trigrams, &ignored);
  Statement files;
  double count = 0;
  if ((code = files.prepare(db, "SELECT max(id) FROM files")) == SQLITE_OK &&
      (code = files.step()) == SQLITE_ROW) {
    count = double(files.integer(0));
    code = SQLITE_OK;
  }
  PlannerContext context;
  context.db = &db;
  context.names = &fNames;
  context.trigrams = &trigrams;
  context.searchTrigrams = searched;
  context.files = count;
  Planner planner(context);
  if (code == SQLITE_OK && (code = planner.plan(fPlan.data(), &fDrivers, &fChosen)) != SQLITE_OK) {
    *error = isDamage(code) ? fStore.failure(code) : planner.message();
    return false;
  }
  if (code != SQLITE_OK) {
    *error = fStore.failure(code);
    return false;
  }
  if (fOptions.driver >= 0 && size_t(fOptions.driver) < fDrivers.size()) {
    fChosen = size_t(fOptions.driver);
  }
  fEvaluator = std::make_unique<query::Evaluator>(fPlan);
  if (fOptions.check) {
    fCheckEvaluator = std::make_unique<query::Evaluator>(fPlan);
  }
  fPrivate = fStore.owner() != platform::effectiveUser();
  return true;
}

std::string Search::explain() const {
  std::string out = "index: " + fStore.path() + "\n";
  auto rows = [](double estimate) { return std::to_string(int64_t(estimate + 0.5)); };
  if (fDrivers.empty()) {
    return out;
  }
  const Driver& chosen = fDrivers[fChosen];
  out += "driven by: " + chosen.shown + " (about " + rows(chosen.estimate) + " rows)\n";
  for (const Driver& driver : fDrivers) {
    out += "  way in: " + driver.shown + ": about " + rows(driver.estimate) + " rows";
    if (!driver.everything) {
      size_t ranges = 0;
      size_t trigrams = 0;
      for (const Source& source : driver.sources) {
        ranges += source.kind == Source::Kind::kRange;
        trigrams += source.kind == Source::Kind::kTrigrams;
      }
      out += ", " + std::to_string(ranges) + (ranges == 1 ? " range" : " ranges");
      if (trigrams > 0) {
        out += ", trigrams";
      }
    }
    out += "\n";
  }
  if (fPrivate) {
    out += "each hit is checked to be readable: the index is another user's\n";
  }
  return out;
}

int Search::loadRow(int64_t file, FileRow* row) {
  fFile.reset();
  fFile.bind(1, file);
  int code = fFile.step();
  if (code != SQLITE_ROW) {
    return code == SQLITE_DONE ? SQLITE_CORRUPT : code;
  }
  row->dir = fFile.integer(0);
  row->name.assign(fFile.bytes(1));
  row->mode = fFile.integer(2);
  row->size = fFile.integer(3);
  row->modified = fFile.integer(4);
  row->uid = fFile.integer(5);
  row->loaded = true;
  return SQLITE_OK;
}

Statement* Search::rangeStatement(const Range& range, std::string* error) {
  std::string sql = "SELECT file, type, size, v FROM attr INDEXED BY attr_value WHERE name = ?1";
  if (range.low) {
    if (range.low->kind == Column::Kind::kNull) {
      sql += range.lowOpen ? " AND v IS NOT NULL" : " AND v IS NULL";
    } else {
      sql += range.lowOpen ? " AND v > ?2" : " AND v >= ?2";
    }
  }
  if (range.high && range.high->kind != Column::Kind::kNull) {
    sql += range.highOpen ? " AND v < ?3" : " AND v <= ?3";
  }
  for (auto& [text, statement] : fRangeStatements) {
    if (text == sql) {
      statement.reset();
      return &statement;
    }
  }
  Statement statement;
  int code = statement.prepare(fStore.db(), sql);
  if (code != SQLITE_OK) {
    *error = fStore.failure(code);
    return nullptr;
  }
  fRangeStatements.emplace_back(sql, std::move(statement));
  return &fRangeStatements.back().second;
}

int Search::place() {
  if (fPlaced) {
    return SQLITE_OK;
  }
  if (!fRow.loaded) {
    int code = loadRow(fCurrent, &fRow);
    if (code != SQLITE_OK) {
      return code;
    }
  }
  int code = fTree.pathOf(fRow.dir, fRow.name, &fAbsolute);
  if (code != SQLITE_OK) {
    return code;
  }
  fPlaced = true;
  if (fPaths.empty()) {
    fShown = fAbsolute;
    return SQLITE_OK;
  }
  // Below the command line's path that holds it nearest, shown as that path shows it.
  const std::pair<std::string, std::string>* holder = nullptr;
  for (const auto& each : fPaths) {
    if (isWithin(fAbsolute, each.first) &&
        (holder == nullptr || each.first.size() > holder->first.size())) {
      holder = &each;
    }
  }
  fShown.clear();
  if (holder == nullptr) {
    return SQLITE_OK;
  }
  std::string_view rest =
      std::string_view(fAbsolute).substr(holder->first == "/" ? 0 : holder->first.size());
  fShown = holder->second;
  if (!rest.empty() && !fShown.empty() && fShown.back() == '/' && rest[0] == '/') {
    rest.remove_prefix(1);
  }
  fShown.append(rest);
  return SQLITE_OK;
}

const std::string* Search::currentPath() {
  return place() == SQLITE_OK ? &fAbsolute : nullptr;
}

void Search::factsOf(const FileRow& row, query::FileFacts* facts) const {
  facts->path = fShown;
  facts->name = row.dir == 0 ? lastComponent(fShown) : std::string_view(row.name);
  facts->type = platform::typeLetter(uint32_t(row.mode));
  facts->size = uint64_t(row.size);
  int64_t seconds = row.modified / 1000000000;
  int64_t nanoseconds = row.modified % 1000000000;
  if (nanoseconds < 0) {
    nanoseconds += 1000000000;
    --seconds;
  }
  facts->mtimeSeconds = seconds;
  facts->mtimeNanoseconds = uint32_t(nanoseconds);
  facts->uid = uint32_t(row.uid);
}

void Search::begin(int64_t file) {
  fCurrent = file;
  fRow.loaded = false;
  fPlaced = false;
  fSource->reset(file);
}

bool Search::candidate(const Callbacks& callbacks, bool* stop, std::string* error) {
  ++fEvaluated;
  const query::PlanData& data = fPlan.data();
  query::FileFacts facts;
  if (data.facts != 0 || !fPaths.empty()) {
    int code = place();
    if (code != SQLITE_OK) {
      *error = code == SQLITE_CORRUPT ? kDamaged : fStore.failure(code);
      return false;
    }
    if (fShown.empty()) {
      return true;
    }
    factsOf(fRow, &facts);
  }
  query::Outcome outcome = fEvaluator->evaluate(facts, *fSource);
  if (fSource->failure() != SQLITE_OK && !fSource->damaged()) {
    *error = fStore.failure(fSource->failure());
    return false;
  }
  if (outcome.verdict == query::Verdict::kNoMatch) {
    return true;
  }
  int code = place();
  if (code != SQLITE_OK) {
    *error = code == SQLITE_CORRUPT ? kDamaged : fStore.failure(code);
    return false;
  }
  if (fShown.empty()) {
    return true;
  }
  if (outcome.verdict == query::Verdict::kError) {
    std::string why =
        fSource->damaged() ? std::string(kDamaged) : platform::strerror(outcome.status);
    callbacks.problem(fShown, outcome.name.empty() ? why : outcome.name + ": " + why);
    return true;
  }
  // Another user's index tells only of the files that the caller may read.
  if (fPrivate && platform::mayRead(fAbsolute) != B_OK) {
    return true;
  }
  if (fCheckEvaluator != nullptr) {
    query::FileFacts now;
    EntryFacts read;
    status_t found = statEntry(platform::wholePath(fAbsolute), &read);
    if (found == B_ENTRY_NOT_FOUND) {
      return true;
    }
    FileRow current = fRow;
    current.mode = read.mode;
    current.size = int64_t(read.size);
    current.modified = read.modified;
    current.uid = read.uid;
    factsOf(current, &now);
    FileSource file(fAbsolute);
    query::Outcome checked =
        found == B_OK ? fCheckEvaluator->evaluate(now, file) : query::Outcome();
    if (found != B_OK || checked.verdict == query::Verdict::kError) {
      status_t status = found != B_OK ? found : checked.status;
      callbacks.problem(fShown, checked.name.empty()
                                    ? platform::strerror(status)
                                    : checked.name + ": " + platform::strerror(status));
      return true;
    }
    if (checked.verdict != query::Verdict::kMatch) {
      return true;
    }
  }
  Hit found{fCurrent, fShown, fAbsolute};
  if (!callbacks.hit(found) || ++fHits >= fOptions.limit) {
    *stop = true;
  }
  return true;
}

bool Search::runSource(const Source& source, bool repeats, const Callbacks& callbacks, bool* stop,
                       std::string* error) {
  auto fresh = [&](int64_t file) { return !repeats || fSeen.insert(file).second; };
  switch (source.kind) {
    case Source::Kind::kRange: {
      Statement* rows = rangeStatement(source.range, error);
      if (rows == nullptr) {
        return false;
      }
      rows->bind(1, source.range.name);
      if (source.range.low && source.range.low->kind != Column::Kind::kNull) {
        source.range.low->bind(*rows, 2);
      }
      if (source.range.high && source.range.high->kind != Column::Kind::kNull) {
        source.range.high->bind(*rows, 3);
      }
      int code;
      while (!*stop && (code = rows->step()) == SQLITE_ROW) {
        int64_t file = rows->integer(0);
        if (!fresh(file)) {
          continue;
        }
        begin(file);
        fSource->prime(source.range.name, *rows, 1);
        if (!candidate(callbacks, stop, error)) {
          return false;
        }
      }
      if (!*stop && code != SQLITE_DONE) {
        *error = fStore.failure(code);
        return false;
      }
      rows->reset();
      return true;
    }
    case Source::Kind::kTrigrams:
    case Source::Kind::kUnsearched: {
      Statement& rows = source.kind == Source::Kind::kTrigrams ? fTrigramRow : fUnsearched;
      rows.reset();
      if (source.kind == Source::Kind::kTrigrams) {
        rows.bindText(1, source.match);
      } else {
        rows.bind(1, source.name);
      }
      int64_t mask = (int64_t(1) << kNameBits) - 1;
      int code;
      while (!*stop && (code = rows.step()) == SQLITE_ROW) {
        int64_t file = rows.integer(0);
        if (source.kind == Source::Kind::kTrigrams) {
          if ((file & mask) != source.name) {
            continue;
          }
          file >>= kNameBits;
        }
        if (!fresh(file)) {
          continue;
        }
        begin(file);
        if (!candidate(callbacks, stop, error)) {
          return false;
        }
      }
      if (!*stop && code != SQLITE_DONE) {
        *error = fStore.failure(code);
        return false;
      }
      rows.reset();
      return true;
    }
  }
  return true;
}

bool Search::run(const Callbacks& callbacks, std::string* error) {
  fHits = 0;
  fSeen.clear();
  bool stop = fOptions.limit == 0;
  std::optional<bool> constant = fPlan.constant();
  if (constant && !*constant) {
    return true;
  }
  const Driver& driver = fDrivers[fChosen];
  if (!driver.everything) {
    for (const Source& source : driver.sources) {
      if (stop) {
        break;
      }
      if (!runSource(source, driver.repeats, callbacks, &stop, error)) {
        return false;
      }
    }
    return true;
  }
  Statement every;
  int code = every.prepare(
      fStore.db(), "SELECT id, dir, name, mode, size, modified, uid FROM files ORDER BY id");
  while (!stop && code == SQLITE_OK && (code = every.step()) == SQLITE_ROW) {
    begin(every.integer(0));
    fRow.dir = every.integer(1);
    fRow.name.assign(every.bytes(2));
    fRow.mode = every.integer(3);
    fRow.size = every.integer(4);
    fRow.modified = every.integer(5);
    fRow.uid = every.integer(6);
    fRow.loaded = true;
    if (!candidate(callbacks, &stop, error)) {
      return false;
    }
    code = SQLITE_OK;
  }
  if (!stop && code != SQLITE_DONE) {
    *error = fStore.failure(code);
    return false;
  }
  return true;
}

bool Search::valuesOf(int64_t file, const std::string& absolute,
                      const std::vector<std::string>& kernels, std::vector<FoundValue>* values,
                      std::string* error) {
  values->clear();
  std::string absoluteCopy = absolute;
  begin(file);
  fAbsolute = absoluteCopy;
  fPlaced = true;
  std::string listed;
  std::vector<std::string> names;
  if (kernels.empty()) {
    if (fSource->listNames(&listed) != B_OK) {
      *error = fSource->damaged() ? kDamaged : fStore.failure(fSource->failure());
      return false;
    }
    for (size_t at = 0; at < listed.size();) {
      size_t end = listed.find('\0', at);
      names.emplace_back(listed, at, end - at);
      at = end + 1;
    }
  } else {
    names = kernels;
  }
  for (const std::string& kernel : names) {
    std::string stored;
    status_t status = fSource->fetch(kernel.c_str(), &stored);
    if (status == B_ENTRY_NOT_FOUND) {
      continue;
    }
    if (fSource->damaged() || (status != B_OK && fSource->failure() != SQLITE_OK)) {
      *error = fSource->damaged() ? kDamaged : fStore.failure(fSource->failure());
      return false;
    }
    FoundValue& found = values->emplace_back();
    found.kernel = kernel;
    found.status = status;
    std::string_view value;
    found.type = codec::decode(kernel, stored, &found.shown, &value);
    found.value.assign(value);
  }
  return true;
}

}  // namespace sorv::index
