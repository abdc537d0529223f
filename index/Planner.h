#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "index/NameFilter.h"
#include "index/Names.h"
#include "index/Statistics.h"
#include "query/Plan.h"
#include "query/PlanData.h"

// Which rows a query is driven from: each term of its top level that only files with some
// attribute can match offers the ranges of the index on (name, v) that hold every value that
// can make it hold (or the texts that the trigram table finds for `~`), and the one estimated
// to give the fewest rows drives, the files it gives evaluated by the query's evaluator. The
// ranges may give more files than match, never fewer: the evaluator decides.
namespace sorv::index {

/// One way in to the files that may match.
struct Source {
  enum class Kind : unsigned char {
    /// The rows of a range of the index on (name, v).
    kRange,
    /// The texts of a name that the trigram table finds for a MATCH expression.
    kTrigrams,
    /// The texts of a name that the trigram table cannot hold.
    kUnsearched,
  };
  Kind kind = Kind::kRange;
  Range range;
  int64_t name = 0;
  std::string match;
  /// For kTrigrams, where the planner found few: the files of the texts, looked up one by one.
  bool listed = false;
  std::vector<int64_t> files;
};

/// A term of the query's top level that only files with a value in these ranges of a name can
/// match, which the rows of a driver are joined with, so that the files that fail it never
/// reach the evaluator; the rows it joins are the values the evaluator reads then.
struct Filter {
  int64_t name = 0;
  /// None for every value of the name: the file must have one.
  std::vector<Range> ranges;
  double estimate = 0;
};

struct Driver {
  /// Every file of the index, one after another.
  bool everything = false;
  std::vector<Source> sources;
  /// The other terms' filters, the most selective first.
  std::vector<Filter> filters;
  /// Whether a file may come from more than one source.
  bool repeats = false;
  double estimate = 0;
  /// The term it comes from, printed.
  std::string shown;
};

/// What the planner reads of an index.
struct PlannerContext {
  Connection* db = nullptr;
  const Names* names = nullptr;
  /// The names whose texts the trigram table holds.
  const NameFilter* trigrams = nullptr;
  bool searchTrigrams = false;
  /// About how many files the index holds.
  double files = 0;
};

class Planner {
 public:
  explicit Planner(const PlannerContext& context) : fContext(context) {}

  /// The ways in that the query offers, every file last; chosen() tells the one with the fewest
  /// rows. SQLite's result code. May throw std::bad_alloc.
  int plan(const query::PlanData& plan, std::vector<Driver>* drivers, size_t* chosen);
  /// SQLite's message of the failure that plan() gave.
  const std::string& message() const { return fMessage; }

 private:
  bool driverOf(const query::PlanData& plan, size_t node, Driver* driver);
  bool testDriver(const query::PlanData& plan, const query::PlanTest& test, Driver* driver);
  bool estimated(const query::PlanData& plan, const query::PlanTest& test, Driver* driver);
  /// The filter of a term of the top level, where it is one test of one name.
  bool filterOf(const query::PlanData& plan, size_t term, Filter* filter);
  void addSources(const query::PlanTest& test, int64_t name, Driver* driver);
  const NameStats& statsOf(int64_t name);
  double estimate(Source* source);
  /// What the trigram table finds for a source of trigrams: the texts, up to a bound, and the
  /// files of its name among them where they are fewer.
  struct Probe {
    size_t found = 0;
    bool listed = false;
    std::vector<int64_t> files;
  };
  Probe probe(const Source& source);

  PlannerContext fContext;
  std::map<int64_t, NameStats> fStats;
  std::map<std::pair<int64_t, std::string>, Probe> fProbes;
  int fCode = 0;
  std::string fMessage;
};

/// The MATCH expression of the trigram table that finds every text holding the folded needle, by
/// at most this many of its trigrams (which find more texts than the needle's, never fewer), or
/// empty when the needle has fewer than three characters, is no UTF-8 or holds a NUL byte.
std::string trigramMatch(std::string_view folded, size_t most = SIZE_MAX);

}  // namespace sorv::index
