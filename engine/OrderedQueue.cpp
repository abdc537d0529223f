#include "engine/OrderedQueue.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#include "process/Threads.h"

namespace sorv::engine {
namespace {

// How much is listed ahead of the task being printed: entries per thread, and bytes of output.
constexpr size_t kWindowPerThread = 128;
constexpr size_t kLeastWindow = 256;
constexpr size_t kWindowBytes = 512 << 10;
// Runs of the visitor's smallest per thread, where those are more entries: a visitor whose
// entries cost a call each lists about as much time ahead as another, so that a thread that
// another process holds off its processor for a few milliseconds, with the task being printed,
// does not stop every other thread at the window meanwhile.
constexpr size_t kSmallestRunsPerThread = 32;

}  // namespace

Window Window::forThreads(unsigned int threads, size_t smallestRun) {
  size_t perThread =
      std::max(kWindowPerThread, kSmallestRunsPerThread * std::min(smallestRun, kLargestRun));
  return Window{std::max(kLeastWindow, perThread * threads), kWindowBytes};
}

size_t Listing::begin() const {
  return fWhole ? fEnd : fTask->begin();
}

status_t Listing::descend(size_t index, std::unique_ptr<Group> below) {
  return fQueue->descend(this, index, std::move(below));
}

void Listing::endRun(size_t index) {
  fQueue->endRun(this, index);
}

OrderedQueue::OrderedQueue(Visitor* visitor, unsigned int threads, Window window, size_t largestRun)
    : fVisitor(visitor),
      fThreadCount(threads > 0 ? threads : 1),
      fWindow(window),
      fLargestRun(largestRun > 0 ? largestRun : 1),
      fSmallestRun(std::clamp<size_t>(visitor->smallestRun(), 1, fLargestRun)) {}

size_t OrderedQueue::runSize(size_t count) const {
  return std::clamp<size_t>(count / (2 * size_t(fThreadCount)), fSmallestRun, fLargestRun);
}

OrderedQueue::~OrderedQueue() {
  stop();
}

status_t OrderedQueue::run(std::unique_ptr<Group> top) {
  if (status_t status = start(std::move(top)); status != B_OK) {
    return status;
  }
  if (fThreadCount > 1) {
    // Fewer threads than asked for still do the work; none at all leaves it to this one.
    process::startThreads(&fThreads, fThreadCount, [this] { work(); });
  }
  std::unique_ptr<Scratch> scratch;
  try {
    scratch = fVisitor->makeScratch();
  } catch (const std::bad_alloc&) {
  }
  if (scratch == nullptr) {
    stop();
    return B_NO_MEMORY;
  }
  // The lock is held from one turn to the next but while a task is listed or printed, so that
  // letting go of the tasks printed and taking out the next cost the printing thread one lock.
  std::unique_lock<std::mutex> lock(fLock);
  while (printFirst(lock, *scratch, kPrintedAtOnce)) {
  }
  lock.unlock();
  stop();
  return B_OK;
}

status_t OrderedQueue::start(std::unique_ptr<Group> top) {
  if (top == nullptr || top->count() == 0) {
    return B_OK;
  }
  std::lock_guard<std::mutex> lock(fLock);
  try {
    // The printing thread's own task has room for the largest run from the start.
    if (fOwn.fOutput == nullptr) {
      fOwn.fOutput = fVisitor->makeOutput();
    }
    if (fOwn.fOutput == nullptr || !fOwn.fOutput->prepare(fLargestRun)) {
      return B_NO_MEMORY;
    }
    fWaiting.emplace(Key{0}, top.get());
  } catch (const std::bad_alloc&) {
    return B_NO_MEMORY;
  }
  Group* group = top.release();
  group->fRunSize = runSize(group->fCount);
  group->fHolds = 1;
  return B_OK;
}

void OrderedQueue::stop() {
  {
    std::lock_guard<std::mutex> lock(fLock);
    fStopping = true;
  }
  fRoom.notify_all();
  for (std::thread& thread : fThreads) {
    thread.join();
  }
  fThreads.clear();
  // Every task is listed now; what was not printed goes.
  std::unique_lock<std::mutex> lock(fLock);
  while (!fFronts.empty()) {
    Group* group = fFronts.begin()->second;
    group->fFront = fFronts.extract(fFronts.begin());
    Task* task = group->fFirst;
    group->fFirst = group->fLast = nullptr;
    while (task != nullptr) {
      Task* next = task->fNext;
      retire(task);
      task = next;
    }
  }
  for (auto& [key, group] : fWaiting) {
    release(group);
  }
  fWaiting.clear();
  destroyDone(lock);
}

void OrderedQueue::work() {
  std::unique_ptr<Scratch> scratch;
  try {
    scratch = fVisitor->makeScratch();
  } catch (const std::bad_alloc&) {
  }
  if (scratch == nullptr) {
    // The other threads and the printing one do the work.
    return;
  }
  std::unique_lock<std::mutex> lock(fLock);
  size_t failedAt = SIZE_MAX;
  for (;;) {
    Group* group = nullptr;
    while (!fStopping && (failedAt == fPrintedCount || (group = takeable()) == nullptr)) {
      ++fIdle;
      fRoom.wait(lock);
      --fIdle;
    }
    if (fStopping) {
      return;
    }
    Task* task = take(group);
    if (task == nullptr) {
      // Tried again once a task is printed and its memory is free; the printing thread lists
      // this run itself if it gets there first.
      failedAt = fPrintedCount;
      fShortOfMemory = true;
      continue;
    }
    failedAt = SIZE_MAX;
    // The sleeping threads wake one another while there is more to take, so that no thread pays
    // for waking them all.
    wakeOne(lock);
    listTask(lock, task, *scratch);
  }
}

bool OrderedQueue::listAhead(Scratch& scratch) {
  std::unique_lock<std::mutex> lock(fLock);
  Group* group = takeable();
  Task* task = group != nullptr ? take(group) : nullptr;
  if (task == nullptr) {
    return false;
  }
  lock.unlock();
  listTask(lock, task, scratch);
  return true;
}

bool OrderedQueue::printNext(Scratch& scratch) {
  std::unique_lock<std::mutex> lock(fLock);
  return printFirst(lock, scratch, 1);
}

bool OrderedQueue::printFirst(std::unique_lock<std::mutex>& lock, Scratch& scratch, size_t most) {
  auto firstFront = fFronts.begin();
  auto firstGroup = fWaiting.begin();
  // The tasks printed at this turn, in key order.
  Task* tasks[kPrintedAtOnce];
  size_t count = 0;
  if (firstGroup != fWaiting.end() &&
      (firstFront == fFronts.end() || firstGroup->first < firstFront->first)) {
    // No thread has taken it: waiting would leave this thread idle and the output still.
    Group* group = firstGroup->second;
    fPrinting = group;
    tasks[count++] = &fOwn;
    assign(&fOwn, group, group->fCut,
           group->fCut + std::min(group->fRunSize, group->fCount - group->fCut));
    lock.unlock();
    listTask(lock, &fOwn, scratch);
  } else if (firstFront != fFronts.end()) {
    Task* task = firstFront->second->fFirst;
    if (!task->fListed) {
      fPrinting = &task->group();
      fAwaited = task;
      fListed.wait(lock, [task] { return task->fListed; });
      fAwaited = nullptr;
    }
    tasks[count++] = takeOut(firstFront->second);
    // The tasks listed right after it go with it, so that the printing thread, which all output
    // waits on, takes the lock once for them all.
    most = std::min(most, kPrintedAtOnce);
    while (count < most && !tasks[count - 1]->fEndsRun && !fFronts.empty()) {
      firstFront = fFronts.begin();
      firstGroup = fWaiting.begin();
      if ((firstGroup != fWaiting.end() && firstGroup->first < firstFront->first) ||
          !firstFront->second->fFirst->fListed) {
        break;
      }
      tasks[count++] = takeOut(firstFront->second);
    }
  } else {
    return false;
  }
  lock.unlock();
  for (size_t i = 0; i < count; ++i) {
    fVisitor->print(*tasks[i]);
  }
  lock.lock();
  bool goOn = !tasks[count - 1]->fEndsRun;
  for (size_t i = 0; i < count; ++i) {
    retire(tasks[i]);
  }
  fPrintedCount += count;
  destroyDone(lock);
  // A thread that sleeps for want of room is woken once a quarter of the window is free, not for
  // each task printed: a wake costs the printing thread, which all output waits on, a system
  // call, and the woken threads wake one another. One that found no memory tries again now.
  bool wake =
      fIdle > 0 && ((fShortOfMemory && takeable() != nullptr) || takeable(kQuarterFree) != nullptr);
  fShortOfMemory = false;
  if (wake) {
    lock.unlock();
    fRoom.notify_one();
    lock.lock();
  }
  return goOn;
}

Task* OrderedQueue::takeOut(Group* group) {
  Task* task = group->fFirst;
  fPrinting = group;
  // Only this thread takes tasks out, and nothing comes before the first one meanwhile: the
  // runs handed out come after it, and so do the groups below its entries.
  group->fFirst = task->fNext;
  if (group->fFirst != nullptr) {
    // The key keeps its length: the group's next task takes its place at no cost.
    auto node = fFronts.extract(group->fFrontAt);
    node.key().back() = group->fFirst->fBegin;
    group->fFrontAt = fFronts.insert(std::move(node)).position;
  } else {
    group->fLast = nullptr;
    group->fFront = fFronts.extract(group->fFrontAt);
  }
  return task;
}

Group* OrderedQueue::takeable(Room room) const {
  if (fWaiting.empty()) {
    return nullptr;
  }
  // Only the first: what comes later waits until the window has room for the first.
  Group* first = fWaiting.begin()->second;
  size_t size = std::min(first->fRunSize, first->fCount - first->fCut);
  size_t entries = fWindow.entries;
  if (first == fPrinting) {
    entries = entries > SIZE_MAX / 2 ? SIZE_MAX : 2 * entries;
  }
  size_t bytes = fWindow.bytes;
  if (room == kQuarterFree) {
    size += fWindow.entries / 4;
    bytes -= fWindow.bytes / 4;
  }
  if (fInFlight + size > entries || fWaitingBytes > bytes) {
    return nullptr;
  }
  return first;
}

Task* OrderedQueue::take(Group* group) {
  size_t begin = group->fCut;
  size_t end = begin + std::min(group->fRunSize, group->fCount - begin);
  Task* task = spareTask(end - begin);
  if (task == nullptr) {
    return nullptr;
  }
  // After the group's other tasks, all of them before this run; the first one places the group.
  if (group->fLast == nullptr && !placeFront(group, begin)) {
    fSpare.push_back(task);
    return nullptr;
  }
  task->fNext = nullptr;
  if (group->fLast != nullptr) {
    group->fLast->fNext = task;
  } else {
    group->fFirst = task;
  }
  group->fLast = task;
  assign(task, group, begin, end);
  return task;
}

bool OrderedQueue::placeFront(Group* group, size_t begin) {
  if (group->fFirst != nullptr) {
    auto node = fFronts.extract(group->fFrontAt);
    node.key().back() = begin;
    group->fFrontAt = fFronts.insert(std::move(node)).position;
    return true;
  }
  if (!group->fFront.empty()) {
    group->fFront.key().back() = begin;
    group->fFrontAt = fFronts.insert(std::move(group->fFront)).position;
    return true;
  }
  try {
    Key key = group->fPlace;
    key.push_back(begin);
    group->fFrontAt = fFronts.emplace(std::move(key), group).first;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void OrderedQueue::assign(Task* task, Group* group, size_t begin, size_t end) {
  task->fGroup = group;
  task->fBegin = begin;
  task->fEnd = end;
  task->fListed = false;
  task->fEndsRun = false;
  task->fCountedBytes = 0;
  // One hold for the task and one for its listing: the visitor may use the group to the end of
  // its listing, past a descend at the run's last entry, after which the task may be printed.
  group->fHolds += 2;
  fInFlight += end - begin;
  // The group is the first with entries left, as only the first is handed out.
  group->fCut = end;
  auto first = fWaiting.begin();
  if (end == group->fCount) {
    fWaiting.erase(first);
    // The task holds it still.
    --group->fHolds;
  } else {
    auto node = fWaiting.extract(first);
    node.key().back() = end;
    // Mostly still the first.
    fWaiting.insert(fWaiting.begin(), std::move(node));
  }
}

Task* OrderedQueue::spareTask(size_t entries) {
  Task* task;
  if (fSpare.empty()) {
    try {
      fSpare.reserve(fAllTasks.size() + 1);
      auto made = std::make_unique<Task>();
      made->fOutput = fVisitor->makeOutput();
      if (made->fOutput == nullptr) {
        return nullptr;
      }
      fAllTasks.push_back(std::move(made));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    task = fAllTasks.back().get();
  } else {
    task = fSpare.back();
    fSpare.pop_back();
  }
  if (!task->fOutput->prepare(entries)) {
    // Never fails: the room for every task is kept.
    fSpare.push_back(task);
    return nullptr;
  }
  return task;
}

void OrderedQueue::listTask(std::unique_lock<std::mutex>& lock, Task* task, Scratch& scratch) {
  Listing listing(this, task);
  fVisitor->list(listing, scratch);
  lock.lock();
  if (!listing.fWhole) {
    finish(listing.fTask);
  }
  release(listing.fGroup);
  destroyDone(lock);
}

void OrderedQueue::finish(Task* task) {
  task->fListed = true;
  task->fCountedBytes = task->fOutput->bytes();
  fWaitingBytes += task->fCountedBytes;
  if (task == fAwaited) {
    fListed.notify_one();
  }
}

void OrderedQueue::retire(Task* task) {
  fInFlight -= task->size();
  fWaitingBytes -= task->fCountedBytes;
  task->fCountedBytes = 0;
  Group* group = task->fGroup;
  task->fGroup = nullptr;
  task->fOutput->clear();
  if (task != &fOwn) {
    fSpare.push_back(task);
  }
  release(group);
}

void OrderedQueue::release(Group* group) {
  while (group != nullptr && --group->fHolds == 0) {
    if (group == fPrinting) {
      fPrinting = nullptr;
    }
    Group* parent = group->fParent;
    group->fNextDone = fDone;
    fDone = group;
    group = parent;
  }
}

void OrderedQueue::destroyDone(std::unique_lock<std::mutex>& lock) {
  if (fDone == nullptr) {
    return;
  }
  // Below before above, the order in which they were let go.
  Group* done = nullptr;
  while (fDone != nullptr) {
    Group* next = fDone->fNextDone;
    fDone->fNextDone = done;
    done = fDone;
    fDone = next;
  }
  lock.unlock();
  while (done != nullptr) {
    Group* next = done->fNextDone;
    delete done;
    done = next;
  }
  lock.lock();
}

void OrderedQueue::wakeOne(std::unique_lock<std::mutex>& lock) {
  bool wake = fIdle > 0 && takeable() != nullptr;
  lock.unlock();
  if (wake) {
    fRoom.notify_one();
  }
}

status_t OrderedQueue::descend(Listing* listing, size_t index, std::unique_ptr<Group> below) {
  if (below == nullptr || below->count() == 0) {
    return B_OK;
  }
  std::unique_lock<std::mutex> lock(fLock);
  Task* task = listing->fTask;
  Group* group = listing->fGroup;
  size_t end = task->fEnd;
  // The entries after this one go to a task of their own, which sorts after the group below.
  Task* next = nullptr;
  if (index + 1 < end) {
    next = spareTask(end - index - 1);
    if (next == nullptr) {
      return B_NO_MEMORY;
    }
  }
  try {
    Key place = group->fPlace;
    place.push_back(index);
    Key first = place;
    first.push_back(0);
    auto waiting = fWaiting.emplace(std::move(first), below.get()).first;
    // The printing thread's own task is none of its group's: the rest of its run comes before
    // every task of the group, whose first it becomes.
    if (next != nullptr && task == &fOwn && !placeFront(group, index + 1)) {
      fWaiting.erase(waiting);
      throw std::bad_alloc();
    }
    below->fPlace = std::move(place);
  } catch (const std::bad_alloc&) {
    if (next != nullptr) {
      fSpare.push_back(next);
    }
    return B_NO_MEMORY;
  }
  Group* child = below.release();
  child->fParent = group;
  child->fRunSize = runSize(child->fCount);
  child->fHolds = 1;
  ++group->fHolds;
  task->fEnd = index + 1;
  finish(task);
  if (next != nullptr) {
    // Right after the task whose run it ends, or first of the group after the printing thread's.
    if (task == &fOwn) {
      next->fNext = group->fFirst;
      group->fFirst = next;
    } else {
      next->fNext = task->fNext;
      task->fNext = next;
    }
    if (group->fLast == nullptr || group->fLast == task) {
      group->fLast = next;
    }
    next->fGroup = group;
    next->fBegin = index + 1;
    next->fEnd = end;
    next->fListed = false;
    next->fEndsRun = false;
    next->fCountedBytes = 0;
    ++group->fHolds;
    listing->fTask = next;
  } else {
    listing->fWhole = true;
  }
  wakeOne(lock);
  return B_OK;
}

void OrderedQueue::endRun(Listing* listing, size_t index) {
  std::lock_guard<std::mutex> lock(fLock);
  Task* task = listing->fTask;
  fInFlight -= task->fEnd - (index + 1);
  task->fEnd = index + 1;
  task->fEndsRun = true;
  listing->fEnd = index + 1;
}

}  // namespace sorv::engine
