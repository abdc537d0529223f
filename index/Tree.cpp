/*
 * Turns file ids into paths and paths into ids, over rows that each give their directory's id and
 * their own name. start must run first: it prepares the statements and loads the roots that the
 * other methods use. pathOf climbs from a directory to its root through directoryPath, which keeps
 * the paths it makes in fDirectories; find goes down from a root, one component at a time.
 */
#include "index/Tree.h"

#include <sqlite3.h>

namespace sorv::index {
namespace {

// No path of a directory has more components than this: a tree that says so loops.
constexpr size_t kDeepest = 4096;
// The directories whose paths are kept, at most.
constexpr size_t kKeptDirectories = 1 << 18;

void appendName(std::string* path, std::string_view name) {
  if (path->empty() || path->back() != '/') {
    path->push_back('/');
  }
  path->append(name);
}

}  // namespace

// Works on the text alone, so symbolic links are not followed. From "/home/a", the path "../b/./c"
// gives "/home/b/c"; a ".." at the root stays there. The parts are views into joined, which must
// not change while they are in use.
std::string absolutePath(std::string_view working, std::string_view path) {
  std::string joined;
  if (path.empty() || path[0] != '/') {
    joined.assign(working);
    joined.push_back('/');
  }
  joined.append(path);
  std::vector<std::string_view> parts;
  std::string_view rest = joined;
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") {
      continue;
    }
    if (part == "..") {
      if (!parts.empty()) {
        parts.pop_back();
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (std::string_view part : parts) {
    out.push_back('/');
    out.append(part);
  }
  return out.empty() ? std::string("/") : out;
}

bool isWithin(std::string_view path, std::string_view directory) {
  if (directory == "/") {
    return !path.empty() && path[0] == '/';
  }
  // The character after the prefix must be a slash, or "/a/bc" would count as within "/a/b".
  return path.substr(0, directory.size()) == directory &&
         (path.size() == directory.size() || path[directory.size()] == '/');
}

int Tree::start() {
  int code = fEntry.prepare(fDb, "SELECT dir, name FROM files WHERE id = ?1");
  if (code == SQLITE_OK) {
    code = fChild.prepare(fDb, "SELECT id FROM files WHERE dir = ?1 AND name = ?2");
  }
  Statement roots;
  if (code == SQLITE_OK) {
    code = roots.prepare(fDb, "SELECT path, file FROM roots ORDER BY path");
  }
  while (code == SQLITE_OK && (code = roots.step()) == SQLITE_ROW) {
    fRoots.emplace_back(std::string(roots.bytes(0)), roots.integer(1));
    code = SQLITE_OK;
  }
  return code == SQLITE_DONE ? SQLITE_OK : code;
}

int Tree::directoryPath(int64_t directory, const std::string** path) {
  auto kept = fDirectories.find(directory);
  if (kept != fDirectories.end()) {
    *path = &kept->second;
    return SQLITE_OK;
  }
  // Up to a directory whose path is kept or a root, then down again.
  fClimb.clear();
  const std::string* base = nullptr;
  int64_t at = directory;
  while (true) {
    // Damaged rows may name each other as directories, and the climb would then never end.
    if (fClimb.size() > kDeepest) {
      return SQLITE_CORRUPT;
    }
    fEntry.reset();
    fEntry.bind(1, at);
    int code = fEntry.step();
    if (code != SQLITE_ROW) {
      return code == SQLITE_DONE ? SQLITE_CORRUPT : code;
    }
    int64_t above = fEntry.integer(0);
    // The name is copied because the next reset of fEntry ends the life of its bytes.
    fClimb.emplace_back(at, std::string(fEntry.bytes(1)));
    if (above == 0) {
      break;
    }
    auto found = fDirectories.find(above);
    if (found != fDirectories.end()) {
      base = &found->second;
      break;
    }
    at = above;
  }
  // Copied before the clear below, since base points into fDirectories.
  std::string made = base != nullptr ? *base : std::string();
  bool fromRoot = base == nullptr;
  if (fDirectories.size() + fClimb.size() > kKeptDirectories) {
    fDirectories.clear();
  }
  const std::string* last = nullptr;
  // The climb is stored deepest first, so it is walked backwards: b, a, /data becomes /data,
  // /data/a, /data/a/b, and each of these is kept for later calls.
  for (auto step = fClimb.rbegin(); step != fClimb.rend(); ++step) {
    if (fromRoot && step == fClimb.rbegin()) {
      // A root's name is its path.
      made = step->second;
    } else {
      appendName(&made, step->second);
    }
    last = &(fDirectories[step->first] = made);
  }
  *path = last;
  return SQLITE_OK;
}

int Tree::pathOf(int64_t directory, std::string_view name, std::string* path) {
  if (directory == 0) {
    path->assign(name);
    return SQLITE_OK;
  }
  const std::string* above = nullptr;
  int code = directoryPath(directory, &above);
  if (code != SQLITE_OK) {
    return code;
  }
  // Copied at once, as a later directoryPath may clear the map that above points into.
  path->assign(*above);
  appendName(path, name);
  return SQLITE_OK;
}

// An id of 0 with SQLITE_OK means that the index has no such file. The first root that holds the
// path decides; if its own file is 0, so is the answer.
int Tree::find(const std::string& absolute, int64_t* id) {
  *id = 0;
  for (const auto& [root, file] : fRoots) {
    if (!isWithin(absolute, root)) {
      continue;
    }
    int64_t at = file;
    std::string_view rest = std::string_view(absolute).substr(root == "/" ? 1 : root.size());
    while (!rest.empty() && at != 0) {
      if (rest[0] == '/') {
        rest.remove_prefix(1);
        continue;
      }
      size_t slash = rest.find('/');
      std::string_view part = rest.substr(0, slash);
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
      fChild.reset();
      fChild.bind(1, at);
      // Bound as a blob, since in SQLite a blob never equals a text.
      fChild.bindBlob(2, part);
      int code = fChild.step();
      if (code == SQLITE_ROW) {
        at = fChild.integer(0);
      } else if (code == SQLITE_DONE) {
        at = 0;
      } else {
        return code;
      }
    }
    *id = at;
    return SQLITE_OK;
  }
  return SQLITE_OK;
}

}  // namespace sorv::index
