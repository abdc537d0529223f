#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "sorv_attr/Options.h"
#include "sorv_attr/PathSource.h"

// A command that writes to each of many paths, on several threads: the paths are taken in
// batches, each batch written on the ordered queue's threads, and the messages printed in the
// order of the paths, the same bytes as when they are written one after the other.
namespace sorv::attrtool {

/// What a command does to one path, on whichever thread: appends each message it gives to
/// messages, or prints it at once when messages is null; false when it failed. May throw
/// std::bad_alloc.
using PathWork = std::function<bool(const std::string& path, std::string* messages)>;

/// The fewest paths of a batch that starts threads, one for each half as many, so that a few
/// paths take none.
constexpr size_t kPathsPerThread = 16;

/// The --threads option of the commands that write to many paths.
constexpr OptionSpec kWriteThreadsOption = {
    OptionId::kThreads, '\0', "threads", "N",
    "write with N threads (default: the number of processors)"};

/// The threads for a command by default: one per processor, as many as the limit on open files
/// leaves room for.
unsigned int defaultWriteThreads();

/// Reads --threads' value for the command into threads, bounded by the limit on open files;
/// false after a usage error, which is reported.
bool readWriteThreads(const char* command, const std::string& value, unsigned int* threads);

/// The threads that write a batch of this many paths, when the command may use `threads`.
unsigned int threadsForPaths(size_t paths, unsigned int threads);

/// Does the work on each path that paths gives, in their order on this thread alone for one
/// thread, else in batches on up to `threads` threads, each message printed in the order of the
/// paths, the messages of paths that the lists refuse among them. False when the work failed on
/// a path; paths.failed() tells of the lists. May throw std::bad_alloc, after the messages of
/// the paths before the one that ran out of memory.
bool forEachPath(PathSource& paths, unsigned int threads, const PathWork& work);

}  // namespace sorv::attrtool
