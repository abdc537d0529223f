#include "attrtool/TreeWalk.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>
#include <new>

#include "attrtool/Messages.h"
#include "attrtool/TaskPool.h"
#include "platform/Folder.h"
#include "platform/PerThread.h"
#include "platform/ThreadFolder.h"

namespace attrtool {
namespace {

// How many entries of one folder are listed ahead of the one being printed, per thread.
constexpr size_t kWindowPerThread = 8;
constexpr size_t kLeastWindow = 32;

// Each thread names entries by their short names from within their folder, when it can: when
// its working folder of its own could be had.
platform::ThreadFolder* threadFolder() {
  return platform::PerThread<platform::ThreadFolder>::get();
}

// One entry to list, and, for a folder, its entries to walk next.
class EntryTask : public PoolTask {
 public:
  /// An entry of the folder (empty for the paths of the command line) under its name there.
  EntryTask(const std::string& folder, std::string name, bool mayBeFolder, int32_t startVolume,
            const WalkOptions& options)
      : fFolder(folder),
        fName(std::move(name)),
        fPath(folder.empty() ? fName : joinPath(folder, fName)),
        fMayBeFolder(mayBeFolder),
        fStartVolume(startVolume),
        fOptions(options) {}

  void run() override {
    platform::ThreadFolder* folder = threadFolder();
    const std::string& local = folder != nullptr && folder->enter(fFolder) ? fName : fPath;
    listFile(local, fPath, fOptions.format, &listed);
    if (fStartVolume < 0) {
      fStartVolume = listed.volume;
    } else if (fOptions.oneFileSystem && listed.volume >= 0 && listed.volume != fStartVolume) {
      // On another volume: neither listed nor walked.
      listed = ListedFile();
      return;
    }
    // A folder on a volume without user attributes (such as /proc) is told once, not once per
    // entry below it.
    if (!fOptions.recursive || !fMayBeFolder || listed.volume < 0 || !listed.knowsAttr) {
      return;
    }
    platform::FolderKind kind;
    status_t status = platform::readFolder(local, &entries, &kind);
    if (status != B_OK) {
      try {
        appendPathError(&listed.errors, fPath, platform::strerror(status));
      } catch (const std::bad_alloc&) {
        listed.untold = status;
      }
      listed.failed = true;
    }
    isFolder = kind == platform::FolderKind::kFolder;
  }

  const std::string& path() const { return fPath; }
  /// The volume that the walk below this entry stays on.
  int32_t startVolume() const { return fStartVolume; }

  ListedFile listed;
  bool isFolder = false;
  std::vector<platform::FolderEntry> entries;

 private:
  static std::string joinPath(const std::string& folder, const std::string& name) {
    std::string path = folder;
    if (path.back() != '/') {
      path.push_back('/');
    }
    path.append(name);
    return path;
  }

  const std::string& fFolder;
  std::string fName;
  std::string fPath;
  bool fMayBeFolder;
  int32_t fStartVolume;
  const WalkOptions& fOptions;
};

// The entries of one folder being walked (or the paths of the command line), with the window
// of those handed to the pool and not yet printed.
struct Level {
  std::string folder;
  int32_t startVolume = -1;
  std::vector<platform::FolderEntry> entries;
  std::vector<std::string> paths;
  size_t submitted = 0;
  std::deque<std::unique_ptr<EntryTask>> window;

  size_t count() const { return paths.empty() ? entries.size() : paths.size(); }

  std::unique_ptr<EntryTask> makeTask(size_t index, const WalkOptions& options) const {
    if (!paths.empty()) {
      return std::make_unique<EntryTask>(folder, paths[index], true, -1, options);
    }
    return std::make_unique<EntryTask>(folder, entries[index].name, entries[index].isFolder,
                                       startVolume, options);
  }
};

class Walk {
 public:
  explicit Walk(const WalkOptions& options) : fOptions(options), fPool(options.threads) {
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
      if (task->isFolder && !task->entries.empty()) {
        Level& below = fLevels.emplace_back();
        below.folder = task->path();
        below.startVolume = task->startVolume();
        below.entries = std::move(task->entries);
      }
    }
    return !fFailed;
  }

 private:
  void print(const EntryTask& task) {
    fwrite(task.listed.out.data(), 1, task.listed.out.size(), stdout);
    if (!task.listed.errors.empty()) {
      printErrors(task.listed.errors);
    }
    if (task.listed.untold != B_OK) {
      reportPathError(task.path(), platform::strerror(task.listed.untold));
    }
    fFailed = fFailed || task.listed.failed;
  }

  const WalkOptions& fOptions;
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

}  // namespace attrtool
