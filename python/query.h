#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <pybind11/pybind11.h>

#include "query/Evaluator.h"
#include "query/Plan.h"
#include "query/Source.h"
#include "sorv/attributes.h"

// sorv.Query: an expression of the query language parsed and planned once, and evaluated on
// files through the library's calls on attributes.
namespace sorv::python {

namespace py = pybind11;

/// The extended attributes of one file, read through the library's calls on the file as it
/// was set up once.
class FileAttrs final : public query::AttrSource {
 public:
  explicit FileAttrs(const sorv::file& file) : fFile(file) {}

  status_t fetch(const char* kernelName, std::string* stored) override;
  status_t listNames(std::string* names) override;

 private:
  const sorv::file& fFile;
  std::string fShown;
};

/// The facts of a file that a plan needs beyond its path and name, from an os.stat_result of
/// the file itself (a final symbolic link not followed).
void readFacts(py::handle stat, query::FileFacts* facts);

/// The last component of a path as find's -name takes it: the trailing slashes left out, "/"
/// for a path of slashes alone.
std::string_view lastComponent(std::string_view path);

/// A planned query with the evaluators that threads calling at once take turns on: each has
/// one of its own while it evaluates, so that an evaluator learns from many files but is never
/// used by two threads at once.
class PlannedQuery {
 public:
  PlannedQuery(std::string text, bool isBytes, int64_t now, query::Plan plan,
               std::vector<std::string> names);

  const std::string& text() const { return fText; }
  bool isBytes() const { return fIsBytes; }
  const query::Plan& plan() const { return fPlan; }
  /// The seconds since 1970 that now and today stand for.
  int64_t now() const { return fNow; }
  /// The attribute names that the query names, as the query writes them, in its order.
  const std::vector<std::string>& names() const { return fNames; }

  /// Evaluates the query on one file; may throw std::bad_alloc. Called without the GIL.
  query::Outcome evaluate(const query::FileFacts& facts, query::AttrSource& source);

 private:
  std::string fText;
  bool fIsBytes = false;
  int64_t fNow = 0;
  query::Plan fPlan;
  std::vector<std::string> fNames;
  std::mutex fMutex;
  std::vector<std::unique_ptr<query::Evaluator>> fIdle;
};

/// Parses and plans the query given as str or bytes, with now (None, seconds or a datetime) the
/// time of now and today; raises sorv.QuerySyntaxError where it does not parse.
std::shared_ptr<PlannedQuery> makeQuery(py::handle given, py::handle now);

}  // namespace sorv::python
