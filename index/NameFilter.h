#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "query/Pattern.h"

// Which extended attributes an index holds: those that one of a list of patterns matches, by
// their kernel name or a name that sorv_attr shows them under (user.*, Pages, user.xdg.*).
namespace sorv::index {

/// The patterns of `--names` when none are given.
constexpr std::string_view kDefaultNames = "user.*";

class NameFilter {
 public:
  /// The default: user.*.
  NameFilter();

  /// Reads patterns separated by commas, where `*` matches any characters and `?` one, and `\*`,
  /// `\?`, `\,` and `\\` stand for themselves; false with the reason in error for an empty list
  /// or pattern, or a backslash before anything else. May throw std::bad_alloc.
  bool parse(std::string_view list, std::string* error);

  /// The list as it was read, which the index keeps.
  const std::string& text() const { return fText; }

  /// Whether the extended attribute of this kernel name is held; threads may ask side by side.
  bool matches(std::string_view kernelName) const;

  /// Whether every extended attribute whose kernel name begins with the prefix is held.
  bool coversPrefix(std::string_view prefix) const;

 private:
  std::string fText;
  std::vector<query::Pattern> fPatterns;
};

}  // namespace sorv::index
