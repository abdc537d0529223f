#pragma once

#include "sorv_attr/walk/FileListing.h"
#include "walk/TreeWalk.h"

namespace sorv::attrtool {

/// What `list`, `dump` or `find` was asked to do.
struct WalkOptions : walk::TreeOptions {
  ListFormat format;
  /// What is done with each file, for a command of its own such as find; null for the lines of
  /// list or the dump of dump, as the format says.
  walk::TreeVisitor* visitor = nullptr;
  /// Shows the count of entries and attributes on standard error as the walk goes.
  bool progress = false;
};

/// The walk of a command: walkTree with the options' visitor, or with list's or dump's as the
/// format says, to standard output and standard error. Gives false when anything failed.
bool walkPaths(walk::PathBatches& batches, const WalkOptions& options);

}  // namespace sorv::attrtool
