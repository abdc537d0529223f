#pragma once

#include <cstddef>

// The paths of the command line listed on several threads and printed in their order, with the
// same bytes and the same end as when they are listed one after the other.
namespace sorv::listattr {

/// How far the threads may list ahead of the path being printed.
struct Window {
  /// Paths listed and not printed yet, at most.
  size_t slots = 256;
  /// Bytes of their tables, at most; the next path to print is listed whatever it holds.
  size_t bytes = 1 << 20;
};

/// Lists the paths on the given number of threads, this one printing them in order; a path that
/// ends the run ends it after everything before it is printed, and nothing after it is printed.
/// Gives 0 when the run went on to the end, else the exit status that ended it; sets failed as
/// printPath does.
int listInOrder(char** paths, size_t count, bool named, unsigned threads, const Window& window,
                bool* failed);

}  // namespace sorv::listattr
