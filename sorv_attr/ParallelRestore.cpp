#include "sorv_attr/ParallelRestore.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "codec/AttrDump.h"
#include "engine/OrderedQueue.h"
#include "process/Threads.h"
#include "sorv_attr/DumpBatches.h"
#include "sorv_attr/DumpRestore.h"
#include "sorv_attr/MessageOutput.h"
#include "sorv_attr/Messages.h"

namespace sorv::attrtool {
namespace {

// The input is read in blocks of this size.
constexpr size_t kReadSize = 65536;

// A batch gets a thread for this many files' blocks, so that a small dump takes none.
constexpr size_t kBlocksPerThread = 16;

struct RestoreScratch final : engine::Scratch {
  explicit RestoreScratch(const RestoreOptions& options) : restore(options.source, options.scope) {}
  DumpRestore restore;
};

// The messages of a run of blocks, in the order of their lines.
class RestoreVisitor final : public MessageVisitor {
 public:
  RestoreVisitor(const RestoreOptions& options, const DumpBatch& batch)
      : fOptions(options), fBatch(batch) {}

  std::unique_ptr<engine::Scratch> makeScratch() override {
    return std::make_unique<RestoreScratch>(fOptions);
  }

  void list(engine::Listing& listing, engine::Scratch& scratch) override {
    auto& output = static_cast<MessageOutput&>(listing.output());
    DumpRestore& restore = static_cast<RestoreScratch&>(scratch).restore;
    restore.collectMessages(&output.messages);
    for (size_t index = listing.begin(); index < listing.end(); ++index) {
      try {
        restore.startBlock(fBatch.blocks[index].number);
        for (size_t i = fBatch.blocks[index].firstLine; i < fBatch.blockEnd(index); ++i) {
          restore.apply(fBatch.text(fBatch.lines[i]), fBatch.lines[i].cut);
        }
      } catch (const std::bad_alloc&) {
        // As on one thread, the run ends at the line that found no memory.
        output.noMemory = true;
        listing.endRun(index);
        break;
      }
    }
    output.failed = restore.takeFailed() || output.failed;
    restore.collectMessages(nullptr);
  }

 private:
  const RestoreOptions& fOptions;
  const DumpBatch& fBatch;
};

// Applies the blocks of one batch on the queue's threads, the messages in their order; false
// when there was no memory for it.
bool applyBatch(const RestoreOptions& options, const DumpBatch& batch, bool* failed) {
  RestoreVisitor visitor(options, batch);
  auto threads =
      unsigned(std::clamp<size_t>(batch.blocks.size() / kBlocksPerThread, 1, options.threads));
  {
    engine::OrderedQueue queue(&visitor, threads, engine::Window::forThreads(threads));
    if (queue.run(std::make_unique<engine::Group>(batch.blocks.size())) != B_OK) {
      return false;
    }
  }
  *failed = *failed || visitor.failed();
  return !visitor.noMemory();
}

// Applies each batch on a thread of its own that drives the queue, while the reader cuts the
// next one, and the lines of a file too large for a batch on the reader's thread once every
// batch before them is applied.
class QueueSink final : public BatchSink {
 public:
  explicit QueueSink(const RestoreOptions& options)
      : fOptions(options), fAlone(options.source, options.scope) {}

  ~QueueSink() override {
    {
      std::lock_guard<std::mutex> lock(fLock);
      fEnding = true;
    }
    fChanged.notify_all();
    for (std::thread& thread : fApplier) {
      thread.join();
    }
  }

  /// Waits for the batch handed over to be applied; throws std::bad_alloc when one found no
  /// memory.
  void drain() {
    std::unique_lock<std::mutex> lock(fLock);
    fChanged.wait(lock, [this] { return !fHanded; });
    if (fNoMemory) {
      throw std::bad_alloc();
    }
  }

  /// After drain().
  bool failed() const { return fFailed || fAlone.failed(); }

  /// The reader has read the whole dump: it has no more to cut while a batch is applied.
  void readAll() { fReadAll = true; }

  void apply(DumpBatch& batch) override {
    if (batch.blocks.size() < kBlocksPerThread) {
      // Too few files for a thread, as when a dump names one file again and again: the reader
      // applies them, after the batch before them, as it applies a large file.
      drain();
      for (size_t index = 0; index < batch.blocks.size(); ++index) {
        fAlone.startBlock(batch.blocks[index].number);
        for (size_t i = batch.blocks[index].firstLine; i < batch.blockEnd(index); ++i) {
          fAlone.apply(batch.text(batch.lines[i]), batch.lines[i].cut);
        }
      }
      return;
    }
    if (!fReadAll && !fStarted) {
      // Only a dump of more than one batch gets the thread.
      fStarted = true;
      process::startThreads(&fApplier, 1, [this] { applyHanded(); });
    }
    if (fReadAll || fApplier.empty()) {
      // The reader applies the batch itself, after the one before it.
      drain();
      if (!applyBatch(fOptions, batch, &fFailed)) {
        throw std::bad_alloc();
      }
      return;
    }
    drain();
    // The reader goes on with the memory of the batch applied last.
    std::swap(batch, fHeld);
    {
      std::lock_guard<std::mutex> lock(fLock);
      fHanded = true;
    }
    fChanged.notify_all();
  }

  void startStream(size_t number) override {
    drain();
    fAlone.startBlock(number);
  }

  void stream(std::string_view line, bool cut) override { fAlone.apply(line, cut); }

 private:
  void applyHanded() {
    std::unique_lock<std::mutex> lock(fLock);
    for (;;) {
      fChanged.wait(lock, [this] { return fHanded || fEnding; });
      if (!fHanded) {
        return;
      }
      lock.unlock();
      bool failed = false;
      bool applied = applyBatch(fOptions, fHeld, &failed);
      lock.lock();
      fFailed = fFailed || failed;
      fNoMemory = fNoMemory || !applied;
      fHanded = false;
      fChanged.notify_all();
    }
  }

  const RestoreOptions& fOptions;
  DumpRestore fAlone;
  /// The batch that the applier applies while fHanded.
  DumpBatch fHeld;
  std::mutex fLock;
  std::condition_variable fChanged;
  // Guarded by the lock while the applier runs:
  bool fHanded = false;
  bool fEnding = false;
  bool fFailed = false;
  bool fNoMemory = false;
  std::vector<std::thread> fApplier;
  bool fStarted = false;
  bool fReadAll = false;
};

}  // namespace

bool restoreInParallel(FILE* stream, const RestoreOptions& options, bool* readFailed, int* error) {
  QueueSink sink(options);
  // One batch is applied while the next is cut: each takes half the window.
  DumpCutter cutter(options.window / 2, &sink);
  std::unique_ptr<char[]> block(new char[kReadSize]);
  codec::DumpLineReader reader;
  std::string_view line;
  bool cut;
  size_t read;
  while ((read = fread(block.get(), 1, kReadSize, stream)) > 0) {
    std::string_view bytes(block.get(), read);
    while (reader.next(&bytes, &line, &cut)) {
      cutter.take(line, cut);
    }
  }
  *error = errno;
  *readFailed = ferror(stream) != 0;
  if (!*readFailed && reader.finish(&line, &cut)) {
    cutter.take(line, cut);
  }
  sink.readAll();
  cutter.finish();
  sink.drain();
  return !sink.failed();
}

}  // namespace sorv::attrtool
