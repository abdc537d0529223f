#pragma once

// A dump cut into the blocks of whole files, gathered into batches of bounded memory, so that
// each file's lines can be applied by one thread and the files side by side.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "codec/AttrDump.h"

namespace sorv::attrtool {

/// The blocks of a run of files of a dump: a block is the lines from a "# file:" line (or from
/// the dump's start) up to the next "# file:" line, which leave no state to the block after it.
struct DumpBatch {
  struct Line {
    size_t offset;
    size_t length;
    /// Only its start was kept.
    bool cut;
  };
  struct Block {
    /// Its first line's index in lines.
    size_t firstLine;
    /// Its first line's number in the dump.
    size_t number;
  };

  /// What the cutter keeps of a block's file: a key in a hash set.
  static constexpr size_t kFileCost = 32;

  /// The memory that a line of `stored` bytes takes in a batch, and the block it begins.
  static size_t lineCost(size_t stored, bool beginsBlock) {
    return stored + sizeof(Line) + (beginsBlock ? sizeof(Block) + kFileCost : 0);
  }

  std::string_view text(const Line& line) const {
    return std::string_view(bytes).substr(line.offset, line.length);
  }
  /// The index in lines after the last line of block i.
  size_t blockEnd(size_t i) const {
    return i + 1 < blocks.size() ? blocks[i + 1].firstLine : lines.size();
  }
  void clear();

  std::string bytes;
  std::vector<Line> lines;
  std::vector<Block> blocks;
  /// What its lines take, by lineCost.
  size_t cost = 0;
};

/// What the cut dump goes to: batches of whole files' blocks, and the lines of a file whose
/// block alone is more than the window, one at a time; in the dump's order.
class BatchSink {
 public:
  virtual ~BatchSink() = default;
  /// Applies the batch's blocks; may throw std::bad_alloc.
  virtual void apply(DumpBatch& batch) = 0;
  /// The lines from here on are one file's, the first of them line number `number`.
  virtual void startStream(size_t number) = 0;
  /// Applies the next line of that file; may throw std::bad_alloc.
  virtual void stream(std::string_view line, bool cut) = 0;
};

/// Cuts the lines of a dump into blocks and hands them to the sink in batches that take at
/// most `window` bytes by DumpBatch::lineCost; a file whose block alone takes more goes to it
/// line by line, after the batch before it, so that memory stays bounded whatever the dump. A
/// file named again by another spelling of its path goes to the next batch, after the blocks
/// before it, so that its writes come in the dump's order.
class DumpCutter {
 public:
  DumpCutter(size_t window, BatchSink* sink) : fWindow(window), fSink(sink) {}

  /// Takes the next line of the dump; cut tells that only its start is given. May throw
  /// std::bad_alloc, and what the sink throws.
  void take(std::string_view line, bool cut);
  /// At the end of the dump: hands over the last batch.
  void finish();

  /// The bytes of a cut line that are kept, enough to tell what kind of line it was.
  static constexpr size_t kCutKept = 16;

 private:
  size_t fWindow;
  BatchSink* fSink;
  DumpBatch fBatch;
  /// The batch that the last block moves to when the blocks before it are handed over.
  DumpBatch fNext;
  /// Hands the batch to the sink and empties it.
  void handOver();
  void forgetFiles();
  /// The hash of the file's path that the "# file:" line names, with "." and empty components
  /// left out and ".." taking off the one before it, so that two spellings of one path meet;
  /// false when it names none.
  bool fileKey(std::string_view line, size_t* key);
  size_t fNumber = 0;
  /// What the last block's lines take.
  size_t fBlockCost = 0;
  /// The lines of the current file go to the sink one by one.
  bool fStreaming = false;
  /// The files of the batch's blocks, by the hash of their paths, and the last block's.
  std::unordered_set<size_t> fFiles;
  size_t fLastFile = 0;
  bool fLastNamed = false;
  std::vector<size_t> fParts;
  codec::DumpLine fParsed;
  std::string fPath;
};

}  // namespace sorv::attrtool
