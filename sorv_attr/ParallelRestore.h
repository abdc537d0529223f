#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "linux/EntryAt.h"

namespace sorv::attrtool {

/// What restore was asked to do.
struct RestoreOptions {
  /// The dump's name in messages.
  std::string source;
  linuxos::PathScope scope = linuxos::PathScope::kBeneath;
  /// The threads that apply files' blocks; 1 applies the lines as they are read.
  unsigned int threads = 1;
  /// The most memory that the blocks read and not yet applied take.
  size_t window = 0;
};

/// The default window on the bytes of a dump read ahead of the file being applied.
constexpr size_t kRestoreWindow = 16 << 20;

/// Applies the dump read from the stream to its end, the blocks of its files side by side on
/// the threads: standard error and the outcome are the same bytes as from applying its lines
/// one after another. False when a line failed, each failure reported; a read error of the
/// stream is left to the caller, with errno in error.
bool restoreInParallel(FILE* stream, const RestoreOptions& options, bool* readFailed, int* error);

}  // namespace sorv::attrtool
