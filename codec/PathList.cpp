#include "codec/PathList.h"

#include <cstring>

namespace sorv::codec {

const char* listedPathProblemText(ListedPathProblem problem) {
  switch (problem) {
    case ListedPathProblem::kNone:
      break;
    case ListedPathProblem::kTooLong:
      return "a path of more than 4095 bytes: File name too long";
    case ListedPathProblem::kHoldsNul:
      return "a path with a NUL byte, which no file has: paths that end in NUL are read with "
             "--files0-from";
  }
  return nullptr;
}
static_assert(kMaxPathLength == 4095, "listedPathProblemText names the bound");

ListedPathProblem PathListReader::problemOf(size_t length, bool nul) const {
  if (nul) {
    return ListedPathProblem::kHoldsNul;
  }
  return length > fBound ? ListedPathProblem::kTooLong : ListedPathProblem::kNone;
}

bool PathListReader::next(std::string_view* bytes, std::string_view* path,
                          ListedPathProblem* problem) {
  if (fGiven) {
    fKept.clear();
    fBegun = false;
    fLength = 0;
    fNul = false;
    fGiven = false;
  }
  // An empty path is passed over, as tar and rsync do, and counted, so that the numbers stay
  // those of the lines.
  while (!fBegun && !bytes->empty() && bytes->front() == fEnd) {
    bytes->remove_prefix(1);
    ++fNumber;
  }
  if (bytes->empty()) {
    return false;
  }
  const char* start = bytes->data();
  const void* end = memchr(start, fEnd, bytes->size());
  size_t length = end != nullptr ? size_t(static_cast<const char*>(end) - start) : bytes->size();
  std::string_view piece(start, length);
  // In a list of lines a NUL is looked for in the path alone, so that each byte is read once.
  bool nul = fEnd != '\0' && memchr(start, '\0', length) != nullptr;
  if (end == nullptr) {
    fNul = fNul || nul;
    keep(piece);
    bytes->remove_prefix(length);
    return false;
  }
  bytes->remove_prefix(length + 1);
  ++fNumber;
  if (!fBegun) {
    // The path lies whole in the bytes: given from them, without a copy.
    *problem = problemOf(length, nul);
    *path = piece.substr(0, fBound);
    return true;
  }
  fNul = fNul || nul;
  keep(piece);
  fGiven = true;
  *problem = problemOf(fLength, fNul);
  *path = fKept;
  return true;
}

bool PathListReader::finish(std::string_view* path, ListedPathProblem* problem) {
  if (fGiven || !fBegun) {
    return false;
  }
  ++fNumber;
  fGiven = true;
  *problem = problemOf(fLength, fNul);
  *path = fKept;
  return true;
}

void PathListReader::keep(std::string_view piece) {
  fBegun = true;
  fLength += piece.size();
  size_t room = fBound - fKept.size();
  fKept.append(piece.substr(0, room));
}

}  // namespace sorv::codec
