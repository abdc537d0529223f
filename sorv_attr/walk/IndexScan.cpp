// The scan as jobs, one per directory, on a pool of threads, and one writer. A job reads its
// directory (or, where the index holds the directory as it is, takes the names it holds), looks
// at each entry with statx and reads what changed; it hands what it found to the writer in runs,
// in order, and only then hands out the jobs of the directories in that run, so that the writer
// has written a directory's own row before it meets its entries. The pool is the walk's part
// that the ordered engine of the other walks takes over.

#include "sorv_attr/walk/IndexScan.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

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

// Entries read and not yet written, at most, so that a writer that falls behind the readers
// keeps the memory of the scan bounded.
constexpr size_t kPendingEntries = 20000;
// A directory's entries go to the writer in runs of at most this many.
constexpr size_t kRun = 512;

struct Job {
  /// The directory's absolute path, and the device and inode number that statx found there.
  std::string path;
  EntryFacts facts;
  /// Its row; 0 until the writer has written it.
  int64_t id = 0;
  /// Whether the index holds its entries, and whether they are read again rather than taken
  /// from the index.
  bool stored = false;
  bool reread = true;
  /// The device of its root, for -x.
  uint64_t rootDevice = 0;
};

struct Op {
  enum class Kind : unsigned char {
    kRoot,
    kGoneRoot,
    kAdd,
    kReplace,
    kRename,
    kRemove,
    kPrune,
    kListed,
  };
  Kind kind = Kind::kAdd;
  std::string name;
  int64_t id = 0;
  ReadEntry entry;
  /// The job of a directory added here, which the writer gives its id.
  Job* below = nullptr;
  /// A directory whose entries follow: racy until they are written.
  bool listing = false;
};

struct Result {
  Job* job = nullptr;
  std::vector<Op> ops;
  std::string errors;
  size_t entries = 0;
  size_t values = 0;
  bool failed = false;
};

std::string joined(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') {
    path.push_back('/');
  }
  path.append(name);
  return path;
}

class ScanPool {
 public:
  ScanPool(index::Writer& writer, const IndexScanOptions& options, std::string indexPath)
      : fWriter(writer),
        fOptions(options),
        fIndexPath(std::move(indexPath)),
        fProgress(options.progress) {}

  /// What the scan starts from: the roots' ops, and their jobs.
  void start(Result first, std::vector<std::unique_ptr<Job>> jobs) {
    fPending += first.entries;
    fResults.push_back(std::move(first));
    for (auto& job : jobs) {
      fJobs.push_back(job.get());
      fAllJobs.push_back(std::move(job));
    }
  }

  bool run();

 private:
  struct Worker {
    index::Reader reader;
    bool readerOpen = false;
    platform::DirectoryHandle working;
    std::vector<StoredEntry> stored;
    platform::DirectoryBuffer buffer;
    platform::DirectoryEntries entries;
  };

  void work();
  bool takeAndScan(Worker& worker, std::unique_lock<std::mutex>& lock);
  void scan(Job* job, Worker& worker);
  void push(Result&& result, std::vector<std::unique_ptr<Job>>* jobs);
  void apply(Result& result);
  bool finished() const { return fResults.empty() && fJobs.empty() && fActive == 0; }

  index::Writer& fWriter;
  const IndexScanOptions& fOptions;
  std::string fIndexPath;
  Progress fProgress;

  std::mutex fLock;
  std::condition_variable fWork;
  std::condition_variable fDone;
  std::condition_variable fRoom;
  std::vector<Job*> fJobs;
  std::deque<std::unique_ptr<Job>> fAllJobs;
  std::deque<Result> fResults;
  size_t fPending = 0;
  unsigned int fActive = 0;
  bool fStopping = false;
  bool fFailed = false;
};

void ScanPool::push(Result&& result, std::vector<std::unique_ptr<Job>>* jobs) {
  std::unique_lock<std::mutex> lock(fLock);
  fPending += result.entries;
  fResults.push_back(std::move(result));
  // The jobs after the run that writes their directories' rows.
  for (auto& job : *jobs) {
    fJobs.push_back(job.get());
    fAllJobs.push_back(std::move(job));
  }
  jobs->clear();
  fDone.notify_one();
  fWork.notify_all();
}

// One directory: its entries merged with those that the index holds, by name, each looked at and
// read as it needs.
void ScanPool::scan(Job* job, Worker& worker) {
  Result result;
  result.job = job;
  std::vector<std::unique_ptr<Job>> below;
  auto report = [&](const std::string& path, status_t status) {
    appendPathError(&result.errors, path, platform::strerror(status));
    result.failed = true;
  };
  platform::DirectoryHandle directory;
  uint64_t device = 0;
  uint64_t inode = 0;
  status_t opened = worker.working.isOpen()
                        ? platform::storage().openDirectory(worker.working, job->path, &directory,
                                                            &device, &inode)
                        : B_NO_INIT;
  if (opened != B_OK || device != job->facts.device || inode != job->facts.inode) {
    // A directory that another took the place of since is read by the next update: it stays
    // racy, as its listing was never written.
    if (opened != B_OK && opened != B_ENTRY_NOT_FOUND) {
      report(job->path, opened);
    }
    push(std::move(result), &below);
    return;
  }
  std::vector<StoredEntry>& stored = worker.stored;
  stored.clear();
  if (job->stored) {
    if (!worker.readerOpen) {
      worker.readerOpen = worker.reader.open(fIndexPath) == 0;
    }
    if (!worker.readerOpen || worker.reader.children(job->id, &stored) != 0) {
      appendPathError(&result.errors, job->path, worker.reader.message().c_str());
      result.failed = true;
      push(std::move(result), &below);
      return;
    }
  }
  // Views of NUL-ended names, the directory's read or the index's, which outlive the scan.
  std::vector<std::string_view> names;
  if (job->reread) {
    status_t read = platform::storage().readDirectory(directory, &worker.buffer, &worker.entries);
    if (read != B_OK) {
      report(job->path, read);
      push(std::move(result), &below);
      return;
    }
    names.reserve(worker.entries.size());
    for (size_t i = 0; i < worker.entries.size(); ++i) {
      names.emplace_back(worker.entries.name(i));
    }
  } else {
    names.reserve(stored.size());
    for (const StoredEntry& entry : stored) {
      names.push_back(entry.name);
    }
  }

  // Each name with its stored entry, if any; the stored entries that no name has are gone, or
  // renamed: the entry of a new name that is the same file takes over the stored row.
  struct Seen {
    std::string_view name;
    const StoredEntry* stored = nullptr;
    EntryFacts facts;
    status_t status = B_OK;
  };
  std::vector<Seen> seen;
  std::vector<const StoredEntry*> gone;
  size_t at = 0;
  seen.reserve(names.size());
  for (std::string_view name : names) {
    while (at < stored.size() && stored[at].name < name) {
      gone.push_back(&stored[at++]);
    }
    Seen& each = seen.emplace_back();
    each.name = name;
    if (at < stored.size() && stored[at].name == name) {
      each.stored = &stored[at++];
    }
  }
  while (at < stored.size()) {
    gone.push_back(&stored[at++]);
  }
  // statx names the entry through its directory alone; only the calls that fall back to the
  // whole path on a kernel without the calls on a directory handle need it.
  for (Seen& each : seen) {
    each.status = index::statEntry(
        linuxos::Location{directory.get(), each.name.data(), each.name.data()}, &each.facts);
  }
  std::string path;
  std::vector<bool> taken(gone.size(), false);
  // The gone entries by inode number, so that a directory whose many entries were all renamed
  // costs a look-up each, not a look at every gone entry.
  std::unordered_multimap<uint64_t, size_t> goneByInode;
  goneByInode.reserve(gone.size());
  for (size_t i = 0; i < gone.size(); ++i) {
    goneByInode.emplace(gone[i]->facts.inode, i);
  }
  for (Seen& each : seen) {
    if (each.stored != nullptr || each.status != B_OK || gone.empty()) {
      continue;
    }
    auto [first, last] = goneByInode.equal_range(each.facts.inode);
    for (auto candidate = first; candidate != last; ++candidate) {
      size_t i = candidate->second;
      if (!taken[i] && gone[i]->facts.sameFile(each.facts)) {
        taken[i] = true;
        each.stored = gone[i];
        Op& rename = result.ops.emplace_back();
        rename.kind = Op::Kind::kRename;
        rename.id = gone[i]->id;
        rename.name.assign(each.name);
        break;
      }
    }
  }
  for (size_t i = 0; i < gone.size(); ++i) {
    if (!taken[i]) {
      Op& remove = result.ops.emplace_back();
      remove.kind = Op::Kind::kRemove;
      remove.id = gone[i]->id;
    }
  }

  for (Seen& each : seen) {
    if (each.status != B_OK) {
      // Gone since the directory was read: as if it had never been there.
      if (each.status != B_ENTRY_NOT_FOUND) {
        report(joined(job->path, each.name), each.status);
      }
      if (each.stored != nullptr && each.status == B_ENTRY_NOT_FOUND) {
        Op& remove = result.ops.emplace_back();
        remove.kind = Op::Kind::kRemove;
        remove.id = each.stored->id;
      }
      continue;
    }
    const EntryFacts& facts = each.facts;
    bool directoryBelow =
        facts.isDirectory() && (!fOptions.oneFileSystem || facts.device == job->rootDevice);
    const StoredEntry* old = each.stored;
    if (old != nullptr && !old->facts.sameFile(facts)) {
      Op& remove = result.ops.emplace_back();
      remove.kind = Op::Kind::kRemove;
      remove.id = old->id;
      old = nullptr;
    }
    bool changed = old == nullptr || old->facts.changed != facts.changed ||
                   old->facts.modified != facts.modified ||
                   (old->flags & (index::kRacy | index::kUnread)) != 0;
    if (changed || directoryBelow) {
      path = joined(job->path, each.name);
    }
    std::unique_ptr<Job> next;
    if (directoryBelow) {
      next = std::make_unique<Job>();
      next->path = path;
      next->facts = facts;
      next->rootDevice = job->rootDevice;
      next->stored = old != nullptr;
      next->id = old != nullptr ? old->id : 0;
      next->reread = changed;
    } else if (old != nullptr && facts.isDirectory()) {
      // A directory that -x no longer enters keeps no entries.
      Op& prune = result.ops.emplace_back();
      prune.kind = Op::Kind::kPrune;
      prune.id = old->id;
    }
    if (changed) {
      Op& op = result.ops.emplace_back();
      op.kind = old == nullptr ? Op::Kind::kAdd : Op::Kind::kReplace;
      op.id = old != nullptr ? old->id : 0;
      op.name.assign(each.name);
      op.entry.facts = facts;
      op.listing = next != nullptr;
      status_t read =
          index::readValues(linuxos::Location{directory.get(), op.name.c_str(), path.c_str()},
                            fOptions.names, &op.entry);
      if (read != B_OK) {
        report(path, read);
      }
      if (old == nullptr) {
        op.below = next.get();
      }
      result.entries += 1;
      result.values += op.entry.values.size();
    }
    if (next != nullptr) {
      below.push_back(std::move(next));
    }
    if (result.entries >= kRun) {
      Job* owner = result.job;
      push(std::move(result), &below);
      result = Result();
      result.job = owner;
    }
  }
  if (job->reread || !job->stored) {
    Op& listed = result.ops.emplace_back();
    listed.kind = Op::Kind::kListed;
  }
  push(std::move(result), &below);
}

void ScanPool::apply(Result& result) {
  if (!result.errors.empty()) {
    fProgress.erase();
    printErrors(result.errors);
  }
  fFailed = fFailed || result.failed;
  Job* job = result.job;
  for (Op& op : result.ops) {
    if (fWriter.failed()) {
      return;
    }
    switch (op.kind) {
      case Op::Kind::kRoot: {
        int64_t id = fWriter.add(0, op.name, op.entry, op.listing);
        fWriter.setRoot(op.name, id);
        if (op.below != nullptr) {
          op.below->id = id;
        }
        break;
      }
      case Op::Kind::kGoneRoot:
        fWriter.setRoot(op.name, 0);
        break;
      case Op::Kind::kAdd: {
        int64_t id = fWriter.add(job->id, op.name, op.entry, op.listing);
        if (op.below != nullptr) {
          op.below->id = id;
        }
        break;
      }
      case Op::Kind::kReplace:
        fWriter.replace(op.id, op.entry, op.listing);
        break;
      case Op::Kind::kRename:
        fWriter.rename(op.id, op.name);
        break;
      case Op::Kind::kRemove:
        fWriter.remove(op.id);
        break;
      case Op::Kind::kPrune:
        fWriter.removeBelow(op.id);
        break;
      case Op::Kind::kListed:
        fWriter.listed(job->id, job->facts);
        break;
    }
  }
  fProgress.count(result.entries, result.values);
}

bool ScanPool::takeAndScan(Worker& worker, std::unique_lock<std::mutex>& lock) {
  if (fJobs.empty() || fStopping) {
    return false;
  }
  // The deepest first, so that the jobs waiting stay few.
  Job* job = fJobs.back();
  fJobs.pop_back();
  ++fActive;
  lock.unlock();
  try {
    scan(job, worker);
  } catch (const std::bad_alloc&) {
    Result failed;
    failed.job = job;
    appendPathError(&failed.errors, job->path, platform::strerror(B_NO_MEMORY));
    failed.failed = true;
    std::vector<std::unique_ptr<Job>> none;
    push(std::move(failed), &none);
  }
  lock.lock();
  --fActive;
  fDone.notify_one();
  return true;
}

void ScanPool::work() {
  Worker worker;
  platform::storage().workingDirectory(&worker.working);
  std::unique_lock<std::mutex> lock(fLock);
  while (!fStopping) {
    fRoom.wait(lock, [&] { return fStopping || fPending < kPendingEntries; });
    if (!takeAndScan(worker, lock)) {
      if (fStopping) {
        break;
      }
      fWork.wait(lock);
    }
  }
}

bool ScanPool::run() {
  std::vector<std::thread> threads;
  // Each thread keeps a connection that reads the index (its database, log and shared memory),
  // its working directory, the directory it reads and an entry: no more threads than the limit
  // on open files leaves room for.
  constexpr unsigned int kFilesPerThread = 6;
  unsigned int count = std::min(fOptions.threads, process::threadsForOpenFiles(kFilesPerThread));
  count = count > 1 ? count : 0;
  if (count > 0) {
    process::startThreads(&threads, count, [this] { work(); });
  }
  // With no thread of its own the writer reads the directories too, one job between its
  // writes.
  Worker own;
  platform::storage().workingDirectory(&own.working);
  std::unique_lock<std::mutex> lock(fLock);
  while (true) {
    if (fResults.empty() && (threads.empty() || fWriter.failed())) {
      if (fWriter.failed() || !takeAndScan(own, lock)) {
        if (finished() || fWriter.failed()) {
          break;
        }
      }
      continue;
    }
    fDone.wait(lock, [&] { return !fResults.empty() || finished(); });
    if (fResults.empty()) {
      break;
    }
    Result result = std::move(fResults.front());
    fResults.pop_front();
    fPending -= result.entries;
    fRoom.notify_all();
    lock.unlock();
    apply(result);
    lock.lock();
  }
  fStopping = true;
  fWork.notify_all();
  fRoom.notify_all();
  lock.unlock();
  for (std::thread& thread : threads) {
    thread.join();
  }
  fProgress.erase();
  return !fFailed;
}

}  // namespace

bool buildScan(index::Writer& writer, const std::vector<std::string>& roots,
               const IndexScanOptions& options) {
  ScanPool pool(writer, options, std::string());
  Result first;
  std::vector<std::unique_ptr<Job>> jobs;
  for (const std::string& root : roots) {
    Op op;
    op.kind = Op::Kind::kRoot;
    op.name = root;
    linuxos::Location at = index::atPath(root);
    status_t status = index::readEntry(at, options.names, &op.entry);
    if (status != B_OK) {
      appendPathError(&first.errors, root, platform::strerror(status));
      first.failed = true;
      continue;
    }
    if (op.entry.attributes != B_OK) {
      appendPathError(&first.errors, root, platform::strerror(op.entry.attributes));
      first.failed = true;
    }
    if (op.entry.facts.isDirectory()) {
      auto job = std::make_unique<Job>();
      job->path = root;
      job->facts = op.entry.facts;
      job->rootDevice = op.entry.facts.device;
      op.below = job.get();
      op.listing = true;
      jobs.push_back(std::move(job));
    }
    first.entries += 1;
    first.values += op.entry.values.size();
    first.ops.push_back(std::move(op));
  }
  pool.start(std::move(first), std::move(jobs));
  return pool.run();
}

bool updateScan(index::Writer& writer, const std::string& path, const IndexScanOptions& options) {
  ScanPool pool(writer, options, path);
  Result first;
  std::vector<std::unique_ptr<Job>> jobs;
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
  for (const auto& [rootPath, rootId] : roots) {
    StoredEntry root;
    bool known = rootId != 0 && reader.entry(rootId, &root) == 0;
    linuxos::Location at = index::atPath(rootPath);
    EntryFacts facts;
    status_t status = index::statEntry(at, &facts);
    if (status != B_OK && status != B_ENTRY_NOT_FOUND) {
      appendPathError(&first.errors, rootPath, platform::strerror(status));
      first.failed = true;
      continue;
    }
    bool same = known && status == B_OK && root.facts.sameFile(facts);
    if (!same && known) {
      // A root that is gone, or another file now: what the index held of it goes, and the
      // root stays, to be read again when it is back.
      Op& remove = first.ops.emplace_back();
      remove.kind = Op::Kind::kRemove;
      remove.id = root.id;
    }
    if (status != B_OK) {
      Op& gone = first.ops.emplace_back();
      gone.kind = Op::Kind::kGoneRoot;
      gone.name = rootPath;
      continue;
    }
    bool changed = !same || root.facts.changed != facts.changed ||
                   root.facts.modified != facts.modified ||
                   (root.flags & (index::kRacy | index::kUnread)) != 0;
    std::unique_ptr<Job> job;
    if (facts.isDirectory()) {
      job = std::make_unique<Job>();
      job->path = rootPath;
      job->facts = facts;
      job->rootDevice = facts.device;
      job->stored = same;
      job->id = same ? root.id : 0;
      job->reread = changed;
    }
    if (changed) {
      Op op;
      op.kind = same ? Op::Kind::kReplace : Op::Kind::kRoot;
      op.id = root.id;
      op.name = rootPath;
      op.entry.facts = facts;
      op.listing = job != nullptr;
      status_t read = index::readValues(at, options.names, &op.entry);
      if (read != B_OK) {
        appendPathError(&first.errors, rootPath, platform::strerror(read));
        first.failed = true;
      }
      if (!same) {
        op.below = job.get();
      }
      first.entries += 1;
      first.values += op.entry.values.size();
      first.ops.push_back(std::move(op));
    }
    if (job != nullptr) {
      jobs.push_back(std::move(job));
    }
  }
  pool.start(std::move(first), std::move(jobs));
  return pool.run();
}

}  // namespace sorv::attrtool
