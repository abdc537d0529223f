#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "sorv_attr/walk/IndexScan.h"

// The work of index build and index update apart from their command lines, for the commands and
// for the tests that drive a writer to a kill mid-transaction.
namespace sorv::attrtool {

/// What a test may set of an index's writer: the bound of its transactions, and a call after
/// each file written with the count of files in the open transaction.
struct WriterHooks {
  size_t filesPerTransaction = 10000;
  std::function<void(size_t)> afterFile;
};

struct BuildRequest {
  std::string db;
  /// Absolute, none below another.
  std::vector<std::string> roots;
  bool force = false;
  /// The patterns of --trigrams, empty for none.
  std::string trigrams;
  IndexScanOptions scan;
};

/// Makes the index; false when anything failed, each failure reported on standard error. May
/// throw std::bad_alloc.
bool buildIndex(const BuildRequest& request, const WriterHooks& hooks = WriterHooks());

/// Brings the index up to date with its trees, with the threads and progress line of scan;
/// false when anything failed, each failure reported. May throw std::bad_alloc.
bool updateIndex(const std::string& db, const IndexScanOptions& scan,
                 const WriterHooks& hooks = WriterHooks());

}  // namespace sorv::attrtool
