#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "codec/AttrDump.h"

// A list of paths as tar's and rsync's --files-from read it: each path ended by a newline, or by
// a NUL in a list that find -print0 wrote, and the last one also by the end of the input. The
// bytes of a path are taken as they are; an empty one is passed over, as tar and rsync do, and
// one that no file can have is refused.
namespace sorv::codec {

/// Why a path of a list is refused.
enum class ListedPathProblem {
  kNone,
  /// More than kMaxPathLength bytes, more than the kernel takes.
  kTooLong,
  /// A NUL in a list of lines, which no path holds: its paths may end in NUL.
  kHoldsNul,
};

/// The sentence that tells a refusal; null for kNone.
const char* listedPathProblemText(ListedPathProblem problem);

/// Cuts the bytes of a list, as they come, into its paths, keeping no more of a path than the
/// longest that can be one.
class PathListReader {
 public:
  /// end is the byte that ends each path: '\n' or '\0'.
  explicit PathListReader(char end, size_t bound = kMaxPathLength) : fEnd(end), fBound(bound) {}

  /// The next path that ends in the bytes, taken off their front with its end; false when they
  /// end within a path, which the next bytes go on with. The path stays valid until the next
  /// call; where problem is not kNone it is refused and holds at most its first bytes. May throw
  /// std::bad_alloc.
  bool next(std::string_view* bytes, std::string_view* path, ListedPathProblem* problem);

  /// At the end of the input: the last path, when one was begun and has no end.
  bool finish(std::string_view* path, ListedPathProblem* problem);

  /// The number of the path given last, from 1: its line in a list of lines.
  size_t number() const { return fNumber; }

 private:
  // Takes a piece of the path that goes on in the next bytes, keeping it up to the bound.
  void keep(std::string_view piece);
  ListedPathProblem problemOf(size_t length, bool nul) const;

  char fEnd;
  size_t fBound;
  size_t fNumber = 0;
  std::string fKept;
  bool fBegun = false;
  size_t fLength = 0;
  bool fNul = false;
  // Set when fKept was given as a path, which the next call clears.
  bool fGiven = false;
};

}  // namespace sorv::codec
