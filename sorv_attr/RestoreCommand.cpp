// restore: the attributes of a dump, as getfattr --dump or dump writes it, written back.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "attrfile/AttrFile.h"
#include "attribute/ShownText.h"
#include "codec/AttrDump.h"
#include "sorv/errors.h"
#include "sorv_attr/Commands.h"
#include "sorv_attr/Messages.h"

namespace sorv::attrtool {
namespace {

// The input is read in blocks of this size.
constexpr size_t kBlockSize = 65536;

// The file that the attribute lines after a "# file:" line go to.
struct Target {
  std::string path;
  std::unique_ptr<AttrFile> file;
  /// Set when the file could not be set up: its lines are passed over.
  bool unusable = false;
};

class Restore {
 public:
  explicit Restore(std::string source) : fSource(std::move(source)) {}

  /// Applies the next line; cut tells that only its start was kept.
  void apply(std::string_view text, bool cut) {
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

  bool failed() const { return fFailed; }

  /// Reports a problem of the current line and fails the run.
  void report(const std::string& text) {
    reportPathError(fSource + ":" + std::to_string(fLine), text.c_str());
    fFailed = true;
  }

 private:
  void openTarget() {
    fTarget = std::make_unique<Target>();
    fTarget->path = fParsed.path;
    fTarget->file = std::make_unique<AttrFile>(fParsed.path.c_str(), true);
    if (fTarget->file->status != B_OK) {
      report(showPath() + ": " + sorv::status_text(fTarget->file->status));
      fTarget->unusable = true;
    }
  }

  void writeAttribute() {
    if (fTarget == nullptr) {
      report("an attribute without a '# file:' line before it");
      return;
    }
    if (fTarget->unusable) {
      return;
    }
    const std::string& name = fParsed.name;
    status_t written = fTarget->file->WriteKernelAttr(name.c_str(), fParsed.value.data(),
                                                      fParsed.value.size(), false);
    if (written != B_OK) {
      report(showPath() + ": " + sorv::ShownText(name.c_str(), 2).c_str() + ": " +
             sorv::status_text(written));
    }
  }

  // The path and the name from the input as a terminal may show them.
  std::string showPath() const { return sorv::ShownText(fTarget->path.c_str(), 2).c_str(); }

  std::string fSource;
  int fLine = 0;
  codec::DumpLine fParsed;
  std::unique_ptr<Target> fTarget;
  bool fFailed = false;
};

// Reads the stream to its end, line by line; false when it could not be read, with the reason
// in error.
bool restoreFrom(FILE* stream, Restore* restore, int* error) {
  std::unique_ptr<char[]> block(new char[kBlockSize]);
  codec::DumpLineReader reader;
  std::string_view line;
  bool cut;
  size_t read;
  while ((read = fread(block.get(), 1, kBlockSize, stream)) > 0) {
    std::string_view bytes(block.get(), read);
    while (reader.next(&bytes, &line, &cut)) {
      restore->apply(line, cut);
    }
  }
  *error = errno;
  if (ferror(stream) != 0) {
    return false;
  }
  if (reader.finish(&line, &cut)) {
    restore->apply(line, cut);
  }
  return true;
}

}  // namespace

int restoreCommand(int argc, char** argv) {
  Arguments args;
  if (int done = readCommandLine({}, argc, argv, &args); done >= 0) {
    return done;
  }
  if (args.operands.size() > 1) {
    return usageError("restore", "too many operands: [FILE]");
  }
  std::string source = args.operands.empty() ? "-" : args.operands[0];
  bool standardInput = source == "-";
  FILE* stream = standardInput ? stdin : fopen(source.c_str(), "rb");
  if (stream == nullptr) {
    reportPathError(source, strerror(errno));
    return kExitFailure;
  }
  Restore restore(source);
  int error = 0;
  bool read = restoreFrom(stream, &restore, &error);
  bool failed = restore.failed();
  if (!read) {
    reportPathError(source, strerror(error));
    failed = true;
  }
  if (!standardInput) {
    fclose(stream);
  }
  return failed ? kExitFailure : kExitSuccess;
}

}  // namespace sorv::attrtool
