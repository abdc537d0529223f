#include "sorv_attr/walk/TaskPool.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "process/Threads.h"

namespace sorv::attrtool {
TaskPool::TaskPool(unsigned int threads, Window window, BatchRunner* runner)
    : fRunner(runner), fWindow(window) {
  if (threads <= 1) {
    return;
  }
  // Fewer threads than asked for still do the work; none at all leaves it to the printing one.
  process::startThreads(&fThreads, threads, [this] { work(); });
}

TaskPool::~TaskPool() {
  stop();
}

void TaskPool::stop() {
  {
    std::lock_guard<std::mutex> lock(fLock);
    fStopping = true;
  }
  fRoom.notify_all();
  for (std::thread& thread : fThreads) {
    thread.join();
  }
  fThreads.clear();
}

void TaskPool::offer(WalkDirectory* directory) {
  if (fThreads.empty()) {
    return;
  }
  std::unique_lock<std::mutex> lock(fLock);
  if (directory->cut < directory->count && directory->heapIndex < 0) {
    try {
      heapPush(directory);
    } catch (const std::bad_alloc&) {
      // The printing thread lists it when it gets there.
    }
  }
  wakeOne(lock);
}

Batch* TaskPool::next(WalkDirectory* directory) {
  std::unique_lock<std::mutex> lock(fLock);
  fPrinting = directory;
  if (directory->batches.empty()) {
    // No thread has taken it: waiting would leave this thread idle and the output still.
    Batch* batch = cut(directory);
    batch->ownRun = true;
    lock.unlock();
    fRunner->run(batch);
    lock.lock();
    batch->done = true;
    return batch;
  }
  Batch* batch = directory->batches.front();
  if (!batch->done) {
    fAwaited = batch;
    fListed.wait(lock, [batch] { return batch->done; });
    fAwaited = nullptr;
  }
  return batch;
}

void TaskPool::printed(Batch* batch) {
  std::unique_lock<std::mutex> lock(fLock);
  fInFlight -= batch->size();
  if (!batch->ownRun) {
    fBuffered -= batch->out.size();
  }
  batch->directory->batches.pop_front();
  batch->reset();
  // Never fails: the room for every batch is kept.
  fSpare.push_back(batch);
  ++fPrintedCount;
  wakeOne(lock);
}

void TaskPool::work() {
  std::unique_lock<std::mutex> lock(fLock);
  size_t failedAt = SIZE_MAX;
  for (;;) {
    WalkDirectory* directory = nullptr;
    while (!fStopping && (failedAt == fPrintedCount || (directory = takeable()) == nullptr)) {
      ++fIdle;
      fRoom.wait(lock);
      --fIdle;
    }
    if (fStopping) {
      return;
    }
    Batch* batch;
    try {
      batch = cut(directory);
    } catch (const std::bad_alloc&) {
      // Tried again once a batch is printed and its memory is free; the printing thread lists
      // this one itself if it gets there first.
      failedAt = fPrintedCount;
      continue;
    }
    failedAt = SIZE_MAX;
    // The sleeping threads wake one another while there is more to take, so that no thread
    // pays for waking them all.
    wakeOne(lock);
    fRunner->run(batch);
    lock.lock();
    batch->done = true;
    fBuffered += batch->out.size();
    if (batch == fAwaited) {
      fListed.notify_one();
    }
  }
}

void TaskPool::wakeOne(std::unique_lock<std::mutex>& lock) {
  bool wake = fIdle > 0 && takeable() != nullptr;
  lock.unlock();
  if (wake) {
    fRoom.notify_one();
  }
}

WalkDirectory* TaskPool::takeable() const {
  if (fHeap.empty()) {
    return nullptr;
  }
  // Only the first: what comes later waits until the window has room for the first. The
  // directory being printed may take a second window of entries: when a directory that comes
  // early took long to read, the threads filled the window with later ones meanwhile, which are
  // printed only after it. The output waiting to be printed is bounded all the same.
  WalkDirectory* first = fHeap.front();
  size_t size = std::min(first->batchSize, first->count - first->cut);
  size_t windows = first == fPrinting ? 2 : 1;
  if (fInFlight + size > windows * fWindow.entries || fBuffered > fWindow.bytes) {
    return nullptr;
  }
  return first;
}

Batch* TaskPool::cut(WalkDirectory* directory) {
  if (fSpare.empty()) {
    fSpare.reserve(fBatches.size() + 1);
    fBatches.push_back(std::make_unique<Batch>());
    fSpare.push_back(fBatches.back().get());
  }
  Batch* batch = fSpare.back();
  size_t end = std::min(directory->count, directory->cut + directory->batchSize);
  // Room for a mark of each entry, so that listing the batch needs none.
  batch->marks.reserve(end - directory->cut);
  directory->batches.push_back(batch);
  fSpare.pop_back();
  batch->directory = directory;
  batch->begin = directory->cut;
  batch->end = end;
  directory->cut = batch->end;
  fInFlight += batch->size();
  if (directory->heapIndex >= 0) {
    if (directory->cut == directory->count) {
      heapRemove(directory);
    } else {
      siftDown(size_t(directory->heapIndex));
    }
  }
  return batch;
}

void TaskPool::heapPush(WalkDirectory* directory) {
  fHeap.push_back(directory);
  directory->heapIndex = ptrdiff_t(fHeap.size() - 1);
  siftUp(fHeap.size() - 1);
}

void TaskPool::heapRemove(WalkDirectory* directory) {
  size_t index = size_t(directory->heapIndex);
  directory->heapIndex = -1;
  WalkDirectory* last = fHeap.back();
  fHeap.pop_back();
  if (index < fHeap.size()) {
    heapPlace(index, last);
    siftDown(index);
    siftUp(size_t(last->heapIndex));
  }
}

void TaskPool::siftUp(size_t index) {
  WalkDirectory* moving = fHeap[index];
  while (index > 0) {
    size_t parent = (index - 1) / 2;
    if (!comesBefore(*moving, *fHeap[parent])) {
      break;
    }
    heapPlace(index, fHeap[parent]);
    index = parent;
  }
  heapPlace(index, moving);
}

void TaskPool::siftDown(size_t index) {
  WalkDirectory* moving = fHeap[index];
  for (;;) {
    size_t child = 2 * index + 1;
    if (child >= fHeap.size()) {
      break;
    }
    if (child + 1 < fHeap.size() && comesBefore(*fHeap[child + 1], *fHeap[child])) {
      ++child;
    }
    if (!comesBefore(*fHeap[child], *moving)) {
      break;
    }
    heapPlace(index, fHeap[child]);
    index = child;
  }
  heapPlace(index, moving);
}

void TaskPool::heapPlace(size_t index, WalkDirectory* directory) {
  fHeap[index] = directory;
  directory->heapIndex = ptrdiff_t(index);
}

}  // namespace sorv::attrtool
