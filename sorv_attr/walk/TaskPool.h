#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace sorv::attrtool {

/// A piece of work that a pool runs once.
class PoolTask {
 public:
  virtual ~PoolTask() = default;
  virtual void run() = 0;

 private:
  friend class TaskPool;
  /// Guarded by the pool's lock.
  bool fDone = false;
};

/// Threads that run tasks in the order they were handed in, for one caller that waits for
/// them one by one and is itself one of the threads: a pool of N starts N - 1, and the caller
/// runs queued tasks while it waits. A pool of one starts none: each task runs on the caller's
/// thread when it is waited for, so that a pool of one is a plain sequential run.
class TaskPool {
 public:
  /// Starts the threads but the caller's; as many as the system gives when it gives fewer.
  explicit TaskPool(unsigned int threads);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  /// Queues the task, which must outlive its wait. May throw std::bad_alloc.
  void submit(PoolTask* task);
  /// Returns once the task has run; each task is waited for exactly once.
  void wait(PoolTask* task);

 private:
  void work();

  std::mutex fLock;
  std::condition_variable fWork;
  std::condition_variable fDone;
  std::deque<PoolTask*> fQueue;
  /// The task the caller waits for, so that only its end wakes the caller.
  PoolTask* fAwaited = nullptr;
  bool fStopping = false;
  std::vector<std::thread> fThreads;
};

}  // namespace sorv::attrtool
