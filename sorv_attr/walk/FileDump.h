#pragma once

#include <memory>
#include <string>
#include <vector>

#include "attrfile/AttrFile.h"
#include "sorv_attr/walk/FileListing.h"
#include "walk/TreeVisitor.h"

namespace sorv::attrtool {

/// Appends the dump of one file to result's output, as getfattr --dump writes it: nothing for a
/// file without attributes that the pattern matches, else its "# file:" line, its attributes
/// sorted by kernel name and a blank line, telling result whether the line left out a leading
/// '/'. A row that could not be read is an error of result.
/// May throw std::bad_alloc.
void appendFileDump(const std::vector<platform::AttrRow>& rows, const std::string& shown,
                    const DumpFormat& format, char end, walk::ListedFile* result);

/// The walk of `dump`: each file with its attributes and their values in getfattr's format.
class DumpVisitor final : private CommandSink, public walk::TreeVisitor {
 public:
  DumpVisitor(const WalkOptions& options, const DumpFormat& format, char end);

  std::unique_ptr<engine::Scratch> makeScratch() override;

 protected:
  void visitFile(const walk::FileAt& file, walk::WalkScratch& scratch,
                 walk::ListedFile* listed) override;

 private:
  const DumpFormat& fFormat;
  char fEnd;
};

}  // namespace sorv::attrtool
