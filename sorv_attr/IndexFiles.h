#pragma once

#include <string>
#include <vector>

// What the index commands share: the indexes they work on and the paths of their command lines.
namespace sorv::attrtool {

/// The indexes of --db in their order, or with none given every index of the user's cache
/// directory (index::cacheDirectory), in the order of their names; false after a message when
/// the cache directory cannot be read. An absent cache directory holds none. May throw
/// std::bad_alloc.
bool indexesToUse(const char* command, const std::vector<std::string>& given,
                  std::vector<std::string>* indexes);

/// The absolute form of a path of the command line; empty after a message when the working
/// directory cannot be found.
std::string absoluteOf(const std::string& path);

}  // namespace sorv::attrtool
