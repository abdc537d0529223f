#pragma once

#include <cstddef>
#include <memory>

#include "engine/Task.h"
#include "platform/Errors.h"

namespace sorv::engine {

/// A task while one thread lists its entries, with what the listing may tell the queue: that
/// the entries of a group lie below one of them, or that nothing after one of them is printed.
class Listing {
 public:
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;

  Group& group() const { return *fGroup; }
  /// The first entry whose output goes to output(): after descend, the entry after that one.
  size_t begin() const;
  /// The end of the run, which endRun moves.
  size_t end() const { return fEnd; }
  /// Where the entries from begin() on write what they give.
  TaskOutput& output() const { return fTask->output(); }

  /// Hands out the entries of below right after entry index, which is the entry just listed and
  /// whose output is whole: the entries after it write into an output of their own from now on,
  /// printed after those of below. A group without entries is let go. Gives B_NO_MEMORY, with
  /// nothing handed out and the output as it was, when the queue has no memory for it.
  status_t descend(size_t index, std::unique_ptr<Group> below);
  /// Ends the run of the whole queue after entry index, the entry just listed: the tasks before
  /// this one are printed, this one up to that entry, and nothing after it.
  void endRun(size_t index);

 private:
  friend class OrderedQueue;
  Listing(OrderedQueue* queue, Task* task)
      : fQueue(queue), fTask(task), fGroup(&task->group()), fEnd(task->end()) {}

  OrderedQueue* fQueue;
  /// The task whose output the entries now go to.
  Task* fTask;
  Group* fGroup;
  size_t fEnd;
  /// A descend at the last entry left no entry to list: the task is whole and counted.
  bool fWhole = false;
};

/// What the queue does with each task, on whichever thread takes it: lists its entries into its
/// output, and, on the printing thread and in key order, prints that output. The visitor's own
/// state per thread lives in a scratch that each thread owns and passes to it.
class Visitor {
 public:
  virtual ~Visitor() = default;
  /// A scratch for the calling thread, made on that thread; may throw std::bad_alloc.
  virtual std::unique_ptr<Scratch> makeScratch() = 0;
  /// An empty output; may throw std::bad_alloc.
  virtual std::unique_ptr<TaskOutput> makeOutput() = 0;
  /// Lists the entries of the run from listing.begin() to listing.end() into listing.output();
  /// never throws.
  virtual void list(Listing& listing, Scratch& scratch) = 0;
  /// Writes what the task's listing gave, on the printing thread; never throws.
  virtual void print(const Task& task) = 0;
  /// The fewest entries of a run, where its group has that many: a visitor whose entries take
  /// little time each, as one system call does, asks for longer runs than the queue would cut,
  /// so that taking a run and entering its directory cost less than listing it.
  virtual size_t smallestRun() const { return 1; }
};

}  // namespace sorv::engine
