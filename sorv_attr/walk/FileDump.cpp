/*
 * Turns the attribute rows of each visited file into one block of dump text. visitFile reads the
 * rows into the scratch, reserves room for them, and has appendFileDump filter, sort and encode
 * them onto the end of the output.
 */
#include "sorv_attr/walk/FileDump.h"

#include <algorithm>

#include "sorv/errors.h"
#include "sorv_attr/Messages.h"
#include "sorv_attr/StoredAttrs.h"
#include "sorv_attr/walk/CommandWalk.h"

namespace sorv::attrtool {

void appendFileDump(const std::vector<platform::AttrRow>& rows, const std::string& shown,
                    const DumpFormat& format, char end, walk::ListedFile* result) {
  std::vector<StoredAttr> stored = storedAttrs(rows, format.pattern);
  if (stored.empty()) {
    return;
  }
  // getfattr sorts by name, in the byte order of strcmp.
  std::sort(stored.begin(), stored.end(), [](const StoredAttr& a, const StoredAttr& b) {
    return a.row->kernelName < b.row->kernelName;
  });
  std::string_view path = codec::dumpedPath(shown, format.absolute);
  size_t written = 0;
  // A file whose every value failed leaves nothing of its block.
  size_t start = result->out->size();
  codec::appendDumpFile(result->out, path, end, format.forTerminal);
  for (const StoredAttr& attr : stored) {
    // A value that failed is reported and skipped; the others are still dumped.
    if (attr.status != B_OK) {
      appendAttrError(result->errors, shown, attr.row->name, sorv::status_text(attr.status));
      result->failed = true;
      continue;
    }
    codec::appendDumpAttribute(result->out, attr.row->kernelName, attr.bytes, format.encoding,
                               format.forTerminal);
    ++written;
  }
  if (written > 0) {
    result->out->push_back('\n');
    // Set only when a block stays: "/a/b" without absolute sets it, but not if every value failed.
    result->strippedRoot = !format.absolute && shown[0] == '/';
  } else {
    result->out->resize(start);
  }
  // Counts the values dumped: three matching rows with one failure give 2.
  result->attributes = written;
}

// CommandSink is the first base, so it is built before TreeVisitor receives it as its sink. The
// format is held by reference and must outlive the visitor.
DumpVisitor::DumpVisitor(const WalkOptions& options, const DumpFormat& format, char end)
    : CommandSink(options.progress),
      walk::TreeVisitor(options, *this),
      fFormat(format),
      fEnd(end) {}

std::unique_ptr<engine::Scratch> DumpVisitor::makeScratch() {
  return std::make_unique<RowsScratch>();
}

void DumpVisitor::visitFile(const walk::FileAt& file, walk::WalkScratch& scratch,
                            walk::ListedFile* listed) {
  // The cast relies on makeScratch handing out a RowsScratch.
  std::vector<platform::AttrRow>& rows = static_cast<RowsScratch&>(scratch).rows;
  if (readFile(file, true, &rows, listed)) {
    reserveLines(listed->out, file.shown, rows, true);
    appendFileDump(rows, file.shown, fFormat, fEnd, listed);
  }
}

}  // namespace sorv::attrtool
