#pragma once

// What the ordered queue hands out and prints: groups of entries (the paths of a command line, the
// entries of a directory), tasks that are runs of a group's entries, and what a visitor keeps in
// them of its own.

#include <cstddef>
#include <map>
#include <memory>
#include <vector>

namespace sorv::engine {

class Group;
class OrderedQueue;
class Task;

/// The place of a run of entries in the order of the output: the index of each entry from the
/// top down to the group that holds the run, then the index of the run's first entry. Keys
/// compare as sequences, a key before every longer key that begins with it, so that the runs of
/// the group below an entry come right after that entry and before the one after it.
using Key = std::vector<size_t>;

/// Groups by a key of theirs, as the queue orders them.
using GroupMap = std::map<Key, Group*>;

/// What one thread keeps for its listing from one task to the next, of the visitor's own kind:
/// made on that thread, used only there and destroyed there.
class Scratch {
 public:
  virtual ~Scratch() = default;
};

/// What listing a task leaves for its printing, of the visitor's own kind. Outputs serve one task
/// after another: the queue clears one whose task is printed and prepares it for the next.
class TaskOutput {
 public:
  virtual ~TaskOutput() = default;
  /// Makes room for a run of this many entries, so that listing them takes no more memory than
  /// what each entry gives; false when there is no memory for it.
  virtual bool prepare(size_t entries) = 0;
  /// The bytes it holds, which count against the window while its task waits to be printed.
  virtual size_t bytes() const = 0;
  /// Empties it for another task; it may keep its memory.
  virtual void clear() = 0;
};

/// Entries that the queue hands out in runs and prints in their order: the paths of a command
/// line, or the entries of a directory below an entry of another group. A visitor derives its own
/// kind, with what listing the entries needs.
class Group {
 public:
  explicit Group(size_t count) : fCount(count) {}
  virtual ~Group() = default;
  Group(const Group&) = delete;
  Group& operator=(const Group&) = delete;

  size_t count() const { return fCount; }
  /// The group that holds the entry this group lies below, null for the top; it outlives this
  /// group.
  Group* parent() const { return fParent; }

 private:
  friend class OrderedQueue;

  size_t fCount;
  // The rest is the queue's, guarded by its lock; set when the group is handed to it.
  Group* fParent = nullptr;
  /// The key of the group's first entry, without it: the entries above it, from the top down.
  Key fPlace;
  size_t fRunSize = 1;
  /// The entries handed out so far, in runs.
  size_t fCut = 0;
  /// What keeps the group: the entries not yet handed out, each task not yet printed, each
  /// listing of its entries under way, each group below it that is kept.
  size_t fHolds = 0;
  /// Its tasks handed out and not yet printed, in key order, but for the printing thread's own.
  Task* fFirst = nullptr;
  Task* fLast = nullptr;
  /// Its place in the queue's map of groups by their first task while it has tasks; else the
  /// node of that map, kept with its key's memory for the next time.
  GroupMap::iterator fFrontAt;
  GroupMap::node_type fFront;
  /// The next group that has nothing left to keep it, while the queue collects them.
  Group* fNextDone = nullptr;
};

/// A run of a group's entries, listed by one thread into its output and printed in key order.
class Task {
 public:
  Group& group() const { return *fGroup; }
  size_t begin() const { return fBegin; }
  size_t end() const { return fEnd; }
  size_t size() const { return fEnd - fBegin; }
  TaskOutput& output() const { return *fOutput; }

 private:
  friend class OrderedQueue;

  Group* fGroup = nullptr;
  size_t fBegin = 0;
  size_t fEnd = 0;
  std::unique_ptr<TaskOutput> fOutput;
  // Guarded by the queue's lock:
  /// The next task of its group.
  Task* fNext = nullptr;
  /// The run is listed: its output is whole.
  bool fListed = false;
  /// Nothing after the run is printed.
  bool fEndsRun = false;
  /// The bytes of its output that counted as waiting.
  size_t fCountedBytes = 0;
};

}  // namespace sorv::engine
