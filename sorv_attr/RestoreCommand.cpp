// restore: the attributes of a dump, as getfattr --dump or dump writes it, written back.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "attribute/ShownText.h"
#include "codec/AttrDump.h"
#include "linux/LinuxStorage.h"
#include "platform/Errors.h"
#include "sorv/errors.h"
#include "sorv_attr/Commands.h"
#include "sorv_attr/Messages.h"

namespace sorv::attrtool {
namespace {

// The input is read in blocks of this size.
constexpr size_t kBlockSize = 65536;

// The file that the attribute lines after a "# file:" line go to, which the restore's entry
// reaches.
struct Target {
  std::string path;
  /// Set when the file could not be reached: its lines are passed over.
  bool unusable = false;
};

class Restore {
 public:
  Restore(std::string source, platform::PathScope scope)
      : fSource(std::move(source)), fScope(scope) {}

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
    status_t status = fEntry.open(fParsed.path, fScope);
    if (status != B_OK) {
      report(showPath() + ": " + openProblem(status));
      fTarget->unusable = true;
    }
  }

  // Why the directories of the target's path could not be gone through.
  std::string openProblem(status_t status) const {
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

  void writeAttribute() {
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
  static const char* missingOr(status_t status) {
    return status == B_ENTRY_NOT_FOUND ? platform::strerror(kFileNotFound)
                                       : sorv::status_text(status);
  }

  // The path and the name from the input as a terminal may show them.
  std::string showPath() const { return sorv::ShownText(fTarget->path.c_str(), 2).c_str(); }

  std::string fSource;
  platform::PathScope fScope;
  int fLine = 0;
  codec::DumpLine fParsed;
  std::unique_ptr<Target> fTarget;
  // Kept from one file to the next, which often lie in the same directory.
  platform::EntryAt fEntry;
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

constexpr OptionSpec kRestoreOptions[] = {
    {OptionId::kAbsoluteNames, 'P', "absolute-names", nullptr,
     "also write to absolute paths and above the working directory,\n"
     "still through no symbolic link"},
};

int restoreCommand(int argc, char** argv) {
  Arguments args;
  if (int done = readCommandLine(kRestoreCommand, argc, argv, &args); done >= 0) {
    return done;
  }
  if (args.operands.size() > 1) {
    return usageError("restore", "too many operands: [FILE]");
  }
  platform::PathScope scope =
      args.options.empty() ? platform::PathScope::kBeneath : platform::PathScope::kAnywhere;
  std::string source = args.operands.empty() ? "-" : args.operands[0];
  bool standardInput = source == "-";
  FILE* stream = standardInput ? stdin : fopen(source.c_str(), "rb");
  if (stream == nullptr) {
    reportPathError(source, strerror(errno));
    return kExitFailure;
  }
  Restore restore(source, scope);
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

}  // namespace

constexpr CommandSpec kRestoreCommand = {
    "restore",
    "restore [-P] [FILE|-]",
    "write back the attributes of a dump of getfattr or sorv_attr",
    "usage: sorv_attr restore [-P] [--] [FILE|-]\n"
    "\n"
    "Write back every attribute of a dump read from FILE or standard input, byte for byte,\n"
    "to the paths below the working directory, never through a symbolic link: a path that\n"
    "is absolute, climbs out with '..' or has a link among its directories is refused. Each\n"
    "line that cannot be applied is reported with its number, and the rest go on.\n"
    "\n",
    kRestoreOptions,
    restoreCommand,
};

}  // namespace sorv::attrtool
