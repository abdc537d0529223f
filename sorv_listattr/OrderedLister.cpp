#include "sorv_listattr/OrderedLister.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "process/Threads.h"
#include "sorv_listattr/PathListing.h"

namespace sorv::listattr {
namespace {

// The paths ahead of the one being printed go to a ring of slots, path i to slot i % slots.
// Workers claim the next path while it lies within the window; the printing thread waits for
// the slot of the next path to print, prints it and frees it. The printing thread lists the next
// path itself when no worker has claimed it yet, so it never waits on a sleeping worker.
class Lister {
 public:
  Lister(char** paths, size_t count, bool named, const Window& window)
      : fPaths(paths),
        fCount(count),
        fNamed(named),
        fWindow(window.slots > 0 ? window.slots : 1),
        fByteLimit(window.bytes),
        fSlots(fWindow) {}

  int run(unsigned threads, bool* failed) {
    // Fewer threads still do the work; none leaves it all to this one.
    process::startThreads(&fWorkers, threads, [this] { work(); });
    int end = 0;
    for (size_t next = 0; next < fCount && end == 0; ++next) {
      Slot& slot = slotOf(next);
      bool mine = false;
      {
        std::unique_lock<std::mutex> lock(fLock);
        if (fClaimed == next) {
          ++fClaimed;
          mine = true;
        } else {
          fAwaited = next;
          fPrinted.wait(lock, [&] { return slot.done; });
        }
      }
      if (mine) {
        listPath(fPaths[next], &slot.listed);
      }
      end = printPath(fPaths[next], fNamed, slot.listed, failed);
      release(slot, mine);
    }
    stop();
    return end;
  }

  ~Lister() { stop(); }

 private:
  struct Slot {
    ListedPath listed;
    /// Guarded by the lock: the slot holds its path's listing.
    bool done = false;
  };

  Slot& slotOf(size_t index) { return fSlots[index % fWindow]; }

  // Whether a worker may claim the next path: it lies within the window of slots, and the
  // tables waiting take no more than their share of memory, unless it is the next to print.
  bool mayClaim() const {
    return fClaimed < fCount && fClaimed < fNext + fWindow &&
           (fBuffered < fByteLimit || fClaimed == fNext);
  }

  void work() {
    std::unique_lock<std::mutex> lock(fLock);
    for (;;) {
      ++fIdle;
      fRoom.wait(lock, [this] { return fStopping || mayClaim(); });
      --fIdle;
      if (fStopping) {
        return;
      }
      size_t index = fClaimed++;
      Slot& slot = slotOf(index);
      lock.unlock();
      listPath(fPaths[index], &slot.listed);
      lock.lock();
      slot.done = true;
      fBuffered += slot.listed.table.size();
      if (index == fAwaited) {
        fPrinted.notify_one();
      }
    }
  }

  // Frees the slot of the path just printed. Sleeping workers are woken once a batch of slots is
  // free, not for each one, so that waking them costs little per path.
  void release(Slot& slot, bool mine) {
    size_t printedBytes = slot.listed.table.size();
    // A table far larger than most would keep its memory while its slot waits for another; the
    // slot is still this thread's alone.
    if (slot.listed.table.capacity() > (64u << 10)) {
      std::string().swap(slot.listed.table);
    }
    bool wake;
    {
      std::lock_guard<std::mutex> lock(fLock);
      if (!mine) {
        fBuffered -= printedBytes;
      }
      slot.done = false;
      ++fNext;
      ++fFreed;
      wake = fIdle > 0 && mayClaim() && (fFreed >= fWindow / 4 || fClaimed <= fNext + 1);
      if (wake) {
        fFreed = 0;
      }
    }
    if (wake) {
      fRoom.notify_all();
    }
  }

  void stop() {
    {
      std::lock_guard<std::mutex> lock(fLock);
      fStopping = true;
    }
    fRoom.notify_all();
    for (std::thread& worker : fWorkers) {
      worker.join();
    }
    fWorkers.clear();
  }

  char** fPaths;
  size_t fCount;
  bool fNamed;
  size_t fWindow;
  size_t fByteLimit;
  std::vector<Slot> fSlots;
  std::vector<std::thread> fWorkers;

  std::mutex fLock;
  /// Workers wait here for a path they may claim.
  std::condition_variable fRoom;
  /// The printing thread waits here for the slot of the path it prints next.
  std::condition_variable fPrinted;
  // Guarded by the lock:
  size_t fClaimed = 0;
  size_t fNext = 0;
  size_t fAwaited = SIZE_MAX;
  size_t fBuffered = 0;
  size_t fFreed = 0;
  unsigned fIdle = 0;
  bool fStopping = false;
};

}  // namespace

int listInOrder(char** paths, size_t count, bool named, unsigned threads, const Window& window,
                bool* failed) {
  Lister lister(paths, count, named, window);
  return lister.run(threads, failed);
}

}  // namespace sorv::listattr
