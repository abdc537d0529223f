/*
 * Settles which index files a command works on and makes paths absolute. Indexes given by name are
 * taken as they are, without a look at the disk; otherwise the cache directory is listed for names
 * ending in ".db". Both functions report their own failures, so callers only stop.
 */
#include "sorv_attr/IndexFiles.h"

#include <algorithm>

#include "index/Places.h"
#include "index/Tree.h"
#include "platform/Directory.h"
#include "platform/Storage.h"
#include "sorv_attr/Messages.h"

namespace sorv::attrtool {

bool indexesToUse(const char* command, const std::vector<std::string>& given,
                  std::vector<std::string>* indexes) {
  (void)command;
  *indexes = given;
  if (!given.empty()) {
    return true;
  }
  std::string directory = index::cacheDirectory();
  if (directory.empty()) {
    reportUsage("no --db given, and no cache directory: set HOME or XDG_CACHE_HOME", nullptr);
    return false;
  }
  platform::Storage& storage = platform::storage();
  platform::DirectoryHandle working;
  platform::DirectoryHandle cache;
  uint64_t device = 0;
  uint64_t inode = 0;
  status_t status = storage.workingDirectory(&working);
  if (status == B_OK) {
    status = storage.openDirectory(working, directory, &cache, &device, &inode);
  }
  platform::DirectoryBuffer buffer;
  platform::DirectoryEntries entries;
  if (status == B_OK) {
    status = storage.readDirectory(cache, &buffer, &entries);
  }
  // This covers a missing directory at whichever step found it: the list stays empty and the call
  // succeeds.
  if (status == B_ENTRY_NOT_FOUND) {
    return true;
  }
  if (status != B_OK) {
    reportPathError(directory, platform::strerror(status));
    return false;
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    std::string_view name = entries.name(i);
    // More than three characters are required, so a file named just ".db" is passed over.
    if (name.size() > 3 && name.substr(name.size() - 3) == ".db") {
      indexes->push_back(directory + "/" + std::string(name));
    }
  }
  return true;
}

std::string absoluteOf(const std::string& path) {
  std::string working;
  // An absolute path never needs the working directory, so it works even where that cannot be
  // found.
  if (path.empty() || path[0] != '/') {
    status_t status = index::workingDirectory(&working);
    if (status != B_OK) {
      reportPathError(".", platform::strerror(status));
      return std::string();
    }
  }
  return index::absolutePath(working, path);
}

}  // namespace sorv::attrtool
