#include "sorv_attr/walk/WalkTree.h"

#include <algorithm>

namespace sorv::attrtool {
namespace {

// A batch whose output grew far beyond most keeps no more memory than this for its next run.
constexpr size_t kKeptOutput = 256 << 10;

}  // namespace

void Batch::reset() {
  directory = nullptr;
  begin = end = 0;
  if (out.capacity() > kKeptOutput) {
    std::string().swap(out);
  }
  if (errors.capacity() > kKeptOutput) {
    std::string().swap(errors);
  }
  out.clear();
  errors.clear();
  marks.clear();
  attributes = 0;
  failed = false;
  done = false;
  ownRun = false;
  printedMarks = printedOut = printedErrors = printedEntries = printedAttributes = 0;
}

bool comesBefore(const WalkDirectory& a, const WalkDirectory& b) {
  size_t common = std::min(a.place.size(), b.place.size());
  for (size_t i = 0; i < common; ++i) {
    if (a.place[i] != b.place[i]) {
      return a.place[i] < b.place[i];
    }
  }
  if (a.place.size() == b.place.size()) {
    return a.cut < b.cut;
  }
  // One lies below an entry of the other, which was handed out already: the one below comes
  // before the other's next batch.
  if (a.place.size() < b.place.size()) {
    return a.cut <= b.place[common];
  }
  return b.cut > a.place[common];
}

}  // namespace sorv::attrtool
