#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "codec/PathList.h"
#include "sorv_attr/Arguments.h"

namespace sorv::attrtool {

/// The paths that a command works on: its PATH operands, then the paths of each list that
/// --files-from and --files0-from name, in the order given, each list read a block at a time as
/// its paths are taken, so that a list of any length takes little memory.
class PathSource {
 public:
  explicit PathSource(const std::vector<std::string>& operands) : fOperands(operands) {}
  ~PathSource();
  PathSource(const PathSource&) = delete;
  PathSource& operator=(const PathSource&) = delete;

  /// Takes --files-from FILE and --files0-from FILE into the lists, and tells whether the
  /// option was one of them. May throw std::bad_alloc.
  bool takeOption(const GivenOption& option);
  /// Makes the paths of --files-from end in NUL, as -0 asks.
  void endInNul() { fNul = true; }

  /// Whether there are lists, so that the number of paths is not known before they are read.
  bool hasLists() const { return !fLists.empty(); }
  /// Whether a list is standard input ('-').
  bool readsStandardInput() const;

  /// Takes the PATH operands from operands[first] on, and opens every list; false when one
  /// cannot be opened, which is reported, before any path is taken. May throw std::bad_alloc.
  bool open(size_t first);
  /// Gives the next path; false after the last. A path that a list refuses is reported with the
  /// list's name and its line number and passed over, as is the rest of a list that cannot be
  /// read; failed() then tells. May throw std::bad_alloc.
  bool next(std::string* path);
  bool failed() const { return fFailed; }
  /// Appends the messages of the paths refused from here on to into, and of a list that cannot
  /// be read, in place of printing them; null prints them again.
  void collectMessages(std::string* into) { fMessages = into; }

 private:
  struct List {
    std::string name;
    /// Whether its paths end in NUL whatever -0 says.
    bool nul = false;
    FILE* stream = nullptr;
    codec::PathListReader reader{'\n'};
    /// What was read of it and not yet taken, in fBlock.
    std::string_view pending;
    bool ended = false;
  };

  // Takes the path that the list gave, or reports why it refused it; whether it took it.
  bool take(const List& list, std::string_view given, codec::ListedPathProblem problem,
            std::string* path);
  void report(const std::string& where, const char* text);
  void close(List* list);

  const std::vector<std::string>& fOperands;
  size_t fNext = SIZE_MAX;
  std::vector<List> fLists;
  size_t fCurrent = 0;
  bool fNul = false;
  std::unique_ptr<char[]> fBlock;
  bool fFailed = false;
  std::string* fMessages = nullptr;
};

}  // namespace sorv::attrtool
