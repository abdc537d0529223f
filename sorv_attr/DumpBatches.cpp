#include "sorv_attr/DumpBatches.h"

#include <utility>

#include <algorithm>
#include <functional>

namespace sorv::attrtool {

void DumpBatch::clear() {
  bytes.clear();
  lines.clear();
  blocks.clear();
  cost = 0;
}

bool DumpCutter::fileKey(std::string_view line, size_t* key) {
  codec::parseDumpLine(line, &fParsed);
  if (fParsed.kind != codec::DumpLine::kFile) {
    return false;
  }
  std::string_view path = fParsed.path;
  bool absolute = path[0] == '/';
  fPath.clear();
  fParts.clear();
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = std::min(path.find('/', start), path.size());
    std::string_view part = path.substr(start, slash - start);
    start = slash + 1;
    if (part.empty() || part == ".") {
      continue;
    }
    if (part == "..") {
      if (!fParts.empty() && std::string_view(fPath).substr(fParts.back()) != "..") {
        fPath.resize(fParts.back() > 0 ? fParts.back() - 1 : 0);
        fParts.pop_back();
        continue;
      }
      if (absolute) {
        // Above the root is the root.
        continue;
      }
    }
    if (!fPath.empty()) {
      fPath.push_back('/');
    }
    fParts.push_back(fPath.size());
    fPath.append(part);
  }
  size_t hash = std::hash<std::string>()(fPath);
  *key = absolute ? ~hash : hash;
  return true;
}

void DumpCutter::handOver() {
  fSink->apply(fBatch);
  fBatch.clear();
  forgetFiles();
}

void DumpCutter::forgetFiles() {
  // Clearing costs every bucket: a set that a large batch grew goes, so that the small batches
  // of a dump that names a file again and again cost no more than their blocks.
  if (fFiles.bucket_count() > 64 && fFiles.size() < fFiles.bucket_count() / 4) {
    std::unordered_set<size_t>().swap(fFiles);
  } else {
    fFiles.clear();
  }
}

void DumpCutter::take(std::string_view line, bool cut) {
  ++fNumber;
  bool begins = fNumber == 1 || codec::isFileLine(line);
  if (fStreaming) {
    if (!begins) {
      fSink->stream(line, cut);
      return;
    }
    fStreaming = false;
  }
  std::string_view kept = cut ? line.substr(0, kCutKept) : line;
  size_t cost = DumpBatch::lineCost(kept.size(), begins);
  if (begins) {
    fBlockCost = 0;
    size_t file = 0;
    bool named = !cut && fileKey(line, &file);
    if (!fBatch.blocks.empty() &&
        (fBatch.cost + cost > fWindow || (named && fFiles.count(file) != 0))) {
      handOver();
    }
    fLastFile = file;
    fLastNamed = named;
    if (named) {
      fFiles.insert(file);
    }
    fBatch.blocks.push_back({fBatch.lines.size(), fNumber});
  } else if (fBatch.cost + cost > fWindow && fBatch.blocks.size() > 1) {
    // The blocks before this file's go first; its lines so far move to the next batch.
    const DumpBatch::Block& last = fBatch.blocks.back();
    size_t from = fBatch.lines[last.firstLine].offset;
    fNext.clear();
    fNext.bytes.assign(fBatch.bytes, from, std::string::npos);
    fNext.blocks.push_back({0, last.number});
    for (size_t i = last.firstLine; i < fBatch.lines.size(); ++i) {
      DumpBatch::Line moved = fBatch.lines[i];
      moved.offset -= from;
      fNext.lines.push_back(moved);
    }
    fNext.cost = fBlockCost;
    fBatch.bytes.resize(from);
    fBatch.lines.resize(last.firstLine);
    fBatch.blocks.pop_back();
    fBatch.cost -= fBlockCost;
    handOver();
    std::swap(fBatch, fNext);
    if (fLastNamed) {
      fFiles.insert(fLastFile);
    }
  }
  if (fBlockCost + cost > fWindow) {
    // This file's lines alone are more than the window: they are applied one at a time, after
    // every file before them.
    fSink->startStream(fBatch.blocks.back().number);
    size_t first = fBatch.blocks.back().firstLine;
    for (size_t i = first; i < fBatch.lines.size(); ++i) {
      fSink->stream(fBatch.text(fBatch.lines[i]), fBatch.lines[i].cut);
    }
    fSink->stream(line, cut);
    fBatch.clear();
    forgetFiles();
    fBlockCost = 0;
    fStreaming = true;
    return;
  }
  fBatch.lines.push_back({fBatch.bytes.size(), kept.size(), cut});
  fBatch.bytes.append(kept);
  fBatch.cost += cost;
  fBlockCost += cost;
}

void DumpCutter::finish() {
  if (!fBatch.blocks.empty()) {
    handOver();
  }
}

}  // namespace sorv::attrtool
