#pragma once

#include <locale.h>
#include <regex.h>

#include <memory>
#include <mutex>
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

  /// Reads the expression; false with the reason in error when it is none, or when it asks more
  /// of the matcher than names need (see the manual page). May throw std::bad_alloc.
  bool set(const std::string& expression, std::string* error);

  /// Whether a pattern was set.
  bool given() const { return fGiven; }

  /// Whether the pattern matches the name; threads may ask side by side. Throws std::bad_alloc
  /// when the matcher runs out of memory.
  bool matches(const std::string& kernelName) const;

 private:
  /// One compiled copy of the expression. The C library's regexec holds a lock of the compiled
  /// expression while it matches, so that threads that share one wait on each other: with 15
  /// threads each match took 50 times as long. Each thread takes a copy that no other holds.
  struct Copy {
    std::mutex lock;
    bool compiled = false;
    regex_t expression{};
  };
  static constexpr size_t kCopies = 32;

  void release();
  /// Compiles the expression into the copy; regcomp's result.
  int compile(Copy* copy) const;

  bool fGiven = false;
  bool fAll = true;
  std::string fText;
  /// The first copy, compiled by set, and the others as threads first need them.
  std::unique_ptr<Copy[]> fCopies;
  /// The character set and collation of the user's locale; null for the C locale.
  locale_t fLocale = locale_t(0);
};

}  // namespace sorv::attrtool
