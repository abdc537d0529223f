// The scan as a visitor of the ordered queue, and one writer thread. Each directory of the trees
// is a group whose entries are its names merged with those that the index holds of it; a thread
// that takes a run of them looks at each with statx, reads what changed into its task's output
// and, for a directory below, reads that directory (or, where the index holds it as it is, takes
// the names it holds) into the group of its entries. The printing thread takes the tasks in order,
// hands out the ids of the new entries, so that a directory has its id before its entries are
// written, and passes what the tasks found to the writer thread, the one that writes the index.

#include "sorv_attr/walk/IndexScan.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <utility>

#include "engine/OrderedQueue.h"
#include "index/FileRead.h"
#include "index/Reader.h"
#include "platform/Directory.h"
#include "platform/Errors.h"
#include "platform/Storage.h"
#include "process/Threads.h"
#include "sorv_attr/Messages.h"
#include "sorv_attr/walk/Progress.h"

namespace sorv::attrtool {
namespace {

using index::EntryFacts;
using index::ReadEntry;
using index::StoredEntry;

// Entries handed to the writer and not yet written, at most, so that a writer that falls behind
// the readers keeps the memory of the scan bounded.
constexpr size_t kPendingEntries = 20000;
// Each thread keeps a connection that reads the index (its database, log and shared memory), its
// working directory, the directory it reads and an entry.
constexpr unsigned int kFilesPerThread = 6;
// The scan's window of entries, as many times the walk's.
constexpr size_t kWiderWindow = 16;

struct ScanDirectory;

// One change of the index, in the order in which the writer makes it.
struct Op {
  enum class Kind : unsigned char {
    kRoot,
    kGoneRoot,
    kAdd,
    kReplace,
    kRename,
    kMove,
    kRemove,
    kPrune,
    kListed,
  };
  Kind kind = Kind::kAdd;
  std::string name;
  /// The entry's id; for kRoot and kAdd handed out by the printing thread.
  int64_t id = 0;
  /// For kAdd and kMove, the directory's id, set by the printing thread.
  int64_t dir = 0;
  ReadEntry entry;
  /// The group of the entries of a directory added here, which gets the id of its row.
  ScanDirectory* below = nullptr;
  /// A directory whose entries follow: racy until they are written.
  bool listing = false;
};

class DirectoryBudget;

// A directory being scanned: its entries are its names, those its read gave merged with those
// that the index holds of it, in the byte order of their names. The top group holds the roots.
struct ScanDirectory final : engine::Group {
  struct Slot {
    /// The entry of reads, or -1 for one taken from the index alone.
    int32_t read = -1;
    /// The entry of stored, or -1 for a name the index does not hold.
    int32_t stored = -1;
    /// The stored entry is one whose name is gone that the directory's read gave the inode
    /// number of: taken over when statx says it is the same file.
    bool renamed = false;
  };
  struct Root {
    std::string path;
    /// Whether the index holds the root (an update's), and its entry where it does.
    bool fromIndex = false;
    bool known = false;
    StoredEntry stored;
  };

  ScanDirectory(size_t count, DirectoryBudget* owner) : Group(count), budget(owner) {}
  ~ScanDirectory() override;

  std::string_view name(size_t index) const {
    const Slot& slot = slots[index];
    return slot.read >= 0 ? reads.name(size_t(slot.read))
                          : std::string_view(stored[size_t(slot.stored)].name);
  }

  /// Its absolute path; empty for the top.
  std::string path;
  /// Its own facts, which its row gets once its entries are written.
  EntryFacts facts;
  /// The device of its root, for -x.
  uint64_t rootDevice = 0;
  /// Its row's id: the stored one, or for a new directory the one that the printing thread hands
  /// out, before it prints any of its entries.
  int64_t id = 0;
  /// Its entries are written anew: once they are, its row is no longer racy.
  bool listing = false;
  /// A run of its entries could not be looked at: its row stays racy.
  std::atomic<bool> incomplete{false};
  /// Open while its entries are being listed, when the budget leaves room; else each run opens
  /// it again by its path.
  platform::DirectoryHandle handle;
  bool counted = false;
  std::atomic<size_t> listed{0};
  platform::DirectoryEntries reads;
  std::vector<StoredEntry> stored;
  std::vector<Slot> slots;
  /// The roots, for the top; else empty.
  std::vector<Root> roots;
  DirectoryBudget* budget;
};

// How many directories the scan keeps open while their entries wait, as the limit on open files
// leaves room for.
class DirectoryBudget {
 public:
  explicit DirectoryBudget(size_t most) : fMost(most) {}

  void keepOrClose(ScanDirectory* directory) {
    if (fKept.fetch_add(1, std::memory_order_relaxed) < fMost) {
      directory->counted = true;
    } else {
      fKept.fetch_sub(1, std::memory_order_relaxed);
      directory->handle.close();
    }
  }
  /// Counts entries of the directory listed; once all of them are, nothing needs it open.
  void listed(ScanDirectory* directory, size_t entries) {
    if (directory->listed.fetch_add(entries, std::memory_order_acq_rel) + entries ==
        directory->count()) {
      close(directory);
    }
  }
  void close(ScanDirectory* directory) {
    if (directory->counted) {
      directory->counted = false;
      directory->handle.close();
      fKept.fetch_sub(1, std::memory_order_relaxed);
    }
  }

 private:
  size_t fMost;
  std::atomic<size_t> fKept{0};
};

ScanDirectory::~ScanDirectory() {
  budget->close(this);
}

// The rows of an update whose names are gone, by inode number, until the scan ends: a new name
// of the same file elsewhere in the trees takes one over, with everything below it, and those
// left are removed at the end. A file moved to another directory keeps its row, and a directory
// moved keeps the rows below it, which are looked at as the stored entries of its new place.
class GoneRows {
 public:
  void add(const StoredEntry& entry) {
    std::lock_guard<std::mutex> lock(fLock);
    fRows.emplace(entry.facts.inode, entry);
    fCount.store(fRows.size(), std::memory_order_release);
  }
  /// Takes the row of the same file (device, inode number, type and birth time) into taken.
  bool take(const EntryFacts& facts, StoredEntry* taken) {
    if (fCount.load(std::memory_order_acquire) == 0) {
      return false;
    }
    std::lock_guard<std::mutex> lock(fLock);
    auto [first, last] = fRows.equal_range(facts.inode);
    for (auto row = first; row != last; ++row) {
      if (row->second.facts.sameFile(facts)) {
        *taken = std::move(row->second);
        fRows.erase(row);
        fCount.store(fRows.size(), std::memory_order_release);
        return true;
      }
    }
    return false;
  }
  /// The ids of the rows that no name took, once the scan is over.
  std::vector<int64_t> rest() const {
    std::vector<int64_t> ids;
    for (const auto& [inode, row] : fRows) {
      ids.push_back(row.id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  }

 private:
  std::mutex fLock;
  std::unordered_multimap<uint64_t, StoredEntry> fRows;
  std::atomic<size_t> fCount{0};
};

// What the entries of one task give: the changes in their order, and the messages of what could
// not be read.
struct ScanOutput final : engine::TaskOutput {
  bool prepare(size_t entries) override {
    try {
      ops.reserve(entries);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  size_t bytes() const override { return kept; }
  void clear() override {
    ops.clear();
    errors.clear();
    kept = 0;
    entries = 0;
    values = 0;
    failed = false;
  }

  Op& add(Op::Kind kind) {
    Op& op = ops.emplace_back();
    op.kind = kind;
    return op;
  }

  std::vector<Op> ops;
  std::string errors;
  /// The bytes of names and values that the ops hold, roughly.
  size_t kept = 0;
  size_t entries = 0;
  size_t values = 0;
  bool failed = false;
};

struct ScanScratch final : engine::Scratch {
  index::Reader reader;
  bool readerOpen = false;
  platform::DirectoryHandle working;
  platform::DirectoryBuffer buffer;
  std::string path;
};

std::string joined(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') {
    path.push_back('/');
  }
  path.append(name);
  return path;
}

// The one thread that writes the index, taking the changes in the order the printing thread
// hands them over.
class WriterThread {
 public:
  explicit WriterThread(index::Writer& writer) : fWriter(writer) {}
  ~WriterThread() { finish(); }

  void start() {
    try {
      fThread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      // Written on the printing thread as they come.
    }
  }

  /// Takes the changes of a task, leaving ops empty for the next one, and hands them over in
  /// batches; waits while the writer is far behind.
  void push(std::vector<Op>* ops, size_t entries) {
    if (ops->empty()) {
      return;
    }
    if (!fThread.joinable()) {
      apply(*ops);
      ops->clear();
      return;
    }
    if (fGathered.empty()) {
      fGathered.swap(*ops);
    } else {
      std::move(ops->begin(), ops->end(), std::back_inserter(fGathered));
      ops->clear();
    }
    fGatheredEntries += entries;
    // A writer that waits takes them at once.
    if (fGathered.size() >= kBatch || fIdle.load(std::memory_order_relaxed)) {
      handOver();
    }
  }

  /// Waits for every change handed over to be written.
  void finish() {
    if (fThread.joinable()) {
      if (!fGathered.empty()) {
        handOver();
      }
      {
        std::lock_guard<std::mutex> lock(fLock);
        fDone = true;
      }
      fWork.notify_one();
      fThread.join();
    }
  }

  bool failed() const { return fFailed.load(std::memory_order_relaxed); }

 private:
  // The changes that the printing thread gathers before it hands them over, so that the writer
  // is woken once for many tasks.
  static constexpr size_t kBatch = 256;

  void handOver() {
    std::unique_lock<std::mutex> lock(fLock);
    fRoom.wait(lock, [&] { return fPending < kPendingEntries || fFailed; });
    if (fFailed) {
      fGathered.clear();
      fGatheredEntries = 0;
      return;
    }
    fBatches.emplace_back(std::move(fGathered), fGatheredEntries);
    fPending += fGatheredEntries;
    fGathered = std::vector<Op>();
    fGatheredEntries = 0;
    if (!fSpare.empty()) {
      fGathered.swap(fSpare.back());
      fSpare.pop_back();
    }
    fWork.notify_one();
  }

  void run() {
    std::unique_lock<std::mutex> lock(fLock);
    for (;;) {
      fIdle = true;
      fWork.wait(lock, [&] { return fDone || !fBatches.empty(); });
      fIdle = false;
      if (fBatches.empty()) {
        return;
      }
      auto [ops, entries] = std::move(fBatches.front());
      fBatches.pop_front();
      lock.unlock();
      try {
        apply(ops);
      } catch (const std::bad_alloc&) {
        fFailed = true;
      }
      ops.clear();
      lock.lock();
      fPending -= entries;
      if (fSpare.size() < 4) {
        fSpare.push_back(std::move(ops));
      }
      fRoom.notify_one();
    }
  }

  void apply(std::vector<Op>& ops) {
    for (Op& op : ops) {
      if (fWriter.failed()) {
        fFailed = true;
        return;
      }
      switch (op.kind) {
        case Op::Kind::kRoot:
          fWriter.add(op.id, 0, op.name, op.entry, op.listing);
          fWriter.setRoot(op.name, op.id);
          break;
        case Op::Kind::kGoneRoot:
          fWriter.setRoot(op.name, 0);
          break;
        case Op::Kind::kAdd:
          fWriter.add(op.id, op.dir, op.name, op.entry, op.listing);
          break;
        case Op::Kind::kReplace:
          fWriter.replace(op.id, op.entry, op.listing);
          break;
        case Op::Kind::kRename:
          fWriter.rename(op.id, op.name);
          break;
        case Op::Kind::kMove:
          fWriter.move(op.id, op.dir, op.name);
          break;
        case Op::Kind::kRemove:
          fWriter.remove(op.id);
          break;
        case Op::Kind::kPrune:
          fWriter.removeBelow(op.id);
          break;
        case Op::Kind::kListed:
          fWriter.listed(op.id, op.entry.facts);
          break;
      }
    }
    if (fWriter.failed()) {
      fFailed = true;
    }
  }

  index::Writer& fWriter;
  std::thread fThread;
  // The printing thread's:
  std::vector<Op> fGathered;
  size_t fGatheredEntries = 0;
  // Guarded by the lock:
  std::mutex fLock;
  std::condition_variable fWork;
  std::condition_variable fRoom;
  std::deque<std::pair<std::vector<Op>, size_t>> fBatches;
  std::vector<std::vector<Op>> fSpare;
  size_t fPending = 0;
  bool fDone = false;
  std::atomic<bool> fFailed{false};
  /// The writer waits for changes.
  std::atomic<bool> fIdle{false};
};

// The runs are as short as the queue cuts them, with no smallestRun as find's: an entry that is
// a directory costs the read of its names and of the rows the index holds of it, and runs of one
// let the threads share the few entries of a directory of directories.
class ScanVisitor final : public engine::Visitor {
 public:
  ScanVisitor(WriterThread& writer, const IndexScanOptions& options, std::string indexPath,
              int64_t firstId, size_t keptDirectories)
      : fWriter(writer),
        fOptions(options),
        fIndexPath(std::move(indexPath)),
        fBudget(keptDirectories),
        fNextId(firstId),
        fProgress(options.progress) {}

  DirectoryBudget& budget() { return fBudget; }
  GoneRows& gone() { return fGone; }
  bool failed() const { return fFailed; }
  void end() { fProgress.erase(); }

  std::unique_ptr<engine::Scratch> makeScratch() override {
    auto scratch = std::make_unique<ScanScratch>();
    platform::storage().workingDirectory(&scratch->working);
    return scratch;
  }
  std::unique_ptr<engine::TaskOutput> makeOutput() override {
    return std::make_unique<ScanOutput>();
  }
  void list(engine::Listing& listing, engine::Scratch& scratch) override;
  void print(const engine::Task& task) override;

 private:
  void listRoot(engine::Listing& listing, size_t index, ScanScratch& scratch);
  void listEntry(engine::Listing& listing, size_t index, const platform::DirectoryHandle& at,
                 ScanScratch& scratch);
  /// Looks at the entry of the NUL-ended name in above (a root's path) whose facts statx gave,
  /// against its row old (or none), and reads what changed into the listing's output; for a
  /// directory, its entries go to a group below.
  void visit(engine::Listing& listing, size_t index, const platform::DirectoryHandle& above,
             std::string_view name, const EntryFacts& facts, const StoredEntry* old,
             uint64_t rootDevice, bool root, ScanScratch& scratch);
  /// The group of the entries of the directory at name in above, whose row is old (or none);
  /// false when it could not be read, the failure reported. Null where it holds no entries.
  bool readBelow(const platform::DirectoryHandle& above, const std::string& name,
                 const std::string& path, const EntryFacts& facts, const StoredEntry* old,
                 bool reread, uint64_t rootDevice, ScanOutput& output, ScanScratch& scratch,
                 std::unique_ptr<ScanDirectory>* below);
  void report(ScanOutput& output, const std::string& path, status_t status) {
    appendPathError(&output.errors, path, platform::strerror(status));
    output.failed = true;
  }

  WriterThread& fWriter;
  const IndexScanOptions& fOptions;
  std::string fIndexPath;
  DirectoryBudget fBudget;
  GoneRows fGone;
  // Only the printing thread's:
  int64_t fNextId;
  Progress fProgress;
  bool fFailed = false;
};

void ScanVisitor::list(engine::Listing& listing, engine::Scratch& scratch) {
  auto& own = static_cast<ScanScratch&>(scratch);
  auto& directory = static_cast<ScanDirectory&>(listing.group());
  size_t first = listing.begin();
  size_t end = listing.end();
  try {
    if (fWriter.failed()) {
      // Nothing more is written: the queue only runs out.
    } else if (directory.path.empty()) {
      for (size_t index = first; index < listing.end(); ++index) {
        listRoot(listing, index, own);
      }
    } else {
      const platform::DirectoryHandle* at = &directory.handle;
      platform::DirectoryHandle reopened;
      if (!at->isOpen()) {
        uint64_t device = 0;
        uint64_t inode = 0;
        status_t opened = own.working.isOpen()
                              ? platform::storage().openDirectory(own.working, directory.path,
                                                                  &reopened, &device, &inode)
                              : B_NO_INIT;
        if (opened != B_OK || device != directory.facts.device || inode != directory.facts.inode) {
          // A directory that another took the place of since is read by the next update: it
          // stays racy, as its listing is not written whole.
          directory.incomplete = true;
          if (opened != B_OK && opened != B_ENTRY_NOT_FOUND) {
            report(static_cast<ScanOutput&>(listing.output()), directory.path, opened);
          }
          fBudget.listed(&directory, end - first);
          return;
        }
        at = &reopened;
      }
      for (size_t index = first; index < listing.end(); ++index) {
        listEntry(listing, index, *at, own);
      }
    }
  } catch (const std::bad_alloc&) {
    directory.incomplete = true;
    auto& output = static_cast<ScanOutput&>(listing.output());
    output.failed = true;
    try {
      report(output, directory.path.empty() ? "." : directory.path, B_NO_MEMORY);
    } catch (const std::bad_alloc&) {
    }
  }
  fBudget.listed(&directory, end - first);
}

void ScanVisitor::listRoot(engine::Listing& listing, size_t index, ScanScratch& scratch) {
  auto& top = static_cast<ScanDirectory&>(listing.group());
  auto& output = static_cast<ScanOutput&>(listing.output());
  const ScanDirectory::Root& root = top.roots[index];
  EntryFacts facts;
  status_t status = index::statEntry(index::atPath(root.path), &facts);
  if (status != B_OK) {
    // A root that is gone is told as every other command tells a path it cannot find. What the
    // index held of it goes, and the root stays, to be read again when it is back.
    report(output, root.path, status == B_ENTRY_NOT_FOUND ? B_ENTRY_GONE : status);
    if (status == B_ENTRY_NOT_FOUND && root.fromIndex) {
      if (root.known) {
        output.add(Op::Kind::kRemove).id = root.stored.id;
      }
      output.add(Op::Kind::kGoneRoot).name = root.path;
    }
    return;
  }
  bool same = root.known && root.stored.facts.sameFile(facts);
  if (!same && root.known) {
    // Another file now: what the index held of it goes.
    output.add(Op::Kind::kRemove).id = root.stored.id;
  }
  visit(listing, index, scratch.working, root.path, facts, same ? &root.stored : nullptr,
        facts.device, true, scratch);
}

void ScanVisitor::listEntry(engine::Listing& listing, size_t index,
                            const platform::DirectoryHandle& at, ScanScratch& scratch) {
  auto& directory = static_cast<ScanDirectory&>(listing.group());
  auto& output = static_cast<ScanOutput&>(listing.output());
  const ScanDirectory::Slot& slot = directory.slots[index];
  // A NUL-ended name, the directory's read or the index's.
  std::string_view name = directory.name(index);
  const StoredEntry* old = slot.stored >= 0 ? &directory.stored[size_t(slot.stored)] : nullptr;
  // statx names the entry through its directory alone; only the calls that fall back to the
  // whole path on a kernel without the calls on a directory handle need it.
  EntryFacts facts;
  status_t status = index::statEntry(linuxos::Location{at.get(), name.data(), name.data()}, &facts);
  if (status != B_OK) {
    // Gone since the directory was read: as if it had never been there.
    if (status != B_ENTRY_NOT_FOUND) {
      report(output, joined(directory.path, name), status);
    }
    // The row of a name that is gone goes, unless another name takes it over; so does the
    // one that a new name would have taken over.
    if (old != nullptr && (status == B_ENTRY_NOT_FOUND || slot.renamed)) {
      fGone.add(*old);
    }
    return;
  }
  StoredEntry moved;
  if (old != nullptr && !old->facts.sameFile(facts)) {
    // Another file has the name now: the row goes before one of the name is written, so that
    // an update killed in between leaves no two entries of one name.
    output.add(Op::Kind::kRemove).id = old->id;
    old = nullptr;
  } else if (old != nullptr && slot.renamed) {
    Op& rename = output.add(Op::Kind::kRename);
    rename.id = old->id;
    rename.name.assign(name);
    output.kept += name.size();
  }
  if (old == nullptr && fGone.take(facts, &moved)) {
    // The same file as one whose name is gone elsewhere: its row moves here.
    old = &moved;
    Op& move = output.add(Op::Kind::kMove);
    move.id = old->id;
    move.name.assign(name);
    output.kept += name.size();
  }
  visit(listing, index, at, name, facts, old, directory.rootDevice, false, scratch);
}

void ScanVisitor::visit(engine::Listing& listing, size_t index,
                        const platform::DirectoryHandle& above, std::string_view name,
                        const EntryFacts& facts, const StoredEntry* old, uint64_t rootDevice,
                        bool root, ScanScratch& scratch) {
  auto& output = static_cast<ScanOutput&>(listing.output());
  bool changed = old == nullptr || old->facts.changed != facts.changed ||
                 old->facts.modified != facts.modified ||
                 (old->flags & (index::kRacy | index::kUnread)) != 0;
  bool directoryBelow =
      facts.isDirectory() && (!fOptions.oneFileSystem || facts.device == rootDevice);
  // The whole path, for messages and for the calls that fall back to it; a root's is its name.
  std::string& path = scratch.path;
  if (root) {
    path.assign(name);
  } else if (changed || directoryBelow) {
    path = joined(static_cast<const ScanDirectory&>(listing.group()).path, name);
  }
  std::unique_ptr<ScanDirectory> below;
  bool entered = false;
  if (directoryBelow) {
    entered = readBelow(above, std::string(name), path, facts, old, changed, rootDevice, output,
                        scratch, &below);
  } else if (old != nullptr && facts.isDirectory()) {
    // A directory that -x no longer enters keeps no entries.
    output.add(Op::Kind::kPrune).id = old->id;
  }
  size_t atOp = SIZE_MAX;
  if (changed) {
    atOp = output.ops.size();
    Op& op = output.add(old != nullptr ? Op::Kind::kReplace
                        : root         ? Op::Kind::kRoot
                                       : Op::Kind::kAdd);
    op.id = old != nullptr ? old->id : 0;
    if (old == nullptr) {
      op.name.assign(name);
      op.below = below.get();
    }
    op.entry.facts = facts;
    // A directory whose entries could not all be read stays racy: the next update reads it.
    op.listing = directoryBelow && (!entered || below != nullptr);
    linuxos::Location at =
        root ? index::atPath(path) : linuxos::Location{above.get(), name.data(), path.c_str()};
    status_t read = index::readValues(at, fOptions.names, &op.entry);
    if (read != B_OK) {
      report(output, path, read);
    }
    output.entries += 1;
    output.values += op.entry.values.size();
    output.kept += op.name.size();
    for (const index::EntryValue& value : op.entry.values) {
      output.kept += value.kernel.size() + value.stored.size();
    }
  }
  if (below == nullptr) {
    return;
  }
  below->id = old != nullptr ? old->id : 0;
  below->listing = changed;
  // Its entries are written right after its own row; the changes of the entries after it go
  // elsewhere from now on.
  if (listing.descend(index, std::move(below)) != B_OK) {
    if (atOp != SIZE_MAX) {
      output.ops[atOp].below = nullptr;
    }
    report(output, path, B_NO_MEMORY);
  }
}

bool ScanVisitor::readBelow(const platform::DirectoryHandle& above, const std::string& name,
                            const std::string& path, const EntryFacts& facts,
                            const StoredEntry* old, bool reread, uint64_t rootDevice,
                            ScanOutput& output, ScanScratch& scratch,
                            std::unique_ptr<ScanDirectory>* below) {
  platform::DirectoryHandle handle;
  uint64_t device = 0;
  uint64_t inode = 0;
  status_t opened = platform::storage().openDirectory(above, name, &handle, &device, &inode);
  if (opened == platform::statusFromErrno(ENOTDIR) ||
      (opened == B_OK && (device != facts.device || inode != facts.inode))) {
    // Another took its place since statx: read by the next update, as it stays racy.
    return false;
  }
  if (opened != B_OK) {
    if (opened != B_ENTRY_NOT_FOUND) {
      report(output, path, opened);
    }
    return false;
  }
  std::vector<StoredEntry> stored;
  platform::DirectoryEntries reads;
  if (old != nullptr) {
    if (!scratch.readerOpen) {
      scratch.readerOpen = scratch.reader.open(fIndexPath) == 0;
    }
    if (!scratch.readerOpen || scratch.reader.children(old->id, &stored) != 0) {
      appendPathError(&output.errors, path, scratch.reader.message().c_str());
      output.failed = true;
      return false;
    }
  }
  std::vector<ScanDirectory::Slot> slots;
  if (reread) {
    if (status_t read = platform::storage().readDirectory(handle, &scratch.buffer, &reads);
        read != B_OK) {
      report(output, path, read);
      return false;
    }
    // Each name with its stored entry, if any; the stored entries that no name has are gone, or
    // renamed: the entry of a new name that is the same file takes over the stored row.
    slots.reserve(reads.size());
    std::vector<size_t> gone;
    size_t at = 0;
    for (size_t i = 0; i < reads.size(); ++i) {
      std::string_view each = reads.name(i);
      while (at < stored.size() && stored[at].name < each) {
        gone.push_back(at++);
      }
      ScanDirectory::Slot& slot = slots.emplace_back();
      slot.read = int32_t(i);
      if (at < stored.size() && stored[at].name == each) {
        slot.stored = int32_t(at++);
      }
    }
    while (at < stored.size()) {
      gone.push_back(at++);
    }
    if (!gone.empty()) {
      // The gone entries by inode number, so that a directory whose many entries were all
      // renamed costs a look-up each; the read tells each new name's inode number, and statx
      // confirms it is the same file when the name is looked at.
      std::unordered_multimap<uint64_t, size_t> goneByInode;
      goneByInode.reserve(gone.size());
      for (size_t i = 0; i < gone.size(); ++i) {
        goneByInode.emplace(stored[gone[i]].facts.inode, i);
      }
      std::vector<bool> taken(gone.size(), false);
      for (ScanDirectory::Slot& slot : slots) {
        if (slot.stored >= 0) {
          continue;
        }
        auto [first, last] = goneByInode.equal_range(reads.inode(size_t(slot.read)));
        for (auto candidate = first; candidate != last; ++candidate) {
          if (!taken[candidate->second]) {
            taken[candidate->second] = true;
            slot.stored = int32_t(gone[candidate->second]);
            slot.renamed = true;
            break;
          }
        }
      }
      for (size_t i = 0; i < gone.size(); ++i) {
        if (!taken[i]) {
          fGone.add(stored[gone[i]]);
        }
      }
    }
  } else {
    slots.resize(stored.size());
    for (size_t i = 0; i < stored.size(); ++i) {
      slots[i].stored = int32_t(i);
    }
  }
  if (slots.empty()) {
    return true;
  }
  auto group = std::make_unique<ScanDirectory>(slots.size(), &fBudget);
  group->reads = std::move(reads);
  group->stored = std::move(stored);
  group->slots = std::move(slots);
  group->path = path;
  group->facts = facts;
  group->rootDevice = rootDevice;
  group->handle = std::move(handle);
  fBudget.keepOrClose(group.get());
  *below = std::move(group);
  return true;
}

void ScanVisitor::print(const engine::Task& task) {
  auto& output = static_cast<ScanOutput&>(task.output());
  auto& directory = static_cast<ScanDirectory&>(task.group());
  if (!output.errors.empty()) {
    fProgress.erase();
    printErrors(output.errors);
  }
  fFailed = fFailed || output.failed;
  for (Op& op : output.ops) {
    if (op.kind == Op::Kind::kMove) {
      op.dir = directory.id;
    } else if (op.kind == Op::Kind::kRoot || op.kind == Op::Kind::kAdd) {
      op.id = fNextId++;
      op.dir = directory.id;
      if (op.below != nullptr) {
        op.below->id = op.id;
        op.below = nullptr;
      }
    }
  }
  try {
    if (task.end() == directory.count() && directory.listing && !directory.incomplete) {
      Op& listed = output.add(Op::Kind::kListed);
      listed.id = directory.id;
      listed.entry.facts = directory.facts;
    }
  } catch (const std::bad_alloc&) {
    // The directory stays racy, and the next update reads it again.
  }
  fProgress.count(output.entries, output.values);
  fWriter.push(&output.ops, output.entries);
}

// Runs the scan from the top group of the roots.
bool runScan(index::Writer& writer, const IndexScanOptions& options, const std::string& indexPath,
             std::vector<ScanDirectory::Root> roots) {
  unsigned int threads =
      std::max(1u, std::min(options.threads, process::threadsForOpenFiles(kFilesPerThread)));
  // The directories kept open take what the threads leave of the limit on open files.
  size_t room = process::openFilesRoom();
  size_t forThreads = size_t(threads + 2) * kFilesPerThread;
  size_t kept = room == SIZE_MAX ? SIZE_MAX : room > forThreads ? room - forThreads : 0;
  // Most entries cost a statx and give nothing to write: in a window as narrow as the walk's, a
  // thread that the machine stops for a moment holds up the others, which soon have nothing left
  // that they may take. The window of bytes bounds what a build holds meanwhile.
  engine::Window window = engine::Window::forThreads(threads);
  window.entries *= kWiderWindow;
  WriterThread writing(writer);
  ScanVisitor visitor(writing, options, indexPath, writer.firstFreeId(), kept);
  if (roots.empty()) {
    return true;
  }
  auto top = std::make_unique<ScanDirectory>(roots.size(), &visitor.budget());
  top->roots = std::move(roots);
  writing.start();
  status_t ran;
  {
    // The queue goes before the visitor, whose directories it lets go of.
    engine::OrderedQueue queue(&visitor, threads, window);
    ran = queue.run(std::move(top));
  }
  // The rows whose names are gone and that no new name took over.
  std::vector<Op> removed;
  for (int64_t id : visitor.gone().rest()) {
    Op& remove = removed.emplace_back();
    remove.kind = Op::Kind::kRemove;
    remove.id = id;
  }
  writing.push(&removed, 0);
  writing.finish();
  visitor.end();
  if (ran != B_OK) {
    reportPathError(indexPath.empty() ? "." : indexPath.c_str(), platform::strerror(ran));
    return false;
  }
  return !visitor.failed();
}

}  // namespace

bool buildScan(index::Writer& writer, const std::vector<std::string>& roots,
               const IndexScanOptions& options) {
  std::vector<ScanDirectory::Root> top;
  for (const std::string& root : roots) {
    top.emplace_back().path = root;
  }
  return runScan(writer, options, std::string(), std::move(top));
}

bool updateScan(index::Writer& writer, const std::string& path, const IndexScanOptions& options) {
  index::Reader reader;
  if (reader.open(path) != 0) {
    reportPathError(path, reader.message().c_str());
    return false;
  }
  std::vector<std::pair<std::string, int64_t>> roots;
  if (reader.roots(&roots) != 0) {
    reportPathError(path, reader.message().c_str());
    return false;
  }
  std::vector<ScanDirectory::Root> top;
  for (const auto& [rootPath, rootId] : roots) {
    ScanDirectory::Root& root = top.emplace_back();
    root.path = rootPath;
    root.fromIndex = true;
    root.known = rootId != 0 && reader.entry(rootId, &root.stored) == 0;
  }
  return runScan(writer, options, path, std::move(top));
}

}  // namespace sorv::attrtool
