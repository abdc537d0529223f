/*
 * Picks the visitor that handles each file and runs the walk with it: the caller's own if given,
 * else a dump when the format has one, else a listing.
 */
#include "sorv_attr/walk/CommandWalk.h"

#include <cstdio>
#include <memory>
#include <new>

#include "platform/Errors.h"
#include "sorv_attr/walk/FileDump.h"

namespace sorv::attrtool {

bool walkPaths(walk::PathBatches& batches, const WalkOptions& options) {
  // Owns only a visitor made here, and keeps it alive until walkTree returns.
  std::unique_ptr<walk::TreeVisitor> made;
  walk::TreeVisitor* visitor = options.visitor;
  try {
    if (visitor == nullptr && options.format.dump != nullptr) {
      made = std::make_unique<DumpVisitor>(options, *options.format.dump, options.format.end);
    } else if (visitor == nullptr) {
      made = std::make_unique<ListVisitor>(options, options.format);
    }
  } catch (const std::bad_alloc&) {
    fflush(stdout);
    fprintf(stderr, "sorv_attr: %s\n", platform::strerror(B_NO_MEMORY));
    return false;
  }
  if (visitor == nullptr) {
    visitor = made.get();
  }
  return walk::walkTree(batches, *visitor);
}

}  // namespace sorv::attrtool
