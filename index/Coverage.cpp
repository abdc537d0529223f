/*
 * Decides whether the index may answer in place of a walk, and gives the first reason found why
 * not. answers works from what the index records of itself and begins with holdsNames, which
 * parses the recorded name list again and tries the plan's tests against it. holdsStarts needs the
 * open store, since it looks up each starting path among the entries.
 */
#include "index/Coverage.h"

#include <sqlite3.h>

#include "codec/AttrNames.h"
#include "index/NameFilter.h"
#include "index/Tree.h"
#include "linux/EntryStatus.h"
#include "query/PlanData.h"

namespace sorv::index {
namespace {

// The start that the kernel name of every attribute whose shown name matches the pattern has;
// empty where it may be any.
std::string kernelPrefix(const query::Pattern& glob) {
  // An empty prefix asks the most of the index: coversPrefix then accepts only a lone *.
  if (glob.empty() || glob[0].kind != query::Piece::Kind::kText) {
    return std::string();
  }
  const std::string& text = glob[0].text;
  if (codec::hasNamespace(text)) {
    // A shown name with a namespace is its kernel name, but for raw. before one without.
    return text.compare(0, codec::kRawPrefix.size(), codec::kRawPrefix) == 0 ? std::string() : text;
  }
  // A pattern such as us* may go on to a namespace, so nothing is known of the kernel name; Pa*
  // cannot, and gives the typed prefix followed by Pa.
  char first = text[0];
  bool mayBeNamespace = (first >= 'a' && first <= 'z') || (first >= '0' && first <= '9');
  // A name that cannot begin a namespace is a typed attribute's.
  return mayBeNamespace ? std::string() : std::string(codec::kTypedPrefix) + text;
}

}  // namespace

bool holdsNames(const IndexInfo& info, const query::Plan& plan, std::string* missing) {
  NameFilter names;
  std::string error;
  // A recorded list that does not parse counts as holding nothing, and is itself given as what is
  // missing.
  if (!names.parse(info.names, &error)) {
    *missing = info.names;
    return false;
  }
  const query::PlanData& data = plan.data();
  for (const query::PlanTest& test : data.tests) {
    if (test.subject == query::Subject::Kind::kName &&
        !names.matches(data.names[test.name].kernel)) {
      *missing = test.shown;
      return false;
    }
    if (test.subject == query::Subject::Kind::kGlob &&
        !names.coversPrefix(kernelPrefix(test.glob))) {
      std::string shown = "{";
      for (const query::Piece& piece : test.glob) {
        shown += piece.kind == query::Piece::Kind::kText  ? piece.text
                 : piece.kind == query::Piece::Kind::kAny ? "*"
                                                          : "?";
      }
      *missing = shown + "}";
      return false;
    }
  }
  return true;
}

bool answers(const IndexInfo& info, const query::Plan& plan, const Freshness& walk,
             std::string* why) {
  std::string missing;
  if (!holdsNames(info, plan, &missing)) {
    *why = "it holds no attribute " + missing + " (built with --names " + info.names + ")";
    return false;
  }
  if (!info.complete) {
    *why = "its last scan did not finish";
    return false;
  }
  // Either difference changes the set of entries: an index built with -x lacks files that the walk
  // would reach, one built without it has files that the walk would skip.
  if (info.oneFileSystem != walk.oneFileSystem) {
    *why = info.oneFileSystem ? "it stays on the file system of each tree (-x)"
                              : "it enters other file systems (built without -x)";
    return false;
  }
  for (const std::string& path : walk.paths) {
    bool held = false;
    for (const std::string& root : info.roots) {
      held = held || isWithin(path, root);
    }
    if (!held) {
      *why = "it holds no tree of " + path;
      return false;
    }
  }
  // A scan exactly maxAge old still passes.
  if (walk.maxAge >= 0 && walk.now - info.scanned > walk.maxAge) {
    *why = "its last scan is older than the age asked for";
    return false;
  }
  return true;
}

bool holdsStarts(Store& store, const std::vector<std::string>& given,
                 const std::string& workingDirectory, std::string* why) {
  Tree tree(store.db());
  Statement mode;
  int code = tree.start();
  if (code == SQLITE_OK) {
    code = mode.prepare(store.db(), "SELECT mode FROM files WHERE id = ?1");
  }
  if (code != SQLITE_OK) {
    *why = store.failure(code);
    return false;
  }
  for (const std::string& path : given) {
    // The added slashes let one search find '..' as a whole component at any place: '..' becomes
    // '/../' and is refused, 'a..b' becomes '/a..b/' and passes.
    std::string wrapped = "/" + path + "/";
    if (wrapped.find("/../") != std::string::npos) {
      *why = "the path " + path + " holds '..'";
      return false;
    }
    int64_t id = 0;
    if ((code = tree.find(absolutePath(workingDirectory, path), &id)) != SQLITE_OK) {
      *why = store.failure(code);
      return false;
    }
    // Refusing the empty path here also keeps path.back() below from being called on an empty
    // string.
    if (id == 0 || path.empty()) {
      *why = "it holds no entry " + path;
      return false;
    }
    // "link/" and "link/." name what the link points to.
    bool throughLink = path.back() == '/' || wrapped.compare(wrapped.size() - 3, 3, "/./") == 0;
    // SQLite takes no new binding on a statement that was stepped until it is reset, and the path
    // before may have left this one on a row.
    mode.reset();
    mode.bind(1, id);
    if (throughLink && mode.step() == SQLITE_ROW &&
        linuxos::typeLetter(uint32_t(mode.integer(0))) == 'l') {
      *why = "the path " + path + " ends in a symbolic link that the walk follows";
      return false;
    }
  }
  return true;
}

}  // namespace sorv::index
