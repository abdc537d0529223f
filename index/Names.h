#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "index/Sqlite.h"

// The names table of an index in memory: which shown names and kernel names its values have.
namespace sorv::index {

struct Name {
  int64_t id = 0;
  std::string shown;
  std::string kernel;
  /// Whether the values of this name are typed: their type code comes first in the file.
  bool typed = false;
};

class Names {
 public:
  /// Reads the table; SQLite's result code.
  int load(Connection& db);

  const Name* byId(int64_t id) const;
  /// The id of the name shown so with this kernel name, 0 for none.
  int64_t find(std::string_view shown, std::string_view kernel) const;
  /// The ids of the names of this kernel name: its typed and its raw form.
  const std::vector<int64_t>& ofKernel(std::string_view kernel) const;
  const std::vector<Name>& all() const { return fNames; }

 private:
  std::vector<Name> fNames;
  std::unordered_map<int64_t, size_t> fById;
  std::unordered_map<std::string, std::vector<int64_t>> fByKernel;
};

}  // namespace sorv::index
