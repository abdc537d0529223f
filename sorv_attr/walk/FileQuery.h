#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "query/Plan.h"
#include "sorv_attr/walk/CommandSink.h"
#include "walk/QueryVisitor.h"

namespace sorv::attrtool {

struct WalkOptions;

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

/// The walk of `find`: QueryVisitor's, each file that matches written as the format says.
class FindVisitor final : private CommandSink, public walk::QueryVisitor {
 public:
  FindVisitor(const WalkOptions& options, const query::Plan& plan, const FindFormat& format);

  /// The files that matched, as printed (for --count and -q).
  uint64_t printedMatches() const { return fPrinted; }

 protected:
  void matched(const walk::FileAt& file, walk::QueryScratch& scratch,
               walk::ListedFile* listed) override;
  void writeOut(std::string_view bytes) override;

 private:
  const FindFormat& fFormat;
  uint64_t fPrinted = 0;
};

}  // namespace sorv::attrtool
