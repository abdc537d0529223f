#include "sorv_attr/DumpRestore.h"

#include <cerrno>

#include "attribute/ShownText.h"
#include "platform/Errors.h"
#include "sorv/errors.h"
#include "sorv_attr/Messages.h"

namespace sorv::attrtool {

void DumpRestore::apply(std::string_view text, bool cut) {
  ++fLine;
  if (cut) {
    codec::parseCutDumpLine(text, &fParsed);
  } else {
    codec::parseDumpLine(text, &fParsed);
  }
  switch (fParsed.kind) {
    case codec::DumpLine::kBlank:
      fTarget.reset();
      break;
    case codec::DumpLine::kComment:
      break;
    case codec::DumpLine::kFile:
      openTarget();
      break;
    case codec::DumpLine::kInvalidFile:
      report(fParsed.problem);
      fTarget = std::make_unique<Target>();
      fTarget->unusable = true;
      break;
    case codec::DumpLine::kAttribute:
      writeAttribute();
      break;
    case codec::DumpLine::kInvalid:
      report(fParsed.problem);
      break;
  }
}

void DumpRestore::startBlock(size_t line) {
  fLine = line - 1;
  fTarget.reset();
}

void DumpRestore::report(const std::string& text) {
  fFailed = true;
  std::string where = fSource + ":" + std::to_string(fLine);
  if (fMessages != nullptr) {
    appendPathError(fMessages, where, text.c_str());
  } else {
    reportPathError(where, text.c_str());
  }
}

void DumpRestore::openTarget() {
  fTarget = std::make_unique<Target>();
  fTarget->path = fParsed.path;
  status_t status = fEntry.open(fParsed.path, fScope);
  if (status != B_OK) {
    report(showPath() + ": " + openProblem(status));
    fTarget->unusable = true;
  }
}

// Why the directories of the target's path could not be gone through.
std::string DumpRestore::openProblem(status_t status) const {
  if (status == platform::statusFromErrno(EXDEV)) {
    return fTarget->path[0] == '/'
               ? "an absolute path, which restore takes only with -P"
               : "a path that leaves the working directory, which restore takes only with -P";
  }
  if (status == platform::statusFromErrno(ELOOP)) {
    return "a symbolic link among its directories, which restore never follows";
  }
  return missingOr(status);
}

void DumpRestore::writeAttribute() {
  if (fTarget == nullptr) {
    report("an attribute without a '# file:' line before it");
    return;
  }
  if (fTarget->unusable) {
    return;
  }
  const std::string& name = fParsed.name;
  status_t written = fEntry.writeKernelAttr(name.c_str(), fParsed.value);
  if (written == B_ENTRY_NOT_FOUND) {
    // Its first write finds the file missing; the rest of its lines are passed over.
    report(showPath() + ": " + missingOr(written));
    fTarget->unusable = true;
  } else if (written != B_OK) {
    report(showPath() + ": " + sorv::ShownText(name.c_str(), 2).c_str() + ": " +
           sorv::status_text(written));
  }
}

// The text of a status of reaching a file, where a missing entry is a missing file.
const char* DumpRestore::missingOr(status_t status) {
  return status == B_ENTRY_NOT_FOUND ? platform::strerror(kFileNotFound)
                                     : sorv::status_text(status);
}

// The path and the name from the input as a terminal may show them.
std::string DumpRestore::showPath() const {
  return sorv::ShownText(fTarget->path.c_str(), 2).c_str();
}

}  // namespace sorv::attrtool
