#pragma once

#include <locale.h>
#include <regex.h>

#include <string>

namespace sorv::attrtool {

/// The -m REGEX of dump, copy and clear: a POSIX extended regular expression that a kernel
/// name matches when it matches anywhere in it, read and matched by the C library's regcomp and
/// regexec in the character set of the user's locale, as getfattr's -m is; "-" matches every
/// name.
class NamePattern {
 public:
  /// Matches every name.
  NamePattern() = default;
  ~NamePattern();
  NamePattern(const NamePattern&) = delete;
  NamePattern& operator=(const NamePattern&) = delete;

  /// Reads the expression; false with the reason in error when it is none, or when it holds a
  /// back-reference. May throw std::bad_alloc.
  bool set(const std::string& expression, std::string* error);

  /// Whether a pattern was set.
  bool given() const { return fGiven; }

  /// Whether the pattern matches the name; threads may ask side by side. Throws std::bad_alloc
  /// when the matcher runs out of memory.
  bool matches(const std::string& kernelName) const;

 private:
  void release();

  bool fGiven = false;
  bool fAll = true;
  bool fCompiled = false;
  regex_t fExpression{};
  /// The character set and collation of the user's locale; null for the C locale.
  locale_t fLocale = locale_t(0);
};

}  // namespace sorv::attrtool
