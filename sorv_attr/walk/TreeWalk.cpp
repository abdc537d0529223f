/*
 * Picks a visitor that dumps or lists, lets it turn the starting paths into a top directory, and
 * runs the ordered queue over that; the result comes from the visitor's failure state.
 */
#include "sorv_attr/walk/TreeWalk.h"

#include <cstdio>
#include <memory>
#include <new>

#include "engine/OrderedQueue.h"
#include "platform/Errors.h"
#include "sorv_attr/walk/FileDump.h"
#include "sorv_attr/walk/FileListing.h"

namespace sorv::attrtool {

bool walkPaths(const std::vector<std::string>& paths, const WalkOptions& options) {
  if (paths.empty()) {
    return true;
  }
  try {
    std::unique_ptr<TreeVisitor> visitor;
    if (options.format.dump != nullptr) {
      visitor = std::make_unique<DumpVisitor>(options, *options.format.dump, options.format.end);
    } else {
      visitor = std::make_unique<ListVisitor>(options, options.format);
    }
    std::unique_ptr<WalkDirectory> top = visitor->top(paths);
    if (top == nullptr) {
      return false;
    }
    // The queue goes before the visitor, whose directories it lets go of.
    engine::OrderedQueue queue(visitor.get(), options.threads,
                               engine::Window::forThreads(options.threads));
    // Any status but B_OK becomes the exception, so it ends in the same message and false as a
    // failed allocation above.
    if (queue.run(std::move(top)) != B_OK) {
      throw std::bad_alloc();
    }
    return !visitor->failed();
  } catch (const std::bad_alloc&) {
    // Flushes buffered output first, so that the message follows it where both streams share a
    // terminal.
    fflush(stdout);
    fprintf(stderr, "sorv_attr: %s\n", platform::strerror(B_NO_MEMORY));
    return false;
  }
}

}  // namespace sorv::attrtool
