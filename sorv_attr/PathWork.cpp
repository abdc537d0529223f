#include "sorv_attr/PathWork.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "engine/OrderedQueue.h"
#include "process/Threads.h"
#include "sorv_attr/Commands.h"
#include "sorv_attr/MessageOutput.h"
#include "sorv_attr/Messages.h"

namespace sorv::attrtool {
namespace {

// The paths taken at a time: enough that starting the threads costs little beside writing
// them, few enough that they take little memory whatever the lists hold.
constexpr size_t kBatchPaths = 4096;

// A thread's work on one path may keep a file open beside the lists.
constexpr unsigned int kFilesPerThread = 2;

// The paths of one batch, each with the messages that the lists gave before it.
struct PathBatch {
  std::vector<std::string> paths;
  std::vector<std::string> before;
  size_t count = 0;
};

// The messages of a run of paths, in their order.
class WorkVisitor final : public MessageVisitor {
 public:
  WorkVisitor(const PathWork& work, const PathBatch& batch) : fWork(work), fBatch(batch) {}

  std::unique_ptr<engine::Scratch> makeScratch() override {
    // Each path is written from its whole path: a thread needs nothing of its own.
    return std::make_unique<engine::Scratch>();
  }

  void list(engine::Listing& listing, engine::Scratch&) override {
    auto& output = static_cast<MessageOutput&>(listing.output());
    for (size_t index = listing.begin(); index < listing.end(); ++index) {
      try {
        output.messages += fBatch.before[index];
        output.failed = !fWork(fBatch.paths[index], &output.messages) || output.failed;
      } catch (const std::bad_alloc&) {
        // As on one thread, the run ends at the path that found no memory.
        output.noMemory = true;
        listing.endRun(index);
        break;
      }
    }
  }

 private:
  const PathWork& fWork;
  const PathBatch& fBatch;
};

// Takes up to kBatchPaths paths into the batch, the lists' messages collected with them;
// pending keeps those given after the last path taken.
void takeBatch(PathSource& paths, PathBatch* batch, std::string* pending) {
  batch->count = 0;
  paths.collectMessages(pending);
  while (batch->count < kBatchPaths) {
    if (batch->paths.size() == batch->count) {
      batch->paths.emplace_back();
      batch->before.emplace_back();
    }
    if (!paths.next(&batch->paths[batch->count])) {
      break;
    }
    batch->before[batch->count].swap(*pending);
    pending->clear();
    ++batch->count;
  }
  paths.collectMessages(nullptr);
}

// Writes the batch, on this thread alone for one thread; false when a path failed. Throws
// std::bad_alloc when there was no memory for it.
bool writeBatch(const PathBatch& batch, unsigned int threads, const PathWork& work) {
  if (threads == 1) {
    bool failed = false;
    for (size_t index = 0; index < batch.count; ++index) {
      if (!batch.before[index].empty()) {
        printErrors(batch.before[index]);
      }
      failed = !work(batch.paths[index], nullptr) || failed;
    }
    return !failed;
  }
  WorkVisitor visitor(work, batch);
  {
    engine::OrderedQueue queue(&visitor, threads, engine::Window::forThreads(threads));
    if (queue.run(std::make_unique<engine::Group>(batch.count)) != B_OK) {
      throw std::bad_alloc();
    }
  }
  if (visitor.noMemory()) {
    throw std::bad_alloc();
  }
  return !visitor.failed();
}

}  // namespace

unsigned int defaultWriteThreads() {
  return std::max(
      1u, std::min(process::processorCount(), process::threadsForOpenFiles(kFilesPerThread)));
}

bool readWriteThreads(const char* command, const std::string& value, unsigned int* threads) {
  if (!process::parseThreadCount(value, threads)) {
    usageError(command, "--threads takes a number from 1 to " +
                            std::to_string(process::kMaxThreads) + ", not '" + value + "'");
    return false;
  }
  *threads = std::max(1u, std::min(*threads, process::threadsForOpenFiles(kFilesPerThread)));
  return true;
}

unsigned int threadsForPaths(size_t paths, unsigned int threads) {
  if (paths < kPathsPerThread) {
    return 1;
  }
  return unsigned(std::clamp<size_t>(paths / (kPathsPerThread / 2), 1, threads));
}

bool forEachPath(PathSource& paths, unsigned int threads, const PathWork& work) {
  bool failed = false;
  std::string path;
  if (threads == 1) {
    while (paths.next(&path)) {
      failed = !work(path, nullptr) || failed;
    }
    return !failed;
  }
  process::setThreadStackSize(process::kListingThreadStack);
  PathBatch batch;
  std::string pending;
  do {
    takeBatch(paths, &batch, &pending);
    failed = !writeBatch(batch, threadsForPaths(batch.count, threads), work) || failed;
  } while (batch.count == kBatchPaths);
  if (!pending.empty()) {
    printErrors(pending);
  }
  return !failed;
}

}  // namespace sorv::attrtool
