#pragma once

// Where the walks of sorv_attr's commands write: standard output, and standard error in the
// command's messages, with the progress line of a long walk.

#include <string>
#include <string_view>

#include "sorv_attr/walk/Progress.h"
#include "walk/TreeVisitor.h"

namespace sorv::attrtool {

/// A walk's output to standard output, its messages to standard error as
/// "sorv_attr: PATH: TEXT" (or "sorv_attr: PATH: NAME: TEXT"), the progress line erased before
/// each, and the notice of a dump whose paths lose their leading '/'.
class CommandSink : public walk::WalkSink {
 public:
  /// Shows the progress line when shown says so.
  explicit CommandSink(bool shown) : fProgress(shown) {}

  void appendError(std::string* errors, const std::string& path, std::string_view name,
                   status_t status) const override;
  void printErrors(std::string_view errors) override;
  void tellError(const std::string& path, status_t status) override;
  void write(std::string_view bytes) override;
  void printNotice() override;
  void counted(size_t entries, size_t attributes) override;

 private:
  Progress fProgress;
};

}  // namespace sorv::attrtool
