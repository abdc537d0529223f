#pragma once

#include <memory>
#include <string>
#include <vector>

#include "attrfile/AttrFile.h"
#include "codec/AttrDump.h"
#include "sorv_attr/NamePattern.h"
#include "sorv_attr/walk/CommandSink.h"
#include "walk/TreeVisitor.h"

namespace sorv::attrtool {

struct WalkOptions;

/// How `dump` writes each file.
struct DumpFormat {
  codec::DumpEncoding encoding = codec::DumpEncoding::kHex;
  /// The kernel names that are written.
  NamePattern pattern;
  /// Keeps a leading '/' of the paths (`-P`), which getfattr's format leaves out.
  bool absolute = false;
  /// Escapes control characters of paths and names as well, for standard output that is a
  /// terminal; into a pipe or a file the dump is getfattr's byte for byte.
  bool forTerminal = false;
};

/// How `list` writes each attribute, or `dump` each file.
struct ListFormat {
  /// With the value (`-l`).
  bool values = false;
  /// One JSON object per line (`--json`).
  bool json = false;
  /// What ends each line of `list` and the "# file:" line of `dump` (`-0`).
  char end = '\n';
  /// Set for `dump`, whose format it is.
  const DumpFormat* dump = nullptr;
};

/// A thread's scratch of a walk that reads every attribute of each file: the memory of its rows.
struct RowsScratch : walk::WalkScratch {
  std::vector<platform::AttrRow> rows;
};

/// Reads every attribute of the file, which is not followed when it is a symbolic link, into
/// rows, with their values when asked: set up from what its directory's read told of it
/// (AttrFile's constructor of that kind) where the file tells that, else from its path. Tells
/// result what the walk needs to go on below it. True when the rows are there to be shown; false
/// when the file could not be listed, which is result's message. May throw std::bad_alloc.
bool readFile(const walk::FileAt& file, bool values, std::vector<platform::AttrRow>* rows,
              walk::ListedFile* result);

/// Makes room in out for the lines of the file's rows at once, growing it by half again at
/// least, so that a file of many long values costs one growth of the buffer or none.
void reserveLines(std::string* out, const std::string& shown,
                  const std::vector<platform::AttrRow>& rows, bool values);

/// The walk of `list`: each attribute of each file on a line of text, or a JSON object.
class ListVisitor final : private CommandSink, public walk::TreeVisitor {
 public:
  ListVisitor(const WalkOptions& options, const ListFormat& format);

  std::unique_ptr<engine::Scratch> makeScratch() override;

 protected:
  void visitFile(const walk::FileAt& file, walk::WalkScratch& scratch,
                 walk::ListedFile* listed) override;

 private:
  const ListFormat& fFormat;
};

}  // namespace sorv::attrtool
