#include "sorv_attr/walk/TreeWalk.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

#include "platform/PerThread.h"
#include "process/Directory.h"
#include "process/ThreadDirectory.h"
#include "sorv_attr/Messages.h"
#include "sorv_attr/walk/Progress.h"
#include "sorv_attr/walk/TaskPool.h"
#include "sorv_attr/walk/WalkTree.h"

namespace sorv::attrtool {
namespace {

// A batch holds at most this many entries, and a directory is cut into about two batches per
// thread when it has fewer, so that every thread has some of it.
constexpr size_t kLargestBatch = 64;
// How much is listed ahead of the entry being printed: entries per thread, and bytes of output.
constexpr size_t kWindowPerThread = 128;
constexpr size_t kLeastWindow = 256;
constexpr size_t kWindowBytes = 512 << 10;

// Each thread names entries by their short names from within their directory, when it can: when
// it could make a working directory of its own.
sorv::process::ThreadDirectory* threadDirectory() {
  return platform::PerThread<sorv::process::ThreadDirectory>::get();
}

// The names that a thread builds for each entry, kept so that their memory serves again.
struct EntryNames {
  std::string shown;
  std::string local;
};

// A directory's path and an entry's name as find joins them, with no second '/' after one that
// ends the path, or as getfattr does (always), whose bytes a dump keeps.
void joinPath(const std::string& directory, std::string_view name, bool always, std::string* path) {
  path->assign(directory);
  if (always || path->back() != '/') {
    path->push_back('/');
  }
  path->append(name);
}

class Walk final : public BatchRunner {
 public:
  explicit Walk(const WalkOptions& options)
      : fOptions(options),
        fProgress(options.progress),
        fPool(options.threads,
              Window{std::max(kLeastWindow, kWindowPerThread * options.threads), kWindowBytes},
              this) {}

  ~Walk() override {
    // The threads may still list batches of the directories: they stop first.
    fPool.stop();
  }

  bool walk(const std::vector<std::string>& paths) {
    if (paths.empty()) {
      return true;
    }
    WalkDirectory* top = makeDirectory();
    top->paths = &paths;
    // The paths of the command line are taken from where the process is when the walk starts,
    // whichever directory a thread is in.
    if (status_t status = sorv::process::DirectoryHandle::workingDirectory(&top->handle);
        status != B_OK) {
      reportPathError(".", platform::strerror(status));
      return false;
    }
    setCount(top, paths.size());
    fPool.offer(top);
    std::vector<WalkDirectory*> stack = {top};
    while (!stack.empty()) {
      WalkDirectory* directory = stack.back();
      if (directory->printing == nullptr) {
        if (directory->printed == directory->count) {
          stack.pop_back();
          release(directory);
          continue;
        }
        directory->printing = fPool.next(directory);
      }
      Batch* batch = directory->printing;
      if (WalkDirectory* below = print(batch); below != nullptr) {
        stack.push_back(below);
        continue;
      }
      directory->printed = batch->end;
      directory->printing = nullptr;
      fPool.printed(batch);
    }
    return !fFailed;
  }

  // Lists the batch's entries on whichever thread took it.
  void run(Batch* batch) override {
    WalkDirectory* directory = batch->directory;
    const sorv::process::DirectoryHandle* at = &directory->handle;
    sorv::process::DirectoryHandle reopened;
    if (!at->isOpen()) {
      if (status_t status = reopen(directory, &reopened); status != B_OK) {
        failBatch(batch, status);
        finishListing(batch);
        return;
      }
      at = &reopened;
    }
    sorv::process::ThreadDirectory* working = threadDirectory();
    bool entered = working != nullptr && working->enter(*at);
    EntryNames* names = platform::PerThread<EntryNames>::get();
    EntryNames ownNames;
    if (names == nullptr) {
      names = &ownNames;
    }
    for (size_t index = batch->begin; index < batch->end; ++index) {
      listEntry(batch, index, *at, entered, names);
    }
    finishListing(batch);
  }

 private:
  void listEntry(Batch* batch, size_t index, const sorv::process::DirectoryHandle& at, bool entered,
                 EntryNames* names) {
    WalkDirectory* directory = batch->directory;
    size_t outBefore = batch->out.size();
    size_t errorsBefore = batch->errors.size();
    ListedFile listed(&batch->out, &batch->errors);
    std::string_view name = directory->name(index);
    try {
      if (directory->paths != nullptr) {
        names->shown.assign(fOptions.shownPaths != nullptr ? (*fOptions.shownPaths)[index] : name);
      } else {
        joinPath(directory->path, name, fOptions.format.dump != nullptr, &names->shown);
      }
      if (entered || directory->paths != nullptr) {
        names->local.assign(name);
      } else {
        // Where the thread cannot make the directory its working directory, the entry is named
        // through the directory's handle all the same, never by the path from the top.
        names->local.assign("/proc/self/fd/");
        names->local.append(std::to_string(at.get()));
        names->local.push_back('/');
        names->local.append(name);
      }
    } catch (const std::bad_alloc&) {
      listed.untold = B_NO_MEMORY;
      listed.failed = true;
      addMark(batch, index, outBefore, listed, nullptr);
      return;
    }
    // An entry whose type the directory's read told is set up from what it told; one of a file
    // system that tells no type, or a path of the command line, from its path.
    uint32_t told = directory->paths == nullptr ? directory->entries.fileType(index) : 0;
    if (told != 0) {
      platform::EntryInfo found = directory->facts.found;
      found.identity.inode = directory->entries.inode(index);
      found.identity.type = told;
      listFile(names->local, names->shown, fOptions.format, &found, &directory->facts.volume,
               &listed);
    } else {
      listFile(names->local, names->shown, fOptions.format, nullptr, nullptr, &listed);
    }
    int32_t startVolume = directory->paths != nullptr ? listed.volume : directory->startVolume;
    if (fOptions.oneFileSystem && listed.volume >= 0 && listed.volume != startVolume) {
      // On another volume: neither listed nor walked.
      batch->out.resize(outBefore);
      batch->errors.resize(errorsBefore);
      return;
    }
    batch->attributes += listed.attributes;
    batch->failed = batch->failed || listed.failed;
    WalkDirectory* below = nullptr;
    if (fOptions.recursive && listed.volume >= 0 && sorv::process::isDirectoryType(listed.type)) {
      below = readBelow(directory, index, at, startVolume, &listed, names);
    }
    if (batch->errors.size() > errorsBefore || listed.untold != B_OK || below != nullptr ||
        (listed.strippedRoot && !fStripNoticed)) {
      addMark(batch, index, outBefore, listed, below);
    }
  }

  // The directory below an entry, opened through the handle of the entry's directory, read and
  // handed out; null when it has no entries or could not be read, which is reported among the
  // entry's messages, as is a directory that is not the one just listed: one swapped for a
  // symbolic link or another directory meanwhile is never entered.
  WalkDirectory* readBelow(WalkDirectory* directory, size_t index,
                           const sorv::process::DirectoryHandle& at, int32_t startVolume,
                           ListedFile* listed, const EntryNames* names) {
    WalkDirectory* below = nullptr;
    status_t status = B_OK;
    try {
      below = makeDirectory();
      below->parent = directory;
      below->nameAbove.assign(directory->name(index));
      status = sorv::process::openDirectory(at, below->nameAbove, &below->handle, &below->device,
                                            &below->inode);
      const platform::NodeIdentity& identity = listed->found.identity;
      if (status == platform::statusFromErrno(ENOTDIR) ||
          (status == B_OK &&
           (below->device != identity.device || below->inode != identity.inode))) {
        status = B_ENTRY_NOT_CONFIRMED;
      }
      // Each entry that the read tells of was there at some moment after it began.
      auto reading = std::chrono::system_clock::now().time_since_epoch();
      if (status == B_OK) {
        status = sorv::process::readDirectory(below->handle, &below->entries);
      }
      if (status == B_OK && !below->entries.empty()) {
        below->place = directory->place;
        below->place.push_back(uint32_t(index));
        below->path = names->shown;
        below->startVolume = startVolume;
        below->facts.found = listed->found;
        below->facts.volume = listed->volumeInfo;
        // The entries share the device and mount of the directory; their own inode numbers and
        // types are told by the read, their times by nobody.
        platform::NodeIdentity& told = below->facts.found.identity;
        told.changeUnknown = true;
        told.hasBirth = false;
        told.bornSeconds = told.changedSeconds = 0;
        told.bornNanoseconds = told.changedNanoseconds = 0;
        auto seconds = std::chrono::duration_cast<std::chrono::seconds>(reading);
        told.seenSeconds = seconds.count();
        told.seenNanoseconds = uint32_t(
            std::chrono::duration_cast<std::chrono::nanoseconds>(reading - seconds).count());
        setCount(below, below->entries.size());
        keepOrClose(below);
        fPool.offer(below);
        return below;
      }
    } catch (const std::bad_alloc&) {
      status = B_NO_MEMORY;
    }
    if (below != nullptr) {
      // Not counted among the directories kept open.
      below->handle.close();
      release(below);
    }
    if (status != B_OK) {
      try {
        appendPathError(listed->errors, names->shown, platform::strerror(status));
      } catch (const std::bad_alloc&) {
        listed->untold = status;
      }
      listed->failed = true;
    }
    return nullptr;
  }

  // Keeps the directory open while the walk has room for it under the limit on open files.
  void keepOrClose(WalkDirectory* directory) {
    std::lock_guard<std::mutex> lock(fHandlesLock);
    if (fKept < fOptions.keptDirectories) {
      ++fKept;
    } else {
      directory->handle.close();
    }
  }

  // Once every entry of a directory below the command line is listed, nothing needs it open.
  void finishListing(Batch* batch) {
    WalkDirectory* directory = batch->directory;
    if (directory->paths != nullptr ||
        directory->listed.fetch_add(batch->size(), std::memory_order_acq_rel) + batch->size() !=
            directory->count) {
      return;
    }
    std::lock_guard<std::mutex> lock(fHandlesLock);
    if (directory->handle.isOpen()) {
      directory->handle.close();
      --fKept;
    }
  }

  // Opens a directory that was closed for want of room again, from the nearest directory above
  // it that is open, name by name, each of them the directory that was listed.
  status_t reopen(const WalkDirectory* directory, sorv::process::DirectoryHandle* handle) {
    std::vector<const WalkDirectory*> below;
    sorv::process::DirectoryHandle current;
    status_t status;
    try {
      std::lock_guard<std::mutex> lock(fHandlesLock);
      const WalkDirectory* open = directory;
      // The command line's own directory is open until the walk ends.
      for (; !open->handle.isOpen(); open = open->parent) {
        below.push_back(open);
      }
      status = open->handle.duplicate(&current);
    } catch (const std::bad_alloc&) {
      return B_NO_MEMORY;
    }
    for (auto level = below.rbegin(); status == B_OK && level != below.rend(); ++level) {
      sorv::process::DirectoryHandle next;
      uint64_t device = 0;
      uint64_t inode = 0;
      status = sorv::process::openDirectory(current, (*level)->nameAbove, &next, &device, &inode);
      if (status == platform::statusFromErrno(ENOTDIR) ||
          (status == B_OK && (device != (*level)->device || inode != (*level)->inode))) {
        status = B_ENTRY_NOT_CONFIRMED;
      }
      current = std::move(next);
    }
    if (status == B_OK) {
      *handle = std::move(current);
    }
    return status;
  }

  // A batch of a directory that could not be opened again: one message for its entries.
  void failBatch(Batch* batch, status_t status) {
    ListedFile listed(&batch->out, &batch->errors);
    try {
      appendPathError(listed.errors, batch->directory->path, platform::strerror(status));
    } catch (const std::bad_alloc&) {
      listed.untold = status;
    }
    listed.failed = true;
    addMark(batch, batch->begin, batch->out.size(), listed, nullptr);
  }

  void addMark(Batch* batch, size_t index, size_t outBegin, const ListedFile& listed,
               WalkDirectory* below) {
    batch->failed = batch->failed || listed.failed;
    Mark mark;
    mark.outBegin = outBegin;
    mark.outEnd = batch->out.size();
    mark.errorsEnd = batch->errors.size();
    mark.entries = index - batch->begin + 1;
    mark.attributes = batch->attributes;
    mark.index = index;
    mark.untold = listed.untold;
    mark.strippedRoot = listed.strippedRoot;
    mark.below = below;
    // The room for a mark of every entry was made when the batch was set up.
    batch->marks.push_back(mark);
  }

  void setCount(WalkDirectory* directory, size_t count) {
    directory->count = count;
    directory->batchSize =
        std::clamp<size_t>(count / (2 * size_t(fOptions.threads)), 1, kLargestBatch);
  }

  WalkDirectory* makeDirectory() {
    auto made = std::make_unique<WalkDirectory>();
    WalkDirectory* directory = made.get();
    std::lock_guard<std::mutex> lock(fDirectoriesLock);
    fDirectories.emplace(directory, std::move(made));
    return directory;
  }

  void release(WalkDirectory* directory) {
    {
      std::lock_guard<std::mutex> lock(fHandlesLock);
      if (directory->handle.isOpen() && directory->paths == nullptr) {
        directory->handle.close();
        --fKept;
      }
    }
    std::lock_guard<std::mutex> lock(fDirectoriesLock);
    fDirectories.erase(directory);
  }

  // Prints the batch from where its printing stopped, up to the next directory below one of its
  // entries, which it gives, or to its end.
  WalkDirectory* print(Batch* batch) {
    while (batch->printedMarks < batch->marks.size()) {
      const Mark& mark = batch->marks[batch->printedMarks++];
      // As getfattr, the notice comes before the first line it tells of.
      if (mark.strippedRoot && !fStripNoticed.exchange(true)) {
        printOut(batch, mark.outBegin);
        fProgress.erase();
        printStrippedRootNotice();
      }
      printOut(batch, mark.outEnd);
      bool messages = mark.errorsEnd > batch->printedErrors || mark.untold != B_OK;
      if (messages) {
        fProgress.erase();
      }
      count(batch, mark.entries, mark.attributes);
      if (mark.errorsEnd > batch->printedErrors) {
        printErrors(std::string_view(batch->errors)
                        .substr(batch->printedErrors, mark.errorsEnd - batch->printedErrors));
        batch->printedErrors = mark.errorsEnd;
      }
      if (mark.untold != B_OK) {
        reportUntold(batch->directory, mark.index, mark.untold);
      }
      if (mark.below != nullptr) {
        return mark.below;
      }
    }
    printOut(batch, batch->out.size());
    count(batch, batch->size(), batch->attributes);
    fFailed = fFailed || batch->failed;
    return nullptr;
  }

  void printOut(Batch* batch, size_t end) {
    if (end > batch->printedOut) {
      fwrite(batch->out.data() + batch->printedOut, 1, end - batch->printedOut, stdout);
      batch->printedOut = end;
    }
  }

  void count(Batch* batch, size_t entries, size_t attributes) {
    if (entries > batch->printedEntries) {
      fProgress.count(entries - batch->printedEntries, attributes - batch->printedAttributes);
      batch->printedEntries = entries;
      batch->printedAttributes = attributes;
    }
  }

  void reportUntold(const WalkDirectory* directory, size_t index, status_t status) {
    std::string path;
    try {
      if (directory->paths != nullptr) {
        path = (*directory->paths)[index];
      } else {
        joinPath(directory->path, directory->name(index), fOptions.format.dump != nullptr, &path);
      }
    } catch (const std::bad_alloc&) {
      path.clear();
    }
    reportPathError(path, platform::strerror(status));
  }

  const WalkOptions& fOptions;
  Progress fProgress;
  bool fFailed = false;
  // Guards which directories are open, and how many.
  std::mutex fHandlesLock;
  size_t fKept = 0;
  /// The notice of a leading '/' left out was printed; the threads read it to mark no more
  /// entries for it.
  std::atomic<bool> fStripNoticed{false};
  std::mutex fDirectoriesLock;
  std::unordered_map<WalkDirectory*, std::unique_ptr<WalkDirectory>> fDirectories;
  TaskPool fPool;
};

}  // namespace

bool walkPaths(const std::vector<std::string>& paths, const WalkOptions& options) {
  try {
    Walk walk(options);
    return walk.walk(paths);
  } catch (const std::bad_alloc&) {
    fflush(stdout);
    fprintf(stderr, "sorv_attr: %s\n", platform::strerror(B_NO_MEMORY));
    return false;
  }
}

}  // namespace sorv::attrtool
