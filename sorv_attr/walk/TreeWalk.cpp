#include "sorv_attr/walk/TreeWalk.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>
#include <new>

#include "platform/PerThread.h"
#include "process/Directory.h"
#include "process/ThreadDirectory.h"
#include "sorv_attr/Messages.h"
#include "sorv_attr/walk/Progress.h"
#include "sorv_attr/walk/TaskPool.h"

namespace sorv::attrtool {
namespace {

// How many entries of one directory are listed ahead of the one being printed, per thread.
constexpr size_t kWindowPerThread = 8;
constexpr size_t kLeastWindow = 32;

// Each thread names entries by their short names from within their directory, when it can: when
// it could make a working directory of its own.
sorv::process::ThreadDirectory* threadDirectory() {
  return platform::PerThread<sorv::process::ThreadDirectory>::get();
}

// One entry to list, and, for a directory, its entries to walk next.
class EntryTask : public PoolTask {
 public:
  /// An entry of the directory (empty for the paths of the command line) under its name there.
  EntryTask(const std::string& directory, std::string name, bool mayBeDirectory,
            int32_t startVolume, const WalkOptions& options)
      : fDirectory(directory),
        fName(std::move(name)),
        fPath(directory.empty() ? fName : joinPath(directory, fName)),
        fMayBeDirectory(mayBeDirectory),
        fStartVolume(startVolume),
        fOptions(options) {}

  void run() override {
    sorv::process::ThreadDirectory* directory = threadDirectory();
    const std::string& local = directory != nullptr && directory->enter(fDirectory) ? fName : fPath;
    listFile(local, fPath, fOptions.format, &listed);
    if (fStartVolume < 0) {
      fStartVolume = listed.volume;
    } else if (fOptions.oneFileSystem && listed.volume >= 0 && listed.volume != fStartVolume) {
      // On another volume: neither listed nor walked.
      listed = ListedFile();
      return;
    }
    if (!fOptions.recursive || !fMayBeDirectory || listed.volume < 0) {
      return;
    }
    sorv::process::DirectoryKind kind;
    status_t status = sorv::process::readDirectory(local, &entries, &kind);
    if (status != B_OK) {
      try {
        appendPathError(&listed.errors, fPath, platform::strerror(status));
      } catch (const std::bad_alloc&) {
        listed.untold = status;
      }
      listed.failed = true;
    }
    isDirectory = kind == sorv::process::DirectoryKind::kDirectory;
  }

  const std::string& path() const { return fPath; }
  /// The volume that the walk below this entry stays on.
  int32_t startVolume() const { return fStartVolume; }

  ListedFile listed;
  bool isDirectory = false;
  std::vector<sorv::process::DirectoryEntry> entries;

 private:
  static std::string joinPath(const std::string& directory, const std::string& name) {
    std::string path = directory;
    if (path.back() != '/') {
      path.push_back('/');
    }
    path.append(name);
    return path;
  }

  const std::string& fDirectory;
  std::string fName;
  std::string fPath;
  bool fMayBeDirectory;
  int32_t fStartVolume;
  const WalkOptions& fOptions;
};

// The entries of one directory being walked (or the paths of the command line), with the window
// of those handed to the pool and not yet printed.
struct Level {
  std::string directory;
  int32_t startVolume = -1;
  std::vector<sorv::process::DirectoryEntry> entries;
  std::vector<std::string> paths;
  size_t submitted = 0;
  std::deque<std::unique_ptr<EntryTask>> window;

  size_t count() const { return paths.empty() ? entries.size() : paths.size(); }

  std::unique_ptr<EntryTask> makeTask(size_t index, const WalkOptions& options) const {
    if (!paths.empty()) {
      return std::make_unique<EntryTask>(directory, paths[index], true, -1, options);
    }
    return std::make_unique<EntryTask>(directory, entries[index].name, entries[index].isDirectory,
                                       startVolume, options);
  }
};

class Walk {
 public:
  explicit Walk(const WalkOptions& options)
      : fOptions(options), fProgress(options.progress), fPool(options.threads) {
    fWindow = std::max(kLeastWindow, kWindowPerThread * options.threads);
  }

  bool run(const std::vector<std::string>& paths) {
    if (paths.empty()) {
      return true;
    }
    fLevels.emplace_back();
    fLevels.back().paths = paths;
    while (!fLevels.empty()) {
      Level& level = fLevels.back();
      while (level.submitted < level.count() && level.window.size() < fWindow) {
        level.window.push_back(level.makeTask(level.submitted++, fOptions));
        fPool.submit(level.window.back().get());
      }
      if (level.window.empty()) {
        fLevels.pop_back();
        continue;
      }
      std::unique_ptr<EntryTask> task = std::move(level.window.front());
      level.window.pop_front();
      fPool.wait(task.get());
      print(*task);
      if (task->isDirectory && !task->entries.empty()) {
        Level& below = fLevels.emplace_back();
        below.directory = task->path();
        below.startVolume = task->startVolume();
        below.entries = std::move(task->entries);
      }
    }
    return !fFailed;
  }

 private:
  void print(const EntryTask& task) {
    fwrite(task.listed.out.data(), 1, task.listed.out.size(), stdout);
    if (!task.listed.errors.empty() || task.listed.untold != B_OK) {
      fProgress.erase();
    }
    fProgress.count(task.listed.attributes);
    if (!task.listed.errors.empty()) {
      printErrors(task.listed.errors);
    }
    if (task.listed.untold != B_OK) {
      reportPathError(task.path(), platform::strerror(task.listed.untold));
    }
    fFailed = fFailed || task.listed.failed;
  }

  const WalkOptions& fOptions;
  Progress fProgress;
  size_t fWindow;
  bool fFailed = false;
  // Declared before the pool, so that the pool, whose threads may still run queued tasks, is
  // gone before the levels that own them.
  std::deque<Level> fLevels;
  TaskPool fPool;
};

}  // namespace

bool walkPaths(const std::vector<std::string>& paths, const WalkOptions& options) {
  try {
    Walk walk(options);
    return walk.run(paths);
  } catch (const std::bad_alloc&) {
    fflush(stdout);
    fprintf(stderr, "sorv_attr: %s\n", platform::strerror(B_NO_MEMORY));
    return false;
  }
}

}  // namespace sorv::attrtool
