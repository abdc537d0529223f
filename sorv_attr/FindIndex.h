#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "query/Plan.h"
#include "sorv_attr/walk/FileQuery.h"

// find --index: the answer of an index that holds the paths and was scanned recently enough, in
// the order and the form that the walk gives.
namespace sorv::attrtool {

struct FindIndexRequest {
  /// The index of --index=DB; empty for every index of the cache directory.
  std::string db;
  /// The oldest scan that will do, in nanoseconds (--max-age); below 0 for any.
  int64_t maxAge = -1;
  /// The paths of the command line, as given.
  std::vector<std::string> paths;
  bool oneFileSystem = false;
  /// Tells on standard error which index answers, or why none does.
  bool explain = false;
};

/// Reads a DURATION of --max-age: a number of seconds with an optional unit s, m, h, d or w, as
/// the offsets of the query language; false for anything else.
bool parseDuration(const std::string& text, int64_t* nanoseconds);

/// Writes the matches of the first index that answers the walk as format asks and gives true
/// with the exit status in status; gives false, the walk's to do, when none answers.
bool findFromIndex(const FindIndexRequest& request, const query::Plan& plan,
                   const FindFormat& format, int* status);

/// Whether path a comes before path b in the walk: by their names from the left, a directory
/// before its entries, names in byte order.
bool walkOrderLess(const std::string& a, const std::string& b);

}  // namespace sorv::attrtool
