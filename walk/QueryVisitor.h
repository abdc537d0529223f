#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "query/Evaluator.h"
#include "query/Plan.h"
#include "walk/TreeVisitor.h"

namespace sorv::walk {

class QueryVisitor;

/// What one thread keeps for its files: its evaluator of the shared plan, the attributes that it
/// read of a file, and their memory. Its counts go to the visitor when it goes, on its thread.
struct QueryScratch final : WalkScratch {
  QueryScratch(QueryVisitor* visitor, const query::Plan& plan) : owner(visitor), evaluator(plan) {}
  ~QueryScratch() override;

  QueryVisitor* owner;
  query::Evaluator evaluator;
  std::vector<query::ReadAttribute> read;
  /// The stored value of an attribute that the query did not read.
  std::string stored;
  std::string shownName;
  platform::EntryInfo entry;
};

/// One attribute of a file that matched, by the name it is shown as.
struct MatchedValue {
  std::string_view name;
  type_code type = 0;
  std::string_view value;
};

/// The walk of a query: each file's facts and only the attributes that the query needs, read by
/// their kernel names one at a time or after a list of the names, as the plan says; what a file
/// that matches gives is the part of the visitor that derives from it. No file is opened, none
/// is looked at but a directory, a path of the command line, an entry of a file system that
/// tells no types and, where the query tests its size, time or owner, every entry.
class QueryVisitor : public TreeVisitor {
 public:
  QueryVisitor(const TreeOptions& options, WalkSink& sink, const query::Plan& plan);

  std::unique_ptr<engine::Scratch> makeScratch() override;
  size_t smallestRun() const override;

  /// What the evaluators of every thread did, once the walk is over.
  query::Counts counts() const;

 protected:
  void visitFile(const FileAt& file, WalkScratch& scratch, ListedFile* listed) final;
  /// Appends what the file, which matched, gives to listed. May throw std::bad_alloc.
  virtual void matched(const FileAt& file, QueryScratch& scratch, ListedFile* listed) = 0;
  /// The attribute of the file that matched whose kernel name is kernel, shown as wanted: taken
  /// from what the query read (scratch.read, which Evaluator::readAttributes fills), else read
  /// now. False where the file has none of that name, and
  /// where its read failed, which is then an error of listed. May throw std::bad_alloc.
  bool valueOf(const FileAt& file, QueryScratch& scratch, const std::string& kernel,
               const std::string& wanted, ListedFile* listed, MatchedValue* value) const;

 private:
  friend struct QueryScratch;
  void addCounts(const query::Counts& counts);
  void appendReadError(ListedFile* listed, const std::string& path, const std::string& name,
                       status_t status) const;

  const query::Plan& fPlan;
  /// Whether each file is looked at for its facts.
  bool fLooksAtEach;
  mutable std::mutex fCountsLock;
  query::Counts fCounts;
};

}  // namespace sorv::walk
