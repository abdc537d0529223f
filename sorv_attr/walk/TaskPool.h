#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sorv_attr/walk/WalkTree.h"

namespace sorv::attrtool {

/// What lists the entries of a batch, on whichever thread takes it.
class BatchRunner {
 public:
  virtual ~BatchRunner() = default;
  /// Lists the batch into its buffers; never throws.
  virtual void run(Batch* batch) = 0;
};

/// How much may be listed ahead of the entry being printed.
struct Window {
  /// Entries handed out and not yet printed.
  size_t entries;
  /// Output of batches listed and not yet printed.
  size_t bytes;
};

/// Threads that take batches of the directories offered to them, the one that comes first in
/// depth-first order first, so that the directories nearest the printing thread's place are
/// listed before later entries of the directories above them; and the printing thread, which
/// takes the batches in order, listing one itself when no thread has taken it yet. A thread
/// takes a batch only while the window has room for it (two windows of entries for the
/// directory being printed), and sleeps while there is none or nothing to take; it is woken when
/// a batch is offered or printed and there is some, and wakes the next sleeping one while more
/// is left. A pool of one thread starts none: the printing thread lists every batch, one after
/// another.
class TaskPool {
 public:
  /// Starts the threads; as many as the system gives when it gives fewer.
  TaskPool(unsigned int threads, Window window, BatchRunner* runner);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  /// Hands out the directory's entries from now on. A directory that found no room in the queue
  /// is left to the printing thread.
  void offer(WalkDirectory* directory);
  /// For the printing thread: the directory's next batch, listed. May throw std::bad_alloc.
  Batch* next(WalkDirectory* directory);
  /// For the printing thread: the batch is printed, and serves again.
  void printed(Batch* batch);
  /// Lets the threads end once each has listed the batch it took.
  void stop();

 private:
  void work();
  /// The directory whose next batch may be taken now, or null; under the lock.
  WalkDirectory* takeable() const;
  /// Cuts the directory's next batch, under the lock. May throw std::bad_alloc.
  Batch* cut(WalkDirectory* directory);
  /// Lets the lock go and wakes one sleeping thread when there is a batch it may take.
  void wakeOne(std::unique_lock<std::mutex>& lock);

  // The heap of directories with entries to hand out, the first in depth-first order on top.
  void heapPush(WalkDirectory* directory);
  void heapRemove(WalkDirectory* directory);
  void siftUp(size_t index);
  void siftDown(size_t index);
  void heapPlace(size_t index, WalkDirectory* directory);

  BatchRunner* fRunner;
  Window fWindow;
  std::mutex fLock;
  /// Threads wait here for a batch they may take.
  std::condition_variable fRoom;
  /// The printing thread waits here for the batch it prints next.
  std::condition_variable fListed;
  // Guarded by the lock:
  std::vector<WalkDirectory*> fHeap;
  std::vector<std::unique_ptr<Batch>> fBatches;
  std::vector<Batch*> fSpare;
  size_t fInFlight = 0;
  size_t fBuffered = 0;
  Batch* fAwaited = nullptr;
  /// The directory whose batch the printing thread asked for last.
  WalkDirectory* fPrinting = nullptr;
  unsigned int fIdle = 0;
  /// Counts the batches printed, so that a thread that found no memory for a batch waits for
  /// the next one to be printed before it tries again.
  size_t fPrintedCount = 0;
  bool fStopping = false;
  std::vector<std::thread> fThreads;
};

}  // namespace sorv::attrtool
