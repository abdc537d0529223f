#include "sorv_attr/walk/TaskPool.h"

#include <system_error>

namespace sorv::attrtool {

TaskPool::TaskPool(unsigned int threads) {
  if (threads <= 1) {
    return;
  }
  try {
    fThreads.reserve(threads - 1);
    for (unsigned int i = 0; i + 1 < threads; ++i) {
      fThreads.emplace_back([this] { work(); });
    }
  } catch (const std::system_error&) {
    // Fewer threads than asked for still do the work; none at all leaves it to the caller.
  } catch (const std::bad_alloc&) {
  }
}

TaskPool::~TaskPool() {
  {
    std::lock_guard<std::mutex> lock(fLock);
    fStopping = true;
  }
  fWork.notify_all();
  for (std::thread& thread : fThreads) {
    thread.join();
  }
}

void TaskPool::submit(PoolTask* task) {
  if (fThreads.empty()) {
    return;
  }
  {
    std::lock_guard<std::mutex> lock(fLock);
    fQueue.push_back(task);
  }
  fWork.notify_one();
}

void TaskPool::wait(PoolTask* task) {
  if (fThreads.empty()) {
    task->run();
    return;
  }
  std::unique_lock<std::mutex> lock(fLock);
  // The caller is one of the pool's threads: it runs queued tasks while it waits, and sleeps
  // only when none is left, so that it is not woken once for every task.
  while (!task->fDone) {
    if (!fQueue.empty()) {
      PoolTask* next = fQueue.front();
      fQueue.pop_front();
      lock.unlock();
      next->run();
      lock.lock();
      next->fDone = true;
      continue;
    }
    fAwaited = task;
    fDone.wait(lock);
    fAwaited = nullptr;
  }
}

void TaskPool::work() {
  std::unique_lock<std::mutex> lock(fLock);
  for (;;) {
    fWork.wait(lock, [this] { return fStopping || !fQueue.empty(); });
    if (fQueue.empty()) {
      return;
    }
    PoolTask* task = fQueue.front();
    fQueue.pop_front();
    lock.unlock();
    task->run();
    lock.lock();
    task->fDone = true;
    if (task == fAwaited) {
      fDone.notify_one();
    }
  }
}

}  // namespace sorv::attrtool
