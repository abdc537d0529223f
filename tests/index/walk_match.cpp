// The query layer's evaluator run over the files of a tree, as a walk answers a query: the side
// of the index's comparison that reads the files themselves.
//
// Usage: walk_match ROOT QUERIES
//
// QUERIES holds one JSON string per line. For each query a line with the number of matching
// entries is printed, then each matching path, as ROOT and the rest of the path, as a JSON
// string on a line of its own. The clock is the machine's.

#include <ftw.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "codec/Json.h"
#include "platform/Errors.h"
#include "query/Evaluator.h"
#include "query/Plan.h"
#include "query/Query.h"
#include "tests/index/JsonLines.h"

namespace {

class PathSource final : public sorv::query::AttrSource {
 public:
  explicit PathSource(const std::string& path) : fPath(path) {}

  status_t fetch(const char* kernelName, std::string* stored) override {
    stored->resize(65536);
    ssize_t size = lgetxattr(fPath.c_str(), kernelName, stored->data(), stored->size());
    if (size < 0) {
      return platform::statusFromErrno(errno);
    }
    stored->resize(size_t(size));
    return B_OK;
  }

  status_t listNames(std::string* names) override {
    names->resize(65536);
    ssize_t size = llistxattr(fPath.c_str(), names->data(), names->size());
    if (size < 0) {
      return platform::statusFromErrno(errno);
    }
    names->resize(size_t(size));
    return B_OK;
  }

 private:
  const std::string& fPath;
};

struct Entry {
  std::string path;
  struct stat info;
};

std::vector<Entry>* gEntries;

int collect(const char* path, const struct stat* info, int, struct FTW*) {
  gEntries->push_back({path, *info});
  return 0;
}

char typeLetter(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFREG:
      return 'f';
    case S_IFDIR:
      return 'd';
    case S_IFLNK:
      return 'l';
    case S_IFIFO:
      return 'p';
    case S_IFSOCK:
      return 's';
    case S_IFCHR:
      return 'c';
    case S_IFBLK:
      return 'b';
  }
  return '?';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: walk_match ROOT QUERIES\n";
    return 2;
  }
  std::string root = argv[1];
  std::vector<Entry> entries;
  gEntries = &entries;
  if (nftw(root.c_str(), collect, 64, FTW_PHYS) != 0) {
    std::cerr << "walk_match: cannot walk " << root << "\n";
    return 1;
  }
  std::ifstream queries(argv[2]);
  std::string line;
  sorv::query::Clock clock = sorv::query::clockAt(time(nullptr));
  while (std::getline(queries, line)) {
    std::string text;
    if (!readJsonString(line, &text)) {
      std::cerr << "walk_match: a line is no JSON string\n";
      return 1;
    }
    sorv::query::Node tree;
    sorv::query::ParseError error;
    if (!sorv::query::parse(text, &tree, &error)) {
      std::cout << "error\n";
      continue;
    }
    sorv::query::Plan plan(tree, clock);
    sorv::query::Evaluator evaluator(plan);
    std::vector<std::string> matched;
    for (const Entry& entry : entries) {
      sorv::query::FileFacts facts;
      facts.path = entry.path;
      size_t slash = entry.path.rfind('/');
      facts.name = slash == std::string::npos || entry.path == root
                       ? std::string_view(entry.path)
                       : std::string_view(entry.path).substr(slash + 1);
      if (entry.path == root) {
        facts.name = std::string_view(root).substr(root.rfind('/') + 1);
      }
      facts.type = typeLetter(entry.info.st_mode);
      facts.size = uint64_t(entry.info.st_size);
      facts.mtimeSeconds = entry.info.st_mtim.tv_sec;
      facts.mtimeNanoseconds = uint32_t(entry.info.st_mtim.tv_nsec);
      facts.uid = entry.info.st_uid;
      PathSource source(entry.path);
      sorv::query::Outcome outcome = evaluator.evaluate(facts, source);
      if (outcome.verdict == sorv::query::Verdict::kMatch) {
        matched.push_back(entry.path);
      } else if (outcome.verdict == sorv::query::Verdict::kError) {
        matched.push_back("error: " + entry.path);
      }
    }
    std::cout << matched.size() << "\n";
    for (const std::string& path : matched) {
      // A JSON object whose path_bytes holds the exact bytes where they are not UTF-8.
      std::string shown = "{";
      sorv::codec::appendJsonTextField(&shown, "path", path);
      shown.push_back('}');
      std::cout << shown << "\n";
    }
  }
  return 0;
}
