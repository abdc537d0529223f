#pragma once

#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/Task.h"
#include "engine/Visitor.h"
#include "platform/Errors.h"

namespace sorv::engine {

/// How much may be listed ahead of the task being printed.
struct Window {
  /// Entries handed out and not yet printed: a run is handed out only while it fits, in twice
  /// as many for the group being printed, so that a directory that took long to read still gets
  /// threads when the window filled with later entries meanwhile.
  size_t entries;
  /// Bytes of the outputs listed and not yet printed: no run is handed out while they are more.
  size_t bytes;

  /// The window of a queue with this many threads, whose visitor asks for runs of at least
  /// smallestRun entries.
  static Window forThreads(unsigned int threads, size_t smallestRun = 1);
};

/// The most entries of one run.
constexpr size_t kLargestRun = 64;

/// Lists groups of entries on threads and prints them in key order. Threads take runs of the
/// group that comes first in key order, so that the entries nearest to the one being printed are
/// listed first, each run into the output of its own task; a listing may hand out the group below
/// one of its entries, printed right after that entry. The printing thread prints the tasks in
/// key order, listing one itself when no thread has taken it, so that it never waits on a thread
/// that sleeps. A queue of one thread starts none: the printing thread lists every run itself.
///
/// Runs take about two per thread of a group's entries, at least the visitor's smallestRun and at
/// most kLargestRun, so that one lock
/// hands out many entries and every thread gets some of a small directory. A thread that finds
/// nothing it may take sleeps; it is woken when there is, one at a time, each woken thread waking
/// the next while more is left.
class OrderedQueue {
 public:
  /// For `threads` threads that list, besides the printing one, when more than one.
  OrderedQueue(Visitor* visitor, unsigned int threads, Window window,
               size_t largestRun = kLargestRun);
  ~OrderedQueue();
  OrderedQueue(const OrderedQueue&) = delete;
  OrderedQueue& operator=(const OrderedQueue&) = delete;

  /// Lists the entries of top and of every group handed out below them and prints them in key
  /// order, on this thread and the queue's threads, until every task is printed or one ends the
  /// run. B_NO_MEMORY when there was no memory to start, before anything was listed.
  status_t run(std::unique_ptr<Group> top);

  // run() in steps, for a caller that drives the queue on one thread, as the tests do.

  /// Hands out the entries of top; B_NO_MEMORY when there is no memory for it.
  status_t start(std::unique_ptr<Group> top);
  /// What a thread does: takes the next run that the window has room for and lists it with the
  /// scratch; false when there is none.
  bool listAhead(Scratch& scratch);
  /// What the printing thread does: prints the first task in key order, listing it first with
  /// the scratch when no thread has taken it, or waiting for the thread that has. False once
  /// every task is printed or this one ended the run.
  bool printNext(Scratch& scratch);
  /// Lets the threads end once each has listed the run it took, and lets go of what was not
  /// printed.
  void stop();

 private:
  friend class Listing;

  void work();
  /// The entries of each run of a group of this many entries.
  size_t runSize(size_t count) const;
  enum Room { kRoomForRun, kQuarterFree };
  /// The group whose next run may be handed out now, or null; with kQuarterFree, only where a
  /// quarter of the window would be free besides. Under the lock.
  Group* takeable(Room room = kRoomForRun) const;
  /// The most tasks printed at one turn.
  static constexpr size_t kPrintedAtOnce = 32;
  /// printNext with the lock held, which it lets go of while it lists or prints: up to `most`
  /// tasks, those after the first where they are listed already.
  bool printFirst(std::unique_lock<std::mutex>& lock, Scratch& scratch, size_t most);
  /// Takes the group's first task out of those to print, for the printing thread. Under the
  /// lock.
  Task* takeOut(Group* group);
  /// Hands out the next run of the first group with entries left to a task of the group's own;
  /// null when there is no memory for it. Under the lock.
  Task* take(Group* group);
  /// Puts the group into the map of groups by their first task, under the key of its run from
  /// begin, or moves it there; false when there is no memory for it. Under the lock.
  bool placeFront(Group* group, size_t begin);
  /// Sets the task up for a run of the group, counts it as handed out and holds the group for
  /// the task and for its listing. Under the lock.
  void assign(Task* task, Group* group, size_t begin, size_t end);
  /// A task from the spare ones, or a new one, whose output has room for this many entries;
  /// null when there is no memory. Under the lock.
  Task* spareTask(size_t entries);
  /// Lists the task with the scratch, the lock let go meanwhile, and lets go of the listing's
  /// hold on the task's group.
  void listTask(std::unique_lock<std::mutex>& lock, Task* task, Scratch& scratch);
  /// The task's output is whole. Under the lock.
  void finish(Task* task);
  /// The task is printed or dropped: its entries leave the window and it serves again. Under the
  /// lock.
  void retire(Task* task);
  /// One hold of the group less; a group that nothing holds any more goes to fDone, and lets go
  /// of the group above it. Under the lock.
  void release(Group* group);
  /// Destroys the groups of fDone, the lock let go meanwhile.
  void destroyDone(std::unique_lock<std::mutex>& lock);
  /// Lets the lock go and wakes one sleeping thread when there is a run it may take.
  void wakeOne(std::unique_lock<std::mutex>& lock);

  // For Listing.
  status_t descend(Listing* listing, size_t index, std::unique_ptr<Group> below);
  void endRun(Listing* listing, size_t index);

  Visitor* fVisitor;
  unsigned int fThreadCount;
  Window fWindow;
  size_t fLargestRun;
  size_t fSmallestRun;

  std::mutex fLock;
  /// Threads wait here for a run they may take.
  std::condition_variable fRoom;
  /// The printing thread waits here for the task it prints next.
  std::condition_variable fListed;
  // Guarded by the lock:
  /// The groups with entries not yet handed out, by the key of their next run.
  GroupMap fWaiting;
  /// The groups with tasks handed out and not yet printed, by the key of their first such task:
  /// the first of them holds the first task in key order, but for the printing thread's own.
  GroupMap fFronts;
  /// The task that the printing thread lists itself, ready from the start so that the printing
  /// thread never lacks the memory to go on.
  Task fOwn;
  std::vector<std::unique_ptr<Task>> fAllTasks;
  /// Tasks that serve again; room for each of them is kept.
  std::vector<Task*> fSpare;
  size_t fInFlight = 0;
  size_t fWaitingBytes = 0;
  /// The group of the task that the printing thread prints.
  Group* fPrinting = nullptr;
  Task* fAwaited = nullptr;
  Group* fDone = nullptr;
  unsigned int fIdle = 0;
  /// Counts the tasks printed, so that a thread that found no memory for a task waits for the
  /// next one to be printed, which frees some, before it tries again.
  size_t fPrintedCount = 0;
  /// A thread found no memory for a task since the last one was printed.
  bool fShortOfMemory = false;
  bool fStopping = false;
  std::vector<std::thread> fThreads;
};

}  // namespace sorv::engine
