#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "query/Evaluator.h"
#include "query/Plan.h"
#include "sorv_attr/walk/TreeVisitor.h"

namespace sorv::attrtool {

/// What `find` writes of each file that matches.
struct FindFormat {
  enum class Output : unsigned char {
    /// Its path.
    kPaths,
    /// A line for each attribute that the query read, or each one --print names.
    kRows,
    /// Nothing: the number of files is printed at the end (--count).
    kCount,
    /// Nothing, and the walk ends at the first (-q).
    kQuiet,
  };
  Output output = Output::kPaths;
  /// The rows as JSON objects, else as tab-separated text.
  bool json = false;
  /// The attributes that --print names, as shown and as kernel names; empty for the ones that
  /// the query read.
  std::vector<std::string> printNames;
  std::vector<std::string> printKernelNames;
  /// What ends each path or row (-0).
  char end = '\n';
  /// Shows control bytes of paths and names as '?', for standard output that is a terminal.
  bool forTerminal = false;
};

/// The walk of `find`: each file's facts and only the attributes that the query needs, read by
/// their kernel names one at a time or after a list of the names, as the plan says; a file that
/// matches is written as the format says. No file is opened, none is looked at but a directory,
/// a path of the command line, an entry of a file system that tells no types and, where the
/// query tests its size, time or owner, every entry.
class FindVisitor final : public TreeVisitor {
 public:
  FindVisitor(const WalkOptions& options, const query::Plan& plan, const FindFormat& format);

  std::unique_ptr<engine::Scratch> makeScratch() override;
  size_t smallestRun() const override;

  /// The files that matched, as printed (for --count and -q).
  uint64_t printedMatches() const { return fPrinted; }
  /// What the evaluators of every thread did, once the walk is over.
  query::Counts counts() const;

 protected:
  void visitFile(const FileAt& file, WalkScratch& scratch, ListedFile* listed) override;
  void writeOut(std::string_view bytes) override;

 private:
  friend struct FindScratch;
  void addCounts(const query::Counts& counts);

  const query::Plan& fPlan;
  const FindFormat& fFormat;
  /// Whether each file is looked at for its facts.
  bool fLooksAtEach;
  uint64_t fPrinted = 0;
  mutable std::mutex fCountsLock;
  query::Counts fCounts;
};

}  // namespace sorv::attrtool
