#pragma once

#include <regex>
#include <string>

namespace sorv::attrtool {

/// The -m REGEX of dump, copy and clear: a POSIX extended regular expression that a kernel
/// name matches when it matches anywhere in it, as getfattr's -m reads it; "-" matches every
/// name.
class NamePattern {
 public:
  /// Matches every name.
  NamePattern() = default;

  /// Reads the expression; false with the reason in error when it is none. May throw
  /// std::bad_alloc.
  bool set(const std::string& expression, std::string* error);

  /// Whether a pattern was set.
  bool given() const { return fGiven; }

  bool matches(const std::string& kernelName) const;

 private:
  bool fGiven = false;
  bool fAll = true;
  std::regex fExpression;
};

}  // namespace sorv::attrtool
