#pragma once

#include <chrono>
#include <cstddef>

namespace sorv::attrtool {

/// The one line on standard error that counts the entries and attributes of a walk so far,
/// redrawn at most ten times a second and erased at the end, for a terminal that watches a walk
/// whose output goes elsewhere. Only the thread that prints uses it.
class Progress {
 public:
  explicit Progress(bool shown) : fShown(shown) {}
  ~Progress() { erase(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  /// Counts entries with their attributes, and redraws the line when its time has come.
  void count(size_t entries, size_t attributes);
  /// Erases the line, before a message on standard error or at the end.
  void erase();

 private:
  bool fShown;
  bool fDrawn = false;
  size_t fEntries = 0;
  size_t fAttributes = 0;
  std::chrono::steady_clock::time_point fNext{};
};

}  // namespace sorv::attrtool
