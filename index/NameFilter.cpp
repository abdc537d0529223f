/*
 * Turns a comma-separated list into patterns and asks them two questions: matches tells whether
 * one kernel name is held, coversPrefix whether all names with a given start are. Both only read
 * the patterns that the last successful parse left.
 */
#include "index/NameFilter.h"

#include "codec/AttrNames.h"

namespace sorv::index {

NameFilter::NameFilter() {
  std::string error;
  parse(kDefaultNames, &error);
}

// Works on local patterns and stores them at the end, so a list that fails leaves the filter as it
// was.
bool NameFilter::parse(std::string_view list, std::string* error) {
  std::vector<query::Pattern> patterns;
  query::Pattern pattern;
  bool empty = true;
  // Runs one step past the end, which closes the last pattern as a comma would; "a," therefore
  // fails on the empty pattern after the comma.
  for (size_t at = 0; at <= list.size(); ++at) {
    if (at == list.size() || list[at] == ',') {
      if (empty) {
        *error = list.empty() ? "the list of names is empty" : "a name pattern is empty";
        return false;
      }
      patterns.push_back(std::move(pattern));
      pattern.clear();
      empty = true;
      continue;
    }
    empty = false;
    char c = list[at];
    if (c == '*' || c == '?') {
      pattern.push_back({c == '*' ? query::Piece::Kind::kAny : query::Piece::Kind::kOne, {}});
      continue;
    }
    if (c == '\\') {
      if (at + 1 == list.size() ||
          std::string_view("*?,\\").find(list[at + 1]) == std::string_view::npos) {
        *error = "a backslash in a name pattern stands before *, ?, a comma or a backslash";
        return false;
      }
      // Stepping over the escaped character keeps it from being read as a separator or wildcard:
      // a\,b is one pattern.
      c = list[++at];
    }
    query::appendText(&pattern, std::string_view(&c, 1));
  }
  fPatterns = std::move(patterns);
  fText.assign(list);
  return true;
}

bool NameFilter::matches(std::string_view kernelName) const {
  std::string_view typedName = codec::typedNameOf(kernelName);
  // The shown name of a raw attribute is its kernel name, but for raw. before one without a
  // namespace; threads match names side by side, so that the filter keeps nothing of a match.
  bool rawPrefix = !codec::hasNamespace(kernelName) ||
                   kernelName.substr(0, codec::kRawPrefix.size()) == codec::kRawPrefix;
  std::string shown;
  if (rawPrefix) {
    codec::rawShownName(kernelName, &shown);
  }
  for (const query::Pattern& pattern : fPatterns) {
    if (query::matches(pattern, kernelName) || (rawPrefix && query::matches(pattern, shown)) ||
        (!typedName.empty() && query::matches(pattern, typedName))) {
      return true;
    }
  }
  return false;
}

// False means only that no single pattern proves it. A pattern counts when it is * alone or one
// text and then *: user.* covers the prefix user.xdg. but not us, which is shorter than its text.
bool NameFilter::coversPrefix(std::string_view prefix) const {
  for (const query::Pattern& pattern : fPatterns) {
    if (pattern.empty() || pattern.back().kind != query::Piece::Kind::kAny) {
      continue;
    }
    if (pattern.size() == 1) {
      return true;
    }
    if (pattern.size() == 2 && pattern[0].kind == query::Piece::Kind::kText &&
        prefix.substr(0, pattern[0].text.size()) == pattern[0].text) {
      return true;
    }
  }
  return false;
}

}  // namespace sorv::index
