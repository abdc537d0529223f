#include "sorv_listattr/PathVisitor.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/OrderedQueue.h"
#include "sorv_listattr/PathListing.h"

namespace sorv::listattr {
namespace {

// A table far larger than most keeps no more memory than this for the next path.
constexpr size_t kKeptTable = 64 << 10;

// What a run of paths gave, one listing per path.
struct PathOutput final : engine::TaskOutput {
  bool prepare(size_t entries) override {
    try {
      if (listed.size() < entries) {
        listed.resize(entries);
      }
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  size_t bytes() const override { return tableBytes; }

  void clear() override {
    for (ListedPath& path : listed) {
      if (path.table.capacity() > kKeptTable) {
        std::string().swap(path.table);
      }
    }
    tableBytes = 0;
  }

  std::vector<ListedPath> listed;
  size_t tableBytes = 0;
};

class PathVisitor final : public engine::Visitor {
 public:
  PathVisitor(char** paths, bool named, bool* failed)
      : fPaths(paths), fNamed(named), fFailed(failed) {}

  /// 0 when the run went on to the end, else the exit status that ended it.
  int end() const { return fEnd; }

  std::unique_ptr<engine::Scratch> makeScratch() override {
    // Each path is listed from its whole path: a thread needs nothing of its own.
    return std::make_unique<engine::Scratch>();
  }

  std::unique_ptr<engine::TaskOutput> makeOutput() override {
    return std::make_unique<PathOutput>();
  }

  void list(engine::Listing& listing, engine::Scratch&) override {
    auto& output = static_cast<PathOutput&>(listing.output());
    size_t begin = listing.begin();
    for (size_t index = begin; index < listing.end(); ++index) {
      ListedPath& listed = output.listed[index - begin];
      listPath(fPaths[index], &listed);
      output.tableBytes += listed.table.size();
      // A path that cannot be set up, or that lies on a volume that is refused, ends the run.
      if (listed.outcome == ListedPath::Outcome::kNotSetUp ||
          listed.outcome == ListedPath::Outcome::kRefusedVolume) {
        listing.endRun(index);
      }
    }
  }

  void print(const engine::Task& task) override {
    const auto& output = static_cast<const PathOutput&>(task.output());
    for (size_t i = 0; i < task.size(); ++i) {
      if (int end = printPath(fPaths[task.begin() + i], fNamed, output.listed[i], fFailed);
          end != 0) {
        fEnd = end;
      }
    }
  }

 private:
  char** fPaths;
  bool fNamed;
  bool* fFailed;
  int fEnd = 0;
};

}  // namespace

bool listInOrder(char** paths, size_t count, bool named, unsigned int threads, int* end,
                 bool* failed) {
  try {
    PathVisitor visitor(paths, named, failed);
    // Alone, the printing thread prints each path before it reads the next, as the manual page
    // says: runs would only hold the tables back.
    engine::OrderedQueue queue(&visitor, threads, engine::Window::forThreads(threads),
                               threads > 1 ? engine::kLargestRun : 1);
    if (queue.run(std::make_unique<engine::Group>(count)) != B_OK) {
      return false;
    }
    *end = visitor.end();
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace sorv::listattr
