/*
 * Loads the names table once and answers lookups from memory, by id or by kernel name. The two
 * maps lead back to the one list of names.
 */
#include "index/Names.h"

#include <sqlite3.h>

namespace sorv::index {

int Names::load(Connection& db) {
  Statement names;
  int code = names.prepare(db, "SELECT id, shown, kernel, typed FROM names");
  while (code == SQLITE_OK && (code = names.step()) == SQLITE_ROW) {
    Name& name = fNames.emplace_back();
    name.id = names.integer(0);
    name.shown.assign(names.bytes(1));
    name.kernel.assign(names.bytes(2));
    name.typed = names.integer(3) != 0;
    // The loop goes on only from SQLITE_OK, while a step that gave a row returns SQLITE_ROW.
    code = SQLITE_OK;
  }
  if (code != SQLITE_DONE) {
    return code;
  }
  // Positions stay valid where pointers would not, as the vector moves its elements when it grows.
  for (size_t i = 0; i < fNames.size(); ++i) {
    fById[fNames[i].id] = i;
    fByKernel[fNames[i].kernel].push_back(fNames[i].id);
  }
  return SQLITE_OK;
}

const Name* Names::byId(int64_t id) const {
  auto found = fById.find(id);
  return found == fById.end() ? nullptr : &fNames[found->second];
}

int64_t Names::find(std::string_view shown, std::string_view kernel) const {
  for (int64_t id : ofKernel(kernel)) {
    if (byId(id)->shown == shown) {
      return id;
    }
  }
  return 0;
}

const std::vector<int64_t>& Names::ofKernel(std::string_view kernel) const {
  // Static, so that the reference returned for an unknown name stays valid.
  static const std::vector<int64_t> kNone;
  auto found = fByKernel.find(std::string(kernel));
  return found == fByKernel.end() ? kNone : found->second;
}

}  // namespace sorv::index
