// restore: the attributes of a dump, as getfattr --dump or dump writes it, written back.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "attrfile/AttrFile.h"
#include "attribute/ShownText.h"
#include "codec/AttrDump.h"
#include "sorv/errors.h"
#include "sorv_attr/Commands.h"
#include "sorv_attr/Messages.h"

namespace sorv::attrtool {
namespace {

// The lines of a stream, each without its end: a newline, or a NUL, which dump -0 ends its
// "# file:" lines with.
class LineReader {
 public:
  explicit LineReader(FILE* stream) : fStream(stream) {}

  /// The next line into line; false at the end of the input or when it cannot be read.
  bool next(std::string* line) {
    line->clear();
    for (;;) {
      if (fAt == fLength) {
        if (fEnded) {
          return !line->empty();
        }
        fLength = fread(fBlock, 1, sizeof fBlock, fStream);
        fAt = 0;
        if (fLength == 0) {
          fEnded = true;
          fFailed = ferror(fStream) != 0;
          fError = errno;
          continue;
        }
      }
      const char* start = fBlock + fAt;
      size_t left = fLength - fAt;
      const char* end = static_cast<const char*>(memchr(start, '\n', left));
      const char* nul = static_cast<const char*>(memchr(start, '\0', left));
      if (nul != nullptr && (end == nullptr || nul < end)) {
        end = nul;
      }
      if (end == nullptr) {
        line->append(start, left);
        fAt = fLength;
        continue;
      }
      line->append(start, size_t(end - start));
      fAt += size_t(end - start) + 1;
      return true;
    }
  }

  /// Why the input could not be read, or 0.
  int error() const { return fFailed ? fError : 0; }

 private:
  FILE* fStream;
  char fBlock[65536];
  size_t fAt = 0;
  size_t fLength = 0;
  bool fEnded = false;
  bool fFailed = false;
  int fError = 0;
};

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

  void apply(const std::string& text) {
    ++fLine;
    codec::parseDumpLine(text, &fParsed);
    switch (fParsed.kind) {
      case codec::DumpLine::kBlank:
        fTarget.reset();
        break;
      case codec::DumpLine::kComment:
        break;
      case codec::DumpLine::kFile:
        openTarget();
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
  auto reader = std::make_unique<LineReader>(stream);
  Restore restore(source);
  std::string line;
  while (reader->next(&line)) {
    restore.apply(line);
  }
  bool failed = restore.failed();
  if (reader->error() != 0) {
    reportPathError(source, strerror(reader->error()));
    failed = true;
  }
  if (!standardInput) {
    fclose(stream);
  }
  return failed ? kExitFailure : kExitSuccess;
}

}  // namespace sorv::attrtool
