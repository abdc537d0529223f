#pragma once

#include <cstddef>

// The paths of the command line as a visitor of the ordered queue: listed on several threads and
// printed in their order, with the same bytes and the same end as when they are listed one after
// the other.
namespace sorv::listattr {

/// Lists the paths on the given number of threads besides this one, which prints them in order,
/// or on this one alone for one thread, which prints each path before it reads the next; a path
/// that ends the run ends it after everything before it is printed, and nothing after it is
/// printed. Sets end to 0 when the run went on to the
/// end, else to the exit status that ended it, and failed as printPath does. False, with nothing
/// listed or printed, when there is no memory for the queue.
bool listInOrder(char** paths, size_t count, bool named, unsigned int threads, int* end,
                 bool* failed);

}  // namespace sorv::listattr
