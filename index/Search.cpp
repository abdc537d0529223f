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
    return linuxos::kernel::readValue(linuxos::wholePath(fPath), kernelName, 256, stored);
  }

  status_t listNames(std::string* names) override {
    return linuxos::kernel::listNames(linuxos::wholePath(fPath), names);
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

  /// The row of a name whose type, size and value are the statement's columns from first on.
  void prime(int64_t name, const Statement& row, int first) { addRow(name, row, first); }

  bool damaged() const { return fDamaged; }
  int failure() const { return fFailure; }

  status_t fetch(const char* kernelName, std::string* stored) override {
    for (int64_t id : idsOf(kernelName)) {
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
        addRow(id, fOne, 0);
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
      addRow(fAll.integer(0), fAll, 1);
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

  void addRow(int64_t name, const Statement& row, int first) {
    type_code type = type_code(row.integer(first));
    Column value = columnOf(row, first + 2);
    fRows.push_back(
        {name, int64_t(type), sizeOf(row, first + 1, type, value), Key::ofValue(value)});
  }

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
      return linuxos::kernel::readValue(linuxos::wholePath(*path), name->kernel.c_str(),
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
    stored->clear();
    if (name->typed) {
      for (int shift = 24; shift >= 0; shift -= 8) {
        stored->push_back(char(type >> shift));
      }
    }
    stored->append(fValue);
    return B_OK;
  }

  // The evaluator asks by the kernel names of its plan, whose texts stay where they are: the
  // ids of each are looked up once.
  const std::vector<int64_t>& idsOf(const char* kernelName) {
    for (const KnownName& known : fIds) {
      if (known.text == kernelName && known.kernel == kernelName) {
        return *known.ids;
      }
    }
    const std::vector<int64_t>& ids = fNames.ofKernel(kernelName);
    constexpr size_t kKeptNames = 32;
    if (fIds.size() < kKeptNames) {
      fIds.push_back({kernelName, kernelName, &ids});
    }
    return ids;
  }

  Connection& fDb;
  const Names& fNames;
  Statement fOne;
  Statement fAll;
  int64_t fFile = 0;
  Search* fSearch;
  std::vector<Row> fRows;
  // A text of the evaluator's and the ids of the kernel name it held when it was kept: a text
  // that is the kernel name still serves, one that holds another is looked up anew.
  struct KnownName {
    const char* text;
    std::string kernel;
    const std::vector<int64_t>* ids;
  };
  std::vector<KnownName> fIds;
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
  // An index whose build was killed before its end has no index of the values to range over.
  Statement ranges;
  if ((code = ranges.prepare(db, "SELECT 1 FROM sqlite_schema WHERE name = 'attr_value'")) !=
          SQLITE_OK ||
      ((code = ranges.step()) != SQLITE_ROW && code != SQLITE_DONE)) {
    *error = fStore.failure(code);
    return false;
  }
  if (code == SQLITE_DONE) {
    fChosen = fDrivers.size() - 1;
  }
  fEvaluator = std::make_unique<query::Evaluator>(fPlan);
  if (fOptions.check) {
    fCheckEvaluator = std::make_unique<query::Evaluator>(fPlan);
  }
  fPrivate = fStore.owner() != linuxos::effectiveUser();
  return true;
}

std::string Search::explain() const {
  std::string out = "index: " + fStore.path() + "\n";
  // The estimates come from the values of every file, which another user's index may hold of
  // files that the caller may not read: a count of 1 against 0 would tell that a value is there.
  auto about = [this](const char* before, double estimate) {
    return fPrivate ? std::string() : before + std::to_string(int64_t(estimate + 0.5)) + " rows";
  };
  if (fDrivers.empty()) {
    return out;
  }
  const Driver& chosen = fDrivers[fChosen];
  out += "driven by: " + chosen.shown;
  out += fPrivate ? "\n" : " (" + about("about ", chosen.estimate) + ")\n";
  for (const Driver& driver : fDrivers) {
    out += "  way in: " + driver.shown + about(": about ", driver.estimate);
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
    out +=
        "each hit is checked to be readable, and no estimate is shown: the index is another "
        "user's\n";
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

namespace {

// A parameter of a source's statement: a number, a key or a text.
struct Parameter {
  int64_t number = 0;
  const Key* key = nullptr;
  const std::string* text = nullptr;
};

// The condition that a range puts on the column, its parameters added.
std::string rangeCondition(const std::string& column, const Range& range,
                           std::vector<Parameter>* parameters) {
  std::string condition;
  auto add = [&](const std::string& part) {
    condition += condition.empty() ? part : " AND " + part;
  };
  if (range.low) {
    if (range.low->kind == Column::Kind::kNull) {
      add(column + (range.lowOpen ? " IS NOT NULL" : " IS NULL"));
    } else {
      parameters->push_back({0, &*range.low, nullptr});
      add(column + (range.lowOpen ? " > ?" : " >= ?") + std::to_string(parameters->size()));
    }
  }
  if (range.high && range.high->kind != Column::Kind::kNull) {
    parameters->push_back({0, &*range.high, nullptr});
    add(column + (range.highOpen ? " < ?" : " <= ?") + std::to_string(parameters->size()));
  }
  return condition.empty() ? "1" : condition;
}

std::string number(std::vector<Parameter>* parameters, int64_t value) {
  parameters->push_back({value, nullptr, nullptr});
  return "?" + std::to_string(parameters->size());
}

}  // namespace

// The rows of a source joined with the filters of the other terms, in their order, each the row
// of a name of the same file: the driving row's file, type, size and value, then the type, size
// and value of each filter's row. The driving row is looked up after the filters, so that a file
// that fails them costs no lookup of it: a range is read from the index on (name, v) alone, which
// holds the file of each row but not its type and size.
Statement* Search::sourceStatement(const Source& source, const std::vector<Filter>& filters,
                                   std::string* error) {
  std::vector<Parameter> parameters;
  std::string from;
  std::string where;
  // The file of each row of the source, and the condition that finds its driving row.
  std::string file;
  std::string own;
  switch (source.kind) {
    case Source::Kind::kRange: {
      // Without filters, each row of the range is looked up: SQLite does so from the index's row.
      std::string range = filters.empty() ? "d" : "k";
      from = "attr AS " + range + " INDEXED BY attr_value";
      std::string name = number(&parameters, source.range.name);
      where = range + ".name = " + name + " AND " +
              rangeCondition(range + ".v", source.range, &parameters);
      file = range + ".file";
      if (!filters.empty()) {
        own = "d.file = k.file AND d.name = " + name;
      }
      break;
    }
    case Source::Kind::kTrigrams:
      if (source.listed) {
        // The files that the planner found, in their order: one array of them, the first
        // parameter, rather than a run of the statement for each.
        fListed = "[";
        for (int64_t each : source.files) {
          fListed += (fListed.size() > 1 ? "," : "") + std::to_string(each);
        }
        fListed += "]";
        parameters.push_back({0, nullptr, &fListed});
        from = "json_each(?1) AS l";
        where = "1";
        file = "l.value";
        own = "d.file = l.value AND d.name = " + number(&parameters, source.name);
        break;
      }
      parameters.push_back({0, nullptr, &source.match});
      from = "texts";
      where = "texts MATCH ?1 AND (texts.rowid & " + std::to_string((int64_t(1) << kNameBits) - 1) +
              ") = " + number(&parameters, source.name);
      file = "(texts.rowid >> " + std::to_string(kNameBits) + ")";
      own = "d.file = " + file + " AND d.name = ?2";
      break;
    case Source::Kind::kUnsearched:
      from = "unsearched AS u";
      where = "u.name = " + number(&parameters, source.name);
      file = "u.file";
      own = "d.file = u.file AND d.name = u.name";
      break;
  }
  std::string columns = "d.file, d.type, d.size, d.v";
  for (size_t i = 0; i < filters.size(); ++i) {
    std::string join = "j" + std::to_string(i);
    columns += ", " + join + ".type, " + join + ".size, " + join + ".v";
    from += " CROSS JOIN attr AS " + join;
    where += " AND " + join + ".file = " + file + " AND " + join +
             ".name = " + number(&parameters, filters[i].name);
    std::string any;
    for (const Range& range : filters[i].ranges) {
      any += (any.empty() ? "(" : " OR (") + rangeCondition(join + ".v", range, &parameters) + ")";
    }
    if (!any.empty()) {
      where += " AND (" + any + ")";
    }
  }
  if (!own.empty()) {
    from += " CROSS JOIN attr AS d";
    where += " AND " + own;
  }
  std::string sql = "SELECT " + columns + " FROM " + from + " WHERE " + where;
  Statement* statement = nullptr;
  for (auto& [text, kept] : fSourceStatements) {
    if (text == sql) {
      kept.reset();
      statement = &kept;
      break;
    }
  }
  if (statement == nullptr) {
    Statement made;
    int code = made.prepare(fStore.db(), sql);
    if (code != SQLITE_OK) {
      *error = fStore.failure(code);
      return nullptr;
    }
    fSourceStatements.emplace_back(sql, std::move(made));
    statement = &fSourceStatements.back().second;
  }
  for (size_t i = 0; i < parameters.size(); ++i) {
    const Parameter& parameter = parameters[i];
    if (parameter.key != nullptr) {
      parameter.key->bind(*statement, int(i + 1));
    } else if (parameter.text != nullptr) {
      statement->bindText(int(i + 1), *parameter.text);
    } else {
      statement->bind(int(i + 1), parameter.number);
    }
  }
  return statement;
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
  facts->type = linuxos::typeLetter(uint32_t(row.mode));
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
  // A count needs no path, but where a path decides.
  if (!fOptions.paths.empty() || fOptions.wantPaths || fPrivate || fCheckEvaluator != nullptr ||
      outcome.verdict == query::Verdict::kError) {
    int code = place();
    if (code != SQLITE_OK) {
      *error = code == SQLITE_CORRUPT ? kDamaged : fStore.failure(code);
      return false;
    }
    if (fShown.empty()) {
      return true;
    }
  } else {
    fAbsolute.clear();
    fShown.clear();
  }
  if (outcome.verdict == query::Verdict::kError) {
    std::string why =
        fSource->damaged() ? std::string(kDamaged) : platform::strerror(outcome.status);
    callbacks.problem(fShown, outcome.name.empty() ? why : outcome.name + ": " + why);
    return true;
  }
  // Another user's index tells only of the files that the caller may read.
  if (fPrivate && linuxos::mayRead(fAbsolute) != B_OK) {
    return true;
  }
  if (fCheckEvaluator != nullptr) {
    query::FileFacts now;
    EntryFacts read;
    status_t found = statEntry(linuxos::wholePath(fAbsolute), &read);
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

bool Search::runSource(const Source& source, const Driver& driver, const Callbacks& callbacks,
                       bool* stop, std::string* error) {
  Statement* rows = sourceStatement(source, driver.filters, error);
  if (rows == nullptr) {
    return false;
  }
  int64_t name = source.kind == Source::Kind::kRange ? source.range.name : source.name;
  if (source.listed && source.files.empty()) {
    return true;
  }
  int code = SQLITE_DONE;
  while (!*stop) {
    code = rows->step();
    if (code != SQLITE_ROW) {
      break;
    }
    int64_t file = rows->integer(0);
    if (driver.repeats && !fSeen.insert(file).second) {
      continue;
    }
    begin(file);
    fSource->prime(name, *rows, 1);
    for (size_t i = 0; i < driver.filters.size(); ++i) {
      fSource->prime(driver.filters[i].name, *rows, int(4 + 3 * i));
    }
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

bool Search::run(const Callbacks& callbacks, std::string* error) {
  // One read transaction for the whole search: one view of the index, and no transaction of
  // its own for each lookup.
  int code = fStore.db().exec("BEGIN");
  if (code != SQLITE_OK) {
    *error = fStore.failure(code);
    return false;
  }
  bool ran = runAll(callbacks, error);
  fStore.db().exec("COMMIT");
  return ran;
}

bool Search::runAll(const Callbacks& callbacks, std::string* error) {
  fHits = 0;
  fSeen.clear();
  bool stop = fOptions.limit == 0;
  std::optional<bool> constant = fPlan.constant();
  if (constant && !*constant) {
    return true;
  }
  int code = SQLITE_OK;
  const Driver& driver = fDrivers[fChosen];
  if (!driver.everything) {
    for (const Source& source : driver.sources) {
      if (stop) {
        break;
      }
      if (!runSource(source, driver, callbacks, &stop, error)) {
        return false;
      }
    }
    return true;
  }
  Statement every;
  code = every.prepare(fStore.db(),
                       "SELECT id, dir, name, mode, size, modified, uid FROM files ORDER BY id");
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
