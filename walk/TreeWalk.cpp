#include "walk/TreeWalk.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/OrderedQueue.h"
#include "platform/Errors.h"
#include "process/Threads.h"
#include "walk/TreeVisitor.h"

namespace sorv::walk {

bool walkTree(PathBatches& batches, TreeVisitor& visitor) {
  try {
    std::vector<std::string> paths;
    std::vector<std::string> shown;
    std::string messages;
    unsigned int threads = visitor.options().threads;
    // Each batch is walked to its end before the next is read, so that the messages of the
    // paths left out before a batch come after the output of those before them.
    while (batches.next(&paths, &shown, &messages)) {
      if (!messages.empty()) {
        visitor.printMessages(messages);
        messages.clear();
      }
      if (paths.empty()) {
        continue;
      }
      std::unique_ptr<WalkDirectory> top = visitor.top(paths, shown);
      if (top == nullptr) {
        return false;
      }
      // The queue goes before the visitor, whose directories it lets go of.
      engine::OrderedQueue queue(&visitor, threads,
                                 engine::Window::forThreads(threads, visitor.smallestRun()));
      if (queue.run(std::move(top)) != B_OK) {
        throw std::bad_alloc();
      }
      // A file that ended the walk ends it for the batches after this one too.
      if (visitor.ended()) {
        return !visitor.failed();
      }
    }
    if (!messages.empty()) {
      visitor.printMessages(messages);
    }
    return !visitor.failed();
  } catch (const std::bad_alloc&) {
    visitor.sink().tellError({}, B_NO_MEMORY);
    return false;
  }
}

namespace {

// What each thread keeps open besides the directories of the walk: its starting directory, the
// directory of a path it lists, a directory it opens and reads, and two more while it opens a
// directory again, name by name, when the walk had no room to keep it open.
constexpr unsigned int kFilesPerThread = 6;

}  // namespace

void fitOpenFiles(TreeOptions* options) {
  options->threads = std::max(
      1u, std::min(options->threads, process::threadsForOpenFiles(kFilesPerThread)));
  size_t room = process::openFilesRoom();
  size_t used = (size_t(options->threads) + 1) * kFilesPerThread;
  options->keptDirectories = room == SIZE_MAX ? SIZE_MAX : room > used ? room - used : 0;
}

}  // namespace sorv::walk
