#include "walk/TreeWalk.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/OrderedQueue.h"
#include "platform/Errors.h"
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

}  // namespace sorv::walk
