#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "index/NameFilter.h"
#include "index/Writer.h"

// The scans of `index build` and `index update`: a visitor of the ordered queue that reads each
// directory of the trees and each entry's facts and attributes through the binding on the queue's
// threads, and hands what changed, in the order of the trees, to the one thread that writes, a
// directory's own row before its entries.
namespace sorv::attrtool {

struct IndexScanOptions {
  /// The threads that read directories and entries, besides the one that takes their results in
  /// order and the one that writes.
  unsigned int threads = 1;
  /// Stays on the file system of each root (-x).
  bool oneFileSystem = false;
  /// The attributes that the index holds.
  index::NameFilter names;
  /// Counts entries and attributes on standard error as the scan goes.
  bool progress = false;
};

/// Reads every entry of the trees of the absolute paths into a new index; false when something
/// could not be read, each failure reported on standard error. The writer's own failure ends the
/// scan, and the writer tells it.
bool buildScan(index::Writer& writer, const std::vector<std::string>& roots,
               const IndexScanOptions& options);

/// Brings the index at the path up to date with its trees: a directory whose times the index
/// holds is not read again, but each of its entries is looked at, and an entry is read again only
/// when it is another file, its change time moved or it was racy. False when something could not
/// be read, each failure reported.
bool updateScan(index::Writer& writer, const std::string& path, const IndexScanOptions& options);

}  // namespace sorv::attrtool
