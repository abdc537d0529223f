#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "index/Store.h"
#include "query/Plan.h"

// Whether an index can answer a query as a walk of the same trees would: it must hold every
// attribute that the query may read, and, for a walk that asks for it, every path and a scan
// recent enough.
namespace sorv::index {

/// Whether the index holds every attribute that the query reads: each name it names and every
/// name that a pattern of it may match. Gives the first it does not hold, as the query writes
/// it, into missing.
bool holdsNames(const IndexInfo& info, const query::Plan& plan, std::string* missing);

/// What a walk asks of an index to take its answer.
struct Freshness {
  /// The absolute paths that the walk would start from.
  std::vector<std::string> paths;
  /// Whether the walk stays on the file system of each path (-x).
  bool oneFileSystem = false;
  /// The oldest scan that will do, in nanoseconds; below 0 for any.
  int64_t maxAge = -1;
  /// Now, in nanoseconds since 1970.
  int64_t now = 0;
};

/// Whether the index answers the query as the walk would; why not into why.
bool answers(const IndexInfo& info, const query::Plan& plan, const Freshness& walk,
             std::string* why);

/// Whether the walk from each path of the command line, as given, starts at an entry that the
/// index holds: no ".." in it, which the kernel takes through symbolic links and the index by
/// the names alone, and no '/' at the end of a symbolic link, which the walk follows; why not
/// into why.
bool holdsStarts(Store& store, const std::vector<std::string>& given,
                 const std::string& workingDirectory, std::string* why);

}  // namespace sorv::index
