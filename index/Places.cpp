#include "index/Places.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "linux/PrivateFiles.h"

namespace sorv::index {

std::string cacheDirectory() {
  const char* cache = getenv("XDG_CACHE_HOME");
  std::string base;
  if (cache != nullptr && cache[0] == '/') {
    base = cache;
  } else {
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] != '/') {
      return std::string();
    }
    base = std::string(home) + "/.cache";
  }
  return base + "/sorv_listattr/index";
}

std::string defaultIndexPath(std::vector<std::string> roots) {
  std::sort(roots.begin(), roots.end());
  // FNV-1a of the paths, each ended by a NUL byte: a name that stays the same for the same
  // trees, whatever order the command line gives them in.
  uint64_t hash = 0xcbf29ce484222325;
  for (const std::string& root : roots) {
    for (size_t i = 0; i <= root.size(); ++i) {
      hash ^= i < root.size() ? uint8_t(root[i]) : 0;
      hash *= 0x100000001b3;
    }
  }
  char name[32];
  snprintf(name, sizeof name, "/%016llx.db", static_cast<unsigned long long>(hash));
  std::string directory = cacheDirectory();
  return directory.empty() ? std::string() : directory + name;
}

status_t makeIndexDirectory(const std::string& directory) {
  return linuxos::makePrivateDirectories(directory);
}

status_t workingDirectory(std::string* path) {
  return linuxos::workingDirectory(path);
}

int64_t now() {
  return linuxos::realTimeNanoseconds();
}

}  // namespace sorv::index
