/*
 * Checks which texts parseThreadCount takes, and that startThreads runs its body once on each new
 * thread.
 */
#include "process/Threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(ThreadCountTest, DigitsFromOneToTheBoundAndNothingElse) {
  struct Case {
    std::string text;
    bool taken;
    unsigned int count;
  } cases[] = {
      {"1", true, 1},      {"1024", true, 1024},     {"01024", true, 1024}, {"15", true, 15},
      {"0", false, 0},     {"1025", false, 0},       {"00000", false, 0},   {"001025", false, 0},
      {"99999", false, 0}, {"4294967297", false, 0}, {"", false, 0},        {"+4", false, 0},
      {"-4", false, 0},    {" 4", false, 0},         {"4 ", false, 0},      {"4x", false, 0},
      {"0x10", false, 0},
  };
  for (const Case& c : cases) {
    // Seven is none of the expected counts, so it shows that a refused text leaves the output as
    // it was.
    unsigned int threads = 7;
    EXPECT_EQ(sorv::process::parseThreadCount(c.text, &threads), c.taken) << "'" << c.text << "'";
    EXPECT_EQ(threads, c.taken ? c.count : 7u) << "'" << c.text << "'";
  }
}

TEST(StartThreadsTest, EachThreadRunsTheBodyOnce) {
  std::atomic<int> runs{0};
  std::vector<std::thread> threads;
  sorv::process::startThreads(&threads, 4, [&] { ++runs; });
  EXPECT_EQ(threads.size(), 4u);
  // Joining comes before the count is read, so that every increment has happened by then; a thread
  // still joinable when the vector goes would end the process.
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(runs, 4);
}

}  // namespace
