// How --files-from reads a list of paths. The first byte chooses the end of each path (newline or
// NUL) and the size of the pieces that the rest goes through the reader in; the bound is small, so
// that short inputs reach the paths that are too long. The paths must be those of splitting the
// whole input at each end, with the last also ended by the end of the input, but for the empty
// ones, which are passed over; each numbered by its place among them all, and refused exactly when
// it is longer than the bound or, in a list of lines, holds a NUL; a path that is not refused is
// given whole.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "codec/PathList.h"

namespace {

constexpr size_t kBound = 16;

using sorv::codec::ListedPathProblem;

void check(std::string_view expected, std::string_view path, ListedPathProblem problem, char end,
           size_t number, size_t wantedNumber) {
  ListedPathProblem wanted = ListedPathProblem::kNone;
  if (end != '\0' && expected.find('\0') != std::string_view::npos) {
    wanted = ListedPathProblem::kHoldsNul;
  } else if (expected.size() > kBound) {
    wanted = ListedPathProblem::kTooLong;
  }
  if (expected.empty() || problem != wanted || number != wantedNumber || path.size() > kBound ||
      (problem != ListedPathProblem::kTooLong && problem != ListedPathProblem::kHoldsNul &&
       path != expected) ||
      (problem == ListedPathProblem::kNone) !=
          (sorv::codec::listedPathProblemText(problem) == nullptr)) {
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  char end = (data[0] & 1) != 0 ? '\0' : '\n';
  size_t pieceSize = size_t(data[0] >> 1) + 1;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

  // The paths that are not empty, each with its number among all.
  std::vector<std::string_view> expected;
  std::vector<size_t> numbers;
  size_t number = 0;
  for (std::string_view rest = input; !rest.empty();) {
    size_t at = rest.find(end);
    ++number;
    if (at != 0) {
      expected.push_back(rest.substr(0, at));
      numbers.push_back(number);
    }
    rest.remove_prefix(at == std::string_view::npos ? rest.size() : at + 1);
  }

  sorv::codec::PathListReader reader(end, kBound);
  size_t given = 0;
  std::string_view path;
  ListedPathProblem problem;
  for (size_t offset = 0; offset < input.size(); offset += pieceSize) {
    std::string_view bytes = input.substr(offset, pieceSize);
    while (reader.next(&bytes, &path, &problem)) {
      if (given >= expected.size()) {
        abort();
      }
      check(expected[given], path, problem, end, reader.number(), numbers[given]);
      ++given;
    }
    if (!bytes.empty()) {
      abort();  // every byte is taken
    }
  }
  if (reader.finish(&path, &problem)) {
    if (given >= expected.size()) {
      abort();
    }
    check(expected[given], path, problem, end, reader.number(), numbers[given]);
    ++given;
  }
  if (given != expected.size()) {
    abort();
  }
  return 0;
}
