#pragma once

// Applying the lines of a dump, as getfattr --dump or dump writes it, to the files it names.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "codec/AttrDump.h"
#include "linux/EntryAt.h"

namespace sorv::attrtool {

/// Writes back the attributes of a dump's lines, one line after another, and reports each line
/// that cannot be applied as "sorv_attr: SOURCE:LINE: TEXT".
class DumpRestore {
 public:
  DumpRestore(std::string source, linuxos::PathScope scope)
      : fSource(std::move(source)), fScope(scope) {}

  /// Applies the next line; cut tells that only its start was kept. May throw std::bad_alloc.
  void apply(std::string_view text, bool cut);

  /// The lines from here on are those of a file's block of the dump, the first of them line
  /// number `line`, applied with no file before them, as a "# file:" line or the dump's start
  /// leaves the lines after it.
  void startBlock(size_t line);

  /// Appends the reports from here on to `into` in place of printing them; null prints them
  /// again.
  void collectMessages(std::string* into) { fMessages = into; }

  bool failed() const { return fFailed; }
  /// Whether a line failed since the last call.
  bool takeFailed() {
    bool failed = fFailed;
    fFailed = false;
    return failed;
  }

  /// Reports a problem of the current line and fails the run.
  void report(const std::string& text);

 private:
  // The file that the attribute lines after a "# file:" line go to, which fEntry reaches.
  struct Target {
    std::string path;
    /// Set when the file could not be reached: its lines are passed over.
    bool unusable = false;
  };

  void openTarget();
  std::string openProblem(status_t status) const;
  void writeAttribute();
  static const char* missingOr(status_t status);
  std::string showPath() const;

  std::string fSource;
  linuxos::PathScope fScope;
  size_t fLine = 0;
  codec::DumpLine fParsed;
  std::unique_ptr<Target> fTarget;
  // Kept from one file to the next, which often lie in the same directory.
  linuxos::EntryAt fEntry;
  std::string* fMessages = nullptr;
  bool fFailed = false;
};

}  // namespace sorv::attrtool
