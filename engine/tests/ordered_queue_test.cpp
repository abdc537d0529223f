// The ordered queue in the process, with a visitor of made-up entries: the order of the output
// whatever the threads do, the end of a run, both sides of each bound of the window, and a queue
// that runs out of memory.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/OrderedQueue.h"

namespace {

using sorv::engine::Group;
using sorv::engine::Listing;
using sorv::engine::OrderedQueue;
using sorv::engine::Scratch;
using sorv::engine::Task;
using sorv::engine::TaskOutput;
using sorv::engine::Window;

constexpr Window kWide{SIZE_MAX / 4, SIZE_MAX / 4};

std::string join(const std::string& above, size_t index) {
  return above.empty() ? std::to_string(index) : above + "/" + std::to_string(index);
}

// A tree of entries named by their indices from the top ("3/0/12"), made from a seed: which
// entries have entries below them, and how many.
class FakeTree {
 public:
  FakeTree(uint32_t seed, size_t top, int depth, size_t most) : fTop(top) {
    std::mt19937 random(seed);
    grow("", top, depth, most, random);
  }
  FakeTree(size_t top, std::map<std::string, size_t> below) : fTop(top), fBelow(std::move(below)) {}

  size_t top() const { return fTop; }

  size_t below(const std::string& path) const {
    auto found = fBelow.find(path);
    return found == fBelow.end() ? 0 : found->second;
  }

  // The lines printed in depth-first order, where the entries below the pruned ones could not
  // be handed out and the run ends after the entry `last`, when it is given.
  std::vector<std::string> depthFirst(const std::set<std::string>& pruned,
                                      const std::string& last = "") const {
    std::vector<std::string> lines;
    bool ended = false;
    walk("", fTop, pruned, last, &lines, &ended);
    return lines;
  }

 private:
  void grow(const std::string& above, size_t count, int depth, size_t most, std::mt19937& random) {
    if (depth == 0) {
      return;
    }
    for (size_t i = 0; i < count; ++i) {
      if (random() % 8 == 0) {
        size_t entries = 1 + random() % most;
        fBelow[join(above, i)] = entries;
        grow(join(above, i), entries, depth - 1, most, random);
      }
    }
  }

  void walk(const std::string& above, size_t count, const std::set<std::string>& pruned,
            const std::string& last, std::vector<std::string>* lines, bool* ended) const {
    for (size_t i = 0; i < count && !*ended; ++i) {
      std::string path = join(above, i);
      lines->push_back(path);
      if (path == last) {
        *ended = true;
      } else if (pruned.count(path) != 0) {
        lines->push_back(path + ": no memory");
      } else if (size_t entries = below(path); entries > 0) {
        walk(path, entries, pruned, last, lines, ended);
      }
    }
  }

  size_t fTop;
  std::map<std::string, size_t> fBelow;
};

// The groups that exist, so that a listing can tell whether its group outlived it.
std::mutex gGroupsLock;
std::set<const Group*> gGroups;

struct FakeGroup : Group {
  FakeGroup(std::string named, size_t count) : Group(count), path(std::move(named)) {
    std::lock_guard<std::mutex> lock(gGroupsLock);
    gGroups.insert(this);
  }
  ~FakeGroup() override {
    std::lock_guard<std::mutex> lock(gGroupsLock);
    gGroups.erase(this);
  }
  std::string path;
};

bool exists(const Group* group) {
  std::lock_guard<std::mutex> lock(gGroupsLock);
  return gGroups.count(group) != 0;
}

struct FakeScratch : Scratch {
  std::thread::id owner = std::this_thread::get_id();
};

class FakeVisitor;

struct FakeOutput : TaskOutput {
  explicit FakeOutput(FakeVisitor* owner) : visitor(owner) {}
  bool prepare(size_t entries) override;
  size_t bytes() const override { return byteCount; }
  void clear() override {
    lines.clear();
    indices.clear();
    byteCount = 0;
  }

  FakeVisitor* visitor;
  std::vector<std::string> lines;
  // The entries listed into it.
  std::vector<size_t> indices;
  size_t byteCount = 0;
};

// Lists the entries of a FakeTree, each after a delay of its own made from the seed, so that
// the threads finish their runs in ever other orders; prints their names. It records what the
// queue must keep to: each entry listed once, on the thread whose scratch it got, and the most
// entries handed out and not yet printed.
class FakeVisitor : public sorv::engine::Visitor {
 public:
  struct Options {
    uint32_t seed = 1;
    // The most thousands of turns of a loop before an entry is listed; one entry in 64 takes
    // 50 times as long.
    unsigned int delay = 0;
    // The bytes that each entry's output counts; 0 counts its line.
    size_t entryBytes = 0;
    // The entry after which the run ends.
    std::string endAt;
    // Which outputs cannot be made or prepared: by the number of the call, from 0.
    std::set<size_t> failedOutputs;
    std::set<size_t> failedPrepares;
    // Every output after the first cannot be made.
    bool oneOutput = false;
    // What smallestRun() gives.
    size_t smallestRun = 1;
  };

  FakeVisitor(const FakeTree& tree, Options options) : fTree(tree), fOptions(std::move(options)) {}

  std::unique_ptr<Scratch> makeScratch() override { return std::make_unique<FakeScratch>(); }

  std::unique_ptr<TaskOutput> makeOutput() override {
    std::lock_guard<std::mutex> lock(fLock);
    size_t call = fOutputsMade++;
    if (fOptions.failedOutputs.count(call) != 0 || (fOptions.oneOutput && call > 0)) {
      return nullptr;
    }
    return std::make_unique<FakeOutput>(this);
  }

  bool prepared() {
    std::lock_guard<std::mutex> lock(fLock);
    return fOptions.failedPrepares.count(fPrepares++) == 0;
  }

  void list(Listing& listing, Scratch& scratch) override {
    if (static_cast<FakeScratch&>(scratch).owner != std::this_thread::get_id()) {
      fail("a scratch was passed to a thread other than its own");
    }
    const std::string above = static_cast<FakeGroup&>(listing.group()).path;
    handOut(listing.end() - listing.begin());
    for (size_t i = listing.begin(); i < listing.end(); ++i) {
      std::string path = join(above, i);
      pause(path);
      auto& output = static_cast<FakeOutput&>(listing.output());
      output.lines.push_back(path);
      output.indices.push_back(i);
      output.byteCount += fOptions.entryBytes > 0 ? fOptions.entryBytes : path.size() + 1;
      record(path);
      if (path == fOptions.endAt) {
        handOut(-ptrdiff_t(listing.end() - i - 1));
        listing.endRun(i);
      } else if (size_t entries = fTree.below(path); entries > 0) {
        if (listing.descend(i, std::make_unique<FakeGroup>(path, entries)) != B_OK) {
          output.lines.push_back(path + ": no memory");
          std::lock_guard<std::mutex> lock(fLock);
          fPruned.insert(path);
        } else {
          // Time for the other threads to list and print the entries below meanwhile.
          for (int turn = 0; fOptions.delay > 0 && turn < 3; ++turn) {
            std::this_thread::yield();
          }
        }
      }
    }
    // A visitor may use its group to the end of its listing, as the walk does to close a
    // directory whose last entry it listed.
    if (!exists(&listing.group()) || static_cast<FakeGroup&>(listing.group()).path != above) {
      fail("a group was destroyed while a thread listed it");
    }
  }

  void print(const Task& task) override {
    const auto& output = static_cast<const FakeOutput&>(task.output());
    // A task is printed with the entries listed into its output, no more and no fewer.
    for (size_t i = 0; i < task.size(); ++i) {
      if (i >= output.indices.size() || output.indices[i] != task.begin() + i) {
        fail("a task was printed with entries other than those listed into it");
      }
    }
    if (output.indices.size() != task.size()) {
      fail("a task was printed with entries other than those listed into it");
    }
    printed.insert(printed.end(), output.lines.begin(), output.lines.end());
    taskSizes.push_back(task.size());
    handOut(-ptrdiff_t(task.size()));
  }

  size_t smallestRun() const override { return fOptions.smallestRun; }

  // Everything printed, on the printing thread, and the size of each task printed.
  std::vector<std::string> printed;
  std::vector<size_t> taskSizes;

  std::set<std::string> pruned() {
    std::lock_guard<std::mutex> lock(fLock);
    return fPruned;
  }
  std::map<std::string, int> listed() {
    std::lock_guard<std::mutex> lock(fLock);
    return fListed;
  }
  ptrdiff_t mostHandedOut() {
    std::lock_guard<std::mutex> lock(fLock);
    return fMost;
  }
  std::string failure() {
    std::lock_guard<std::mutex> lock(fLock);
    return fFailure;
  }

 private:
  void pause(const std::string& path) {
    if (fOptions.delay == 0) {
      return;
    }
    // FNV-1a over the seed and the name: the same delays in every run.
    uint64_t hash = 14695981039346656037ull ^ fOptions.seed;
    for (char c : path) {
      hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    unsigned long spins = (hash >> 8) % fOptions.delay * 1000;
    if (hash % 64 == 0) {
      spins *= 50;
    }
    for (volatile unsigned long i = 0; i < spins; i = i + 1) {
    }
  }

  void handOut(ptrdiff_t entries) {
    std::lock_guard<std::mutex> lock(fLock);
    fHandedOut += entries;
    fMost = std::max(fMost, fHandedOut);
  }

  void record(const std::string& path) {
    std::lock_guard<std::mutex> lock(fLock);
    ++fListed[path];
  }

  void fail(const char* what) {
    std::lock_guard<std::mutex> lock(fLock);
    fFailure = what;
  }

  const FakeTree& fTree;
  Options fOptions;
  std::mutex fLock;
  size_t fOutputsMade = 0;
  size_t fPrepares = 0;
  std::set<std::string> fPruned;
  std::map<std::string, int> fListed;
  ptrdiff_t fHandedOut = 0;
  ptrdiff_t fMost = 0;
  std::string fFailure;
};

bool FakeOutput::prepare(size_t entries) {
  if (!visitor->prepared()) {
    return false;
  }
  lines.reserve(entries);
  return true;
}

std::unique_ptr<FakeGroup> topOf(const FakeTree& tree) {
  return std::make_unique<FakeGroup>("", tree.top());
}

// Runs the queue over the whole tree.
void runQueue(const FakeTree& tree, FakeVisitor* visitor, unsigned int threads,
              Window window = Window::forThreads(64)) {
  OrderedQueue queue(visitor, threads, window);
  ASSERT_EQ(queue.run(topOf(tree)), B_OK);
}

TEST(OrderedQueueTest, PrintsInDepthFirstOrderWhateverTheThreadsDo) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    FakeTree tree(seed, 300, 4, 40);
    std::vector<std::string> expected = tree.depthFirst({});
    ASSERT_GT(expected.size(), 2000u);
    for (unsigned int threads : {1u, 2u, 64u}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(threads) + " threads");
      FakeVisitor::Options options;
      options.seed = seed;
      options.delay = 4;
      FakeVisitor visitor(tree, options);
      // A small window, so that the threads keep running into it.
      Window window{64, 4096};
      runQueue(tree, &visitor, threads, window);
      EXPECT_TRUE(visitor.printed == expected);
      EXPECT_EQ(visitor.failure(), "");
      // Each entry was listed by one thread alone, once, as a visitor that writes needs.
      std::map<std::string, int> listed = visitor.listed();
      EXPECT_EQ(listed.size(), expected.size());
      EXPECT_TRUE(std::all_of(listed.begin(), listed.end(),
                              [](const auto& entry) { return entry.second == 1; }));
      // The threads take runs while twice the window has room for them; the printing thread,
      // which never waits, takes a run of each group on its way down besides.
      EXPECT_LE(visitor.mostHandedOut(), 2 * 64 + 5 * 64);
    }
  }
}

TEST(OrderedQueueTest, PrintsInDepthFirstOrderWhateverOrderTheStepsComeIn) {
  // One thread that takes runs ahead and prints in an order drawn from the seed: every
  // interleaving of the two, the same in every run of the test.
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    FakeTree tree(seed, 60, 3, 30);
    FakeVisitor visitor(tree, {});
    size_t window = 4 + seed % 13;
    OrderedQueue queue(&visitor, 1 + seed % 8, Window{window, SIZE_MAX}, 1 + seed % 5);
    ASSERT_EQ(queue.start(topOf(tree)), B_OK);
    std::mt19937 random(seed);
    FakeScratch scratch;
    for (;;) {
      if (random() % 3 != 0) {
        queue.listAhead(scratch);
      } else if (!queue.printNext(scratch)) {
        break;
      }
    }
    EXPECT_TRUE(visitor.printed == tree.depthFirst({}));
    EXPECT_EQ(visitor.failure(), "");
    EXPECT_EQ(visitor.listed().size(), visitor.printed.size());
    // Two windows for the group being printed, and the printing thread's own run besides.
    EXPECT_LE(visitor.mostHandedOut(), ptrdiff_t(2 * window + 1 + seed % 5));
  }
}

TEST(OrderedQueueTest, AnEndOfRunPrintsEverythingBeforeItAndNothingAfter) {
  FakeTree tree(7, 500, 0, 1);
  struct Case {
    const char* what;
    size_t at;
  } cases[] = {{"first", 0}, {"first run's last", 3}, {"middle", 251}, {"last", 499}};
  for (const Case& c : cases) {
    for (unsigned int threads : {1u, 64u}) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(threads) + " threads");
      FakeVisitor::Options options;
      options.delay = 3;
      options.endAt = std::to_string(c.at);
      FakeVisitor visitor(tree, options);
      // Runs of 4 entries, so that the end falls inside a run.
      OrderedQueue queue(&visitor, threads, Window{32, SIZE_MAX}, 4);
      ASSERT_EQ(queue.run(topOf(tree)), B_OK);
      EXPECT_TRUE(visitor.printed == tree.depthFirst({}, options.endAt)) << visitor.printed.size();
      EXPECT_EQ(visitor.failure(), "");
      if (threads == 1) {
        // Alone, the printing thread lists nothing after the end.
        EXPECT_EQ(visitor.listed().size(), c.at + 1);
      }
    }
  }
}

// The window, one step at a time on this thread: how many runs are handed out before the
// window has no room, at both sides of each bound.
class WindowTest : public ::testing::Test {
 protected:
  // Hands out runs until the window is full; gives how many.
  static size_t fill(OrderedQueue& queue, Scratch& scratch) {
    size_t runs = 0;
    while (queue.listAhead(scratch)) {
      ++runs;
    }
    return runs;
  }

  FakeScratch scratch;
};

TEST_F(WindowTest, EntriesInFlightReachTheWindowAndNeverPassIt) {
  FakeTree flat(1, 1000, 0, 1);
  for (size_t entries : {7u, 8u, 9u}) {
    SCOPED_TRACE(std::to_string(entries) + " entries");
    FakeVisitor visitor(flat, {});
    OrderedQueue queue(&visitor, 1, Window{entries, SIZE_MAX}, 1);
    ASSERT_EQ(queue.start(topOf(flat)), B_OK);
    EXPECT_EQ(fill(queue, scratch), entries);
    EXPECT_EQ(visitor.mostHandedOut(), ptrdiff_t(entries));
    // Once the group is being printed it may take a second window.
    ASSERT_TRUE(queue.printNext(scratch));
    EXPECT_EQ(fill(queue, scratch), entries + 1);
    EXPECT_EQ(visitor.mostHandedOut(), ptrdiff_t(2 * entries));
    ASSERT_TRUE(queue.printNext(scratch));
    EXPECT_EQ(fill(queue, scratch), 1u);
  }
}

TEST(WindowSizeTest, AVisitorOfShortEntriesListsMoreOfThemAhead) {
  // 128 entries per thread, at least 256, or 32 of the visitor's smallest runs per thread where
  // those are more, the runs counted at most as long as the longest.
  struct Case {
    unsigned int threads;
    size_t smallestRun;
    size_t entries;
  } cases[] = {
      {1, 1, 256},   {2, 1, 256},    {3, 1, 384},         {15, 1, 1920},       {15, 4, 1920},
      {15, 5, 2400}, {15, 16, 7680}, {15, 64, 15 * 2048}, {15, 65, 15 * 2048}, {1, 16, 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads, runs of " + std::to_string(c.smallestRun));
    Window window = Window::forThreads(c.threads, c.smallestRun);
    EXPECT_EQ(window.entries, c.entries);
    EXPECT_EQ(window.bytes, size_t(512) << 10);
  }
}

TEST_F(WindowTest, RunsThatDoNotFitTheWindowWholeWait) {
  FakeTree flat(1, 1000, 0, 1);
  // Runs of 4 entries: a fifth run would pass 18 entries.
  FakeVisitor visitor(flat, {});
  OrderedQueue queue(&visitor, 1, Window{18, SIZE_MAX}, 4);
  ASSERT_EQ(queue.start(topOf(flat)), B_OK);
  EXPECT_EQ(fill(queue, scratch), 4u);
  EXPECT_EQ(visitor.mostHandedOut(), 16);
}

TEST(OrderedQueueTest, RunsAreAsLongAsTheVisitorAsks) {
  // 100 entries on 15 threads are cut into runs of 3; a visitor may ask for longer ones, never
  // for more than the longest.
  FakeTree flat(1, 100, 0, 1);
  struct Case {
    size_t smallest;
    size_t largest;
    std::vector<size_t> sizes;
  };
  const Case cases[] = {
      {1, 64, std::vector<size_t>(33, 3)},
      {15, 64, {15, 15, 15, 15, 15, 15, 10}},
      {16, 64, {16, 16, 16, 16, 16, 16, 4}},
      {16, 10, std::vector<size_t>(10, 10)},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE("smallest " + std::to_string(test.smallest) + ", largest " +
                 std::to_string(test.largest));
    FakeVisitor::Options options;
    options.smallestRun = test.smallest;
    FakeVisitor visitor(flat, options);
    OrderedQueue queue(&visitor, 15, Window::forThreads(15), test.largest);
    FakeScratch scratch;
    ASSERT_EQ(queue.start(topOf(flat)), B_OK);
    while (queue.printNext(scratch)) {
    }
    std::vector<size_t> sizes = test.sizes;
    if (test.smallest == 1) {
      sizes.push_back(1);
    }
    EXPECT_EQ(visitor.taskSizes, sizes);
    EXPECT_EQ(visitor.printed, flat.depthFirst({}));
  }
}

TEST_F(WindowTest, AGroupOtherThanTheOneBeingPrintedTakesOneWindow) {
  // Entry 0 has 1000 entries below it, which the printing thread hands out as it lists entry 0.
  FakeTree tree(2, {{"0", 1000}});
  for (size_t entries : {7u, 8u}) {
    SCOPED_TRACE(std::to_string(entries) + " entries");
    FakeVisitor visitor(tree, {});
    OrderedQueue queue(&visitor, 1, Window{entries, SIZE_MAX}, 1);
    ASSERT_EQ(queue.start(topOf(tree)), B_OK);
    ASSERT_TRUE(queue.printNext(scratch));
    EXPECT_EQ(visitor.printed, std::vector<std::string>{"0"});
    EXPECT_EQ(fill(queue, scratch), entries);
    ASSERT_TRUE(queue.printNext(scratch));
    EXPECT_EQ(fill(queue, scratch), entries + 1);
    EXPECT_EQ(visitor.mostHandedOut(), ptrdiff_t(2 * entries));
  }
}

TEST_F(WindowTest, BytesWaitingStopTheRunsOncePastTheBound) {
  FakeTree flat(1, 1000, 0, 1);
  // Each entry counts 100 bytes: a run is handed out while at most `bytes` wait.
  struct Case {
    size_t bytes;
    size_t runs;
  } cases[] = {{399, 4}, {400, 5}, {0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes) + " bytes");
    FakeVisitor::Options options;
    options.entryBytes = 100;
    FakeVisitor visitor(flat, options);
    OrderedQueue queue(&visitor, 1, Window{1000, c.bytes}, 1);
    ASSERT_EQ(queue.start(topOf(flat)), B_OK);
    EXPECT_EQ(fill(queue, scratch), c.runs);
    // The printing thread goes on whatever waits.
    ASSERT_TRUE(queue.printNext(scratch));
    EXPECT_EQ(fill(queue, scratch), 1u);
  }
}

TEST(OrderedQueueTest, ThePrintingThreadListsWhatNoThreadHasTaken) {
  FakeTree flat(1, 10, 0, 1);
  FakeVisitor visitor(flat, {});
  OrderedQueue queue(&visitor, 1, kWide, 3);
  ASSERT_EQ(queue.start(topOf(flat)), B_OK);
  FakeScratch scratch;
  while (queue.printNext(scratch)) {
  }
  EXPECT_TRUE(visitor.printed == flat.depthFirst({}));
}

TEST(OrderedQueueTest, TasksWithoutMemoryLeaveTheirEntriesToOthersInOrder) {
  FakeTree tree(11, 200, 3, 100);
  struct Case {
    const char* what;
    FakeVisitor::Options options;
  } cases[4];
  cases[0].what = "every third output cannot be made";
  cases[1].what = "every other output cannot be prepared";
  cases[2].what = "only the printing thread's own output";
  cases[3].what = "the first output of all";
  for (size_t call = 1; call < 3000; call += 3) {
    cases[0].options.failedOutputs.insert(call);
  }
  for (size_t call = 1; call < 6000; call += 2) {
    cases[1].options.failedPrepares.insert(call);
  }
  cases[2].options.oneOutput = true;
  cases[3].options.failedOutputs.insert(0);
  for (Case& c : cases) {
    for (unsigned int threads : {1u, 64u}) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(threads) + " threads");
      c.options.delay = 2;
      FakeVisitor visitor(tree, c.options);
      OrderedQueue queue(&visitor, threads, Window{128, SIZE_MAX});
      status_t status = queue.run(topOf(tree));
      if (c.options.failedOutputs.count(0) != 0) {
        // Without the printing thread's own output nothing starts.
        EXPECT_EQ(status, B_NO_MEMORY);
        EXPECT_TRUE(visitor.printed.empty());
        continue;
      }
      ASSERT_EQ(status, B_OK);
      // The entries below an entry that found no memory to go on after them are left out, with
      // a message in its place; everything else comes in order.
      std::set<std::string> pruned = visitor.pruned();
      EXPECT_TRUE(visitor.printed == tree.depthFirst(pruned)) << pruned.size();
      EXPECT_EQ(visitor.failure(), "");
      if (threads == 1) {
        EXPECT_FALSE(pruned.empty());
      }
    }
  }
}

}  // namespace
