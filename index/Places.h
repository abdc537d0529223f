#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Errors.h"

// Where the indexes of a user lie, and what the commands need of the machine to find them.
namespace sorv::index {

/// The directory of the user's indexes: $XDG_CACHE_HOME/sorv_listattr/index, with
/// $XDG_CACHE_HOME ~/.cache where it is not set or not absolute; empty when neither it nor
/// $HOME gives one.
std::string cacheDirectory();

/// The default index of the trees at these absolute paths: a file of the cache directory named
/// after a hash of the paths, sorted.
std::string defaultIndexPath(std::vector<std::string> roots);

/// Makes the directory of an index, and those above it, each only its owner may enter.
status_t makeIndexDirectory(const std::string& directory);

/// The working directory, absolute.
status_t workingDirectory(std::string* path);

/// The time of day in nanoseconds since 1970.
int64_t now();

}  // namespace sorv::index
