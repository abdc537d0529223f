#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "index/NameFilter.h"
#include "index/Names.h"
#include "index/Planner.h"
#include "index/Store.h"
#include "index/Tree.h"
#include "query/Evaluator.h"
#include "query/Plan.h"

// One query answered from one index: the files that the driving term's rows give, each
// evaluated by the query's evaluator on the values the index holds, so that the answer is the
// one a walk over the same tree would give. A caller who is not the index's owner gets only the
// files it may read; with check, each file is read again and kept only where it still matches.
namespace sorv::index {

struct SearchOptions {
  /// The paths of the command line whose entries are searched, as given; none for every root.
  /// A hit below one of them is shown as that path and the rest of its own.
  std::vector<std::string> paths;
  /// The working directory that relative paths start from.
  std::string workingDirectory;
  size_t limit = SIZE_MAX;
  /// Reads each hit from its file again and keeps it only when it still matches.
  bool check = false;
  /// Whether the hits need their paths; a count needs none unless a path decides.
  bool wantPaths = true;
  /// Drives from this one of drivers() instead of the one the planner chose; a benchmark's
  /// setting.
  long driver = -1;
};

struct Hit {
  int64_t file = 0;
  /// As the output shows it, and as the index holds it; empty where the search was asked for
  /// no paths.
  const std::string& path;
  const std::string& absolute;
};

/// One attribute of a file as the index holds it, for what the output shows of a hit.
struct FoundValue {
  std::string shown;
  std::string kernel;
  type_code type = 0;
  std::string value;
  /// B_OK, or why a value of more than 4 KiB could not be read from the file.
  status_t status = B_OK;
};

class Search {
 public:
  Search(Store& store, const query::Plan& plan, SearchOptions options);
  ~Search();
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;

  /// Reads the names, the paths' entries and the statistics, and picks the driver; false with
  /// the reason: a path that the index does not hold, or a failure of the database. May throw
  /// std::bad_alloc, as the calls below.
  bool prepare(std::string* error);

  /// What a search gives: each hit, and each file whose answer could not be found, with its
  /// path and why. hit returns false to end the search.
  struct Callbacks {
    std::function<bool(const Hit&)> hit;
    std::function<void(const std::string& path, const std::string& why)> problem;
  };

  /// Gives the hits until the limit is reached or hit returns false; false with the reason
  /// after a failure of the database.
  bool run(const Callbacks& callbacks, std::string* error);

  /// The values of a file that the index holds: of the kernel names given, or all for none.
  bool valuesOf(int64_t file, const std::string& absolute, const std::vector<std::string>& kernels,
                std::vector<FoundValue>* values, std::string* error);

  /// What --explain prints of the ways in and the one taken, lines ending in a newline.
  std::string explain() const;

  const std::vector<Driver>& drivers() const { return fDrivers; }
  size_t chosen() const { return fChosen; }
  /// The files evaluated, and those that matched before the checks.
  uint64_t evaluated() const { return fEvaluated; }

 private:
  class RowSource;
  /// What the files table holds of an entry that a query may test.
  struct FileRow {
    bool loaded = false;
    int64_t dir = 0;
    std::string name;
    int64_t mode = 0;
    int64_t size = 0;
    int64_t modified = 0;
    int64_t uid = 0;
  };

  bool runAll(const Callbacks& callbacks, std::string* error);
  bool runSource(const Source& source, const Driver& driver, const Callbacks& callbacks, bool* stop,
                 std::string* error);
  /// Evaluates the current file; false with the reason after a failure of the database.
  bool candidate(const Callbacks& callbacks, bool* stop, std::string* error);
  void begin(int64_t file);
  /// Reads the current file's row and its paths; SQLite's result code.
  int place();
  const std::string* currentPath();
  void factsOf(const FileRow& row, query::FileFacts* facts) const;
  int loadRow(int64_t file, FileRow* row);
  Statement* sourceStatement(const Source& source, const std::vector<Filter>& filters,
                             std::string* error);

  Store& fStore;
  query::Plan fPlan;
  SearchOptions fOptions;
  Names fNames;
  Tree fTree;
  std::vector<Driver> fDrivers;
  size_t fChosen = 0;
  std::unique_ptr<query::Evaluator> fEvaluator;
  std::unique_ptr<query::Evaluator> fCheckEvaluator;
  std::unique_ptr<RowSource> fSource;
  /// The paths of the command line: absolute, as given.
  std::vector<std::pair<std::string, std::string>> fPaths;
  bool fPrivate = false;
  size_t fHits = 0;
  uint64_t fEvaluated = 0;
  std::vector<std::pair<std::string, Statement>> fSourceStatements;
  /// The files of a listed source, as the array that its statement reads.
  std::string fListed;
  Statement fFile;
  std::unordered_set<int64_t> fSeen;
  // The file being evaluated: its row once read, its absolute path and its path as shown.
  int64_t fCurrent = 0;
  FileRow fRow;
  bool fPlaced = false;
  std::string fAbsolute;
  std::string fShown;
};

}  // namespace sorv::index
