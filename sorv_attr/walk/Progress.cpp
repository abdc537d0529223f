#include "sorv_attr/walk/Progress.h"

#include <cstdio>

namespace sorv::attrtool {
namespace {

constexpr std::chrono::milliseconds kInterval(100);

}  // namespace

void Progress::count(size_t entries, size_t attributes) {
  fEntries += entries;
  fAttributes += attributes;
  if (!fShown) {
    return;
  }
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  if (now < fNext) {
    return;
  }
  fNext = now + kInterval;
  // Standard error is unbuffered: the line goes out in one write, after whatever standard
  // output holds has been written, which would otherwise be interleaved with it when both are
  // the same terminal.
  char line[96];
  int length =
      snprintf(line, sizeof line, "\r%zu entries, %zu attributes\033[K", fEntries, fAttributes);
  fwrite(line, 1, size_t(length), stderr);
  fDrawn = true;
}

void Progress::erase() {
  if (fDrawn) {
    fputs("\r\033[K", stderr);
    fDrawn = false;
  }
}

}  // namespace sorv::attrtool
