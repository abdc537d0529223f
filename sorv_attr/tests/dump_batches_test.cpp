// In process: how the reader of restore cuts a dump into files' blocks and batches, each bound
// tried at both of its sides, with a sink that records what it is handed.

#include "sorv_attr/DumpBatches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sorv::attrtool::BatchSink;
using sorv::attrtool::DumpBatch;
using sorv::attrtool::DumpCutter;

// Writes what it is handed as text: "batch 1[a|b] 4[c]" for a batch of a block from line 1 and
// one from line 4, "stream 7" then "line TEXT" for a file's lines one by one.
class Recorder final : public BatchSink {
 public:
  void apply(DumpBatch& batch) override {
    std::string text = "batch";
    for (size_t i = 0; i < batch.blocks.size(); ++i) {
      text += " " + std::to_string(batch.blocks[i].number) + "[";
      for (size_t line = batch.blocks[i].firstLine; line < batch.blockEnd(i); ++line) {
        text += line > batch.blocks[i].firstLine ? "|" : "";
        text += std::string(batch.text(batch.lines[line])) + (batch.lines[line].cut ? "~" : "");
      }
      text += "]";
    }
    costs.push_back(batch.cost);
    events.push_back(text);
  }
  void startStream(size_t number) override { events.push_back("stream " + std::to_string(number)); }
  void stream(std::string_view line, bool cut) override {
    events.push_back("line " + std::string(line) + (cut ? "~" : ""));
  }

  std::vector<std::string> events;
  std::vector<size_t> costs;
};

// What the lines take in a batch, the first beginning a block.
size_t blockCost(const std::vector<std::string>& lines) {
  size_t cost = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    cost += DumpBatch::lineCost(lines[i].size(), i == 0);
  }
  return cost;
}

std::vector<std::string> cut(size_t window, const std::vector<std::string>& lines) {
  Recorder recorder;
  DumpCutter cutter(window, &recorder);
  for (const std::string& line : lines) {
    cutter.take(line, false);
  }
  cutter.finish();
  for (size_t cost : recorder.costs) {
    EXPECT_LE(cost, window);
  }
  return recorder.events;
}

const std::vector<std::string> kFileA = {"# file: a", "user.x=1", ""};
const std::vector<std::string> kFileB = {"# file: b", "user.y=2", "user.z=3"};

std::vector<std::string> join(const std::vector<std::string>& a,
                              const std::vector<std::string>& b) {
  std::vector<std::string> both = a;
  both.insert(both.end(), b.begin(), b.end());
  return both;
}

TEST(DumpBatchesTest, ABatchTakesFilesUpToTheWindowAndNoMore) {
  size_t both = blockCost(kFileA) + blockCost(kFileB);
  std::vector<std::string> lines = join(kFileA, kFileB);
  EXPECT_EQ(cut(both, lines), std::vector<std::string>({"batch 1[# file: a|user.x=1|] "
                                                        "4[# file: b|user.y=2|user.z=3]"}));
  // One byte less: b's last line would pass the window, so a goes first and b moves on whole.
  EXPECT_EQ(cut(both - 1, lines),
            std::vector<std::string>(
                {"batch 1[# file: a|user.x=1|]", "batch 4[# file: b|user.y=2|user.z=3]"}));
  // The same where the line that would pass the window begins a file: a goes before it.
  std::vector<std::string> bare = join(kFileA, {"# file: b"});
  size_t withB = blockCost(kFileA) + DumpBatch::lineCost(9, true);
  EXPECT_EQ(cut(withB, bare),
            std::vector<std::string>({"batch 1[# file: a|user.x=1|] 4[# file: b]"}));
  EXPECT_EQ(cut(withB - 1, bare),
            std::vector<std::string>({"batch 1[# file: a|user.x=1|]", "batch 4[# file: b]"}));
}

TEST(DumpBatchesTest, AFileLargerThanTheWindowGoesLineByLineAfterTheFilesBeforeIt) {
  std::vector<std::string> lines = join(kFileA, kFileB);
  lines.push_back("# file: c");
  lines.push_back("user.w=4");
  size_t b = blockCost(kFileB);
  EXPECT_EQ(cut(b, lines), std::vector<std::string>({"batch 1[# file: a|user.x=1|]",
                                                     "batch 4[# file: b|user.y=2|user.z=3]",
                                                     "batch 7[# file: c|user.w=4]"}));
  EXPECT_EQ(
      cut(b - 1, lines),
      std::vector<std::string>({"batch 1[# file: a|user.x=1|]", "stream 4", "line # file: b",
                                "line user.y=2", "line user.z=3", "batch 7[# file: c|user.w=4]"}));
}

TEST(DumpBatchesTest, LinesBeforeTheFirstFileAreABlockAndCutLinesKeepTheirStart) {
  Recorder recorder;
  DumpCutter cutter(1 << 20, &recorder);
  cutter.take("user.orphan=1", false);
  cutter.take("# comment", false);
  cutter.take("# file: " + std::string(100, 'p'), true);
  cutter.take("user.x=" + std::string(100, 'v'), true);
  cutter.finish();
  std::string kept(DumpCutter::kCutKept, 'v');
  kept.replace(0, 7, "user.x=");
  EXPECT_EQ(recorder.events,
            std::vector<std::string>(
                {"batch 1[user.orphan=1|# comment] 3[# file: pppppppp~|" + kept + "~]"}));
}

TEST(DumpBatchesTest, AFileNamedAgainBeginsTheNextBatch) {
  struct Case {
    const char* first;
    const char* again;
    bool same;
  } cases[] = {
      {"d/f", "d/f", true},       {"d/f", "./d/f", true},      {"d/f", "d//f/", true},
      {"d/f", "d/x/../f", true},  {"d/f", "e/../d/./f", true}, {"/d/f", "/../d/f", true},
      {"d/f", "d/g", false},      {"d/f", "/d/f", false},      {"d/f", "../d/f", false},
      {"../f", "../../f", false}, {"d/f", "d/f/..", false},    {"a/../../f", "../f", true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = {
        std::string("# file: ") + c.first, "user.a=1", "# file: other", "user.b=2",
        std::string("# file: ") + c.again, "user.a=3"};
    std::vector<std::string> events = cut(1 << 20, lines);
    EXPECT_EQ(events.size(), c.same ? 2u : 1u) << c.first << " then " << c.again;
  }
}

}  // namespace
