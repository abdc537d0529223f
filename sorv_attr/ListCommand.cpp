// list and dump: the walk over the paths, with the format of each.

#include <algorithm>
#include <cstdio>
#include <string>

#include "attrfile/AttrFile.h"
#include "attribute/ShownText.h"
#include "process/Threads.h"
#include "sorv/errors.h"
#include "sorv_attr/Commands.h"
#include "sorv_attr/Messages.h"
#include "sorv_attr/PathSource.h"
#include "sorv_attr/walk/CommandWalk.h"

namespace sorv::attrtool {
namespace {

int listCommand(int argc, char** argv);
int dumpCommand(int argc, char** argv);

// The options of the walk that list and dump share, with the same help.
constexpr OptionSpec kNoProgressOption = {
    OptionId::kNoProgress, '\0', "no-progress", nullptr,
    "never; the default shows it with -R when standard error is a\n"
    "terminal and standard output is not"};

constexpr OptionSpec kListOptions[] = {
    {OptionId::kLong, 'l', "long", nullptr,
     "add each value: as text, or with --json by its type and as\nbase64 bytes"},
    kRecursiveOption,
    kOneFileSystemOption,
    kDereferenceOption,
    {OptionId::kNull, '0', "null", nullptr,
     "end each line with NUL instead of newline; the paths of\n--files-from end in NUL too"},
    {OptionId::kJson, '\0', "json", nullptr,
     "one JSON object per attribute per line; a path or name that\n"
     "is not UTF-8 also as base64 in path_bytes or name_bytes"},
    {OptionId::kThreads, '\0', "threads", "N",
     "list with N threads (default: the number of processors)"},
    kProgressOption,
    kNoProgressOption,
    kFilesFromOption,
    kFiles0FromOption,
};

constexpr OptionSpec kDumpOptions[] = {
    {OptionId::kEncoding, 'e', "encoding", "ENC",
     "hex (0x..., the default), base64 (0s...) or text (\"...\", which\n"
     "drops a closing NUL as getfattr does)"},
    {OptionId::kMatch, 'm', "match", "REGEX",
     "only the names that the extended regular expression matches"},
    {OptionId::kAbsoluteNames, 'P', "absolute-names", nullptr, "keep a leading '/' of the paths"},
    kRecursiveOption,
    kOneFileSystemOption,
    kDereferenceOption,
    {OptionId::kNull, '0', "null", nullptr,
     "end each '# file:' line with NUL instead of newline; the paths\nof --files-from end in NUL "
     "too"},
    {OptionId::kThreads, '\0', "threads", "N",
     "read with N threads (default: the number of processors)"},
    kProgressOption,
    {OptionId::kNoProgress, '\0', "no-progress", nullptr,
     "never (see 'list --help' for the default)"},
    kFilesFromOption,
    kFiles0FromOption,
};

// A batch of the starting paths holds at most this many paths and about this many bytes of them:
// enough that the threads seldom wait for the next batch, and little memory whatever the
// length of the lists.
constexpr size_t kBatchPaths = 16384;
constexpr size_t kBatchBytes = 1 << 20;

// The starting paths of the walk: the operands, then the paths of the lists, each followed with
// -L to the file that it points to.
class StartingPaths final : public walk::PathBatches {
 public:
  StartingPaths(PathSource* source, bool follow) : fSource(source), fFollow(follow) {}

  /// The number of paths in the first batch, which it reads: all of them when there are fewer
  /// than a batch holds. May throw std::bad_alloc.
  size_t firstBatch() {
    fFirstRead = read(&fFirst, &fFirstShown, &fFirstErrors);
    return fFirst.size();
  }

  bool next(std::vector<std::string>* paths, std::vector<std::string>* shown,
            std::string* errors) override {
    if (fFirstRead) {
      fFirstRead = false;
      paths->swap(fFirst);
      shown->swap(fFirstShown);
      errors->append(fFirstErrors);
      std::vector<std::string>().swap(fFirst);
      std::vector<std::string>().swap(fFirstShown);
      return true;
    }
    return read(paths, shown, errors);
  }

  bool failed() const { return fFailed || fSource->failed(); }

 private:
  // A message of a path left out goes before the batch that holds the paths after it, so that
  // the messages come in the order of the paths, with the output of those before them.
  bool read(std::vector<std::string>* paths, std::vector<std::string>* shown, std::string* errors) {
    paths->clear();
    shown->clear();
    size_t before = errors->size();
    errors->append(fHeld);
    fHeld.clear();
    fSource->collectMessages(&fHeld);
    size_t bytes = 0;
    while (paths->size() < kBatchPaths && bytes < kBatchBytes) {
      if (!fPending && !fSource->next(&fPath)) {
        break;
      }
      fPending = false;
      if (!fHeld.empty()) {
        if (!paths->empty()) {
          // After the messages: the next batch's.
          fPending = true;
          break;
        }
        errors->append(fHeld);
        fHeld.clear();
      }
      bytes += fPath.size();
      if (!fFollow) {
        paths->push_back(fPath);
        continue;
      }
      // Links are followed where the command line names them, never below them in the walk; a
      // path that leads nowhere is reported and left out.
      AttrFile file(fPath.c_str(), true, true);
      if (file.status != B_OK) {
        appendPathError(&fHeld, fPath, sorv::status_text(file.SetupReason()));
        fFailed = true;
        continue;
      }
      paths->push_back(file.entry.Path());
      shown->push_back(fPath);
    }
    fSource->collectMessages(nullptr);
    if (paths->empty()) {
      errors->append(fHeld);
      fHeld.clear();
    }
    return !paths->empty() || errors->size() > before;
  }

  PathSource* fSource;
  bool fFollow;
  bool fFailed = false;
  std::string fPath;
  /// fPath is the first path of the next batch.
  bool fPending = false;
  /// The messages of paths left out after those of the batch read last.
  std::string fHeld;
  bool fFirstRead = false;
  std::vector<std::string> fFirst;
  std::vector<std::string> fFirstShown;
  std::string fFirstErrors;
};

}  // namespace

bool takeWalkOption(const char* command, const GivenOption& option, WalkOptions* walk,
                    PathSource* paths, int* progress, bool* follow) {
  switch (option.id) {
    case OptionId::kDereference:
      *follow = true;
      break;
    case OptionId::kRecursive:
      walk->recursive = true;
      break;
    case OptionId::kOneFileSystem:
      walk->oneFileSystem = true;
      break;
    case OptionId::kThreads:
      if (!process::parseThreadCount(option.value, &walk->threads)) {
        usageError(command, "--threads takes a number from 1 to " +
                                std::to_string(process::kMaxThreads) + ", not '" + option.value +
                                "'");
        return false;
      }
      break;
    case OptionId::kNull:
      walk->format.end = '\0';
      paths->endInNul();
      break;
    case OptionId::kProgress:
    case OptionId::kNoProgress:
      *progress = option.id == OptionId::kProgress;
      break;
    default:
      break;
  }
  return true;
}

int walkCommand(const char* command, const Arguments& args, size_t firstPath, PathSource* source,
                WalkOptions* options, int progress, bool follow) {
  if (args.operands.size() <= firstPath && !source->hasLists()) {
    return usageError(command, "missing PATH");
  }
  if (!source->open(firstPath)) {
    return kExitFailure;
  }
  StartingPaths paths(source, follow);
  size_t first = paths.firstBatch();
  // A terminal that watches a long walk whose output goes elsewhere is shown how far it got.
  options->progress =
      progress < 0 ? options->recursive && sorv::outputIsTerminal(2) && !sorv::outputIsTerminal(1)
                   : progress == 1;
  // Without -R there are only the paths to share out, and the first batch holds all of them
  // or more than there are threads.
  if (!options->recursive && options->threads > first) {
    options->threads = unsigned(std::max<size_t>(first, 1));
  }
  walk::fitOpenFiles(options);
  sorv::process::setThreadStackSize(sorv::process::kListingThreadStack);
  bool walked = walkPaths(paths, *options);
  return walked && !paths.failed() ? kExitSuccess : kExitFailure;
}

namespace {

int listCommand(int argc, char** argv) {
  Arguments args;
  if (int done = readCommandLine(kListCommand, argc, argv, &args); done >= 0) {
    return done;
  }
  WalkOptions options;
  options.threads = sorv::process::processorCount();
  int progress = -1;
  bool follow = false;
  PathSource paths(args.operands);
  for (const GivenOption& option : args.options) {
    if (paths.takeOption(option)) {
      continue;
    }
    if (option.id == OptionId::kLong) {
      options.format.values = true;
    } else if (option.id == OptionId::kJson) {
      options.format.json = true;
    } else if (!takeWalkOption("list", option, &options, &paths, &progress, &follow)) {
      return kExitUsage;
    }
  }
  return walkCommand("list", args, 0, &paths, &options, progress, follow);
}

int dumpCommand(int argc, char** argv) {
  Arguments args;
  if (int done = readCommandLine(kDumpCommand, argc, argv, &args); done >= 0) {
    return done;
  }
  WalkOptions options;
  options.threads = sorv::process::processorCount();
  DumpFormat dump;
  int progress = -1;
  bool follow = false;
  PathSource paths(args.operands);
  for (const GivenOption& option : args.options) {
    std::string error;
    if (paths.takeOption(option)) {
      continue;
    }
    if (option.id == OptionId::kEncoding) {
      if (option.value == "hex") {
        dump.encoding = codec::DumpEncoding::kHex;
      } else if (option.value == "base64") {
        dump.encoding = codec::DumpEncoding::kBase64;
      } else if (option.value == "text") {
        dump.encoding = codec::DumpEncoding::kText;
      } else {
        return usageError("dump", "-e takes hex, base64 or text, not '" + option.value + "'");
      }
    } else if (option.id == OptionId::kMatch) {
      if (!dump.pattern.set(option.value, &error)) {
        return usageError("dump", error);
      }
    } else if (option.id == OptionId::kAbsoluteNames) {
      dump.absolute = true;
    } else if (!takeWalkOption("dump", option, &options, &paths, &progress, &follow)) {
      return kExitUsage;
    }
  }
  options.format.dump = &dump;
  options.slashAlways = true;
  dump.forTerminal = sorv::outputIsTerminal(1);
  return walkCommand("dump", args, 0, &paths, &options, progress, follow);
}

}  // namespace

constexpr CommandSpec kListCommand = {
    "list",
    "list [-l] [-R] [-x] [-L] [-0] [--json] [--threads N] PATH...",
    "list every attribute of each path",
    "usage: sorv_attr list [-l] [-R] [-x] [-L] [-0] [--json] [--threads N] [--] PATH...\n"
    "   or: sorv_attr list [OPTION...] --files-from FILE [--] [PATH...]\n"
    "\n"
    "List every attribute of each path, one line each:\n"
    "PATH<TAB>NAME<TAB>TYPE_NAME (CODE)<TAB>SIZE<TAB>ORIGIN[<TAB>VALUE]\n"
    "\n",
    kListOptions,
    listCommand,
};

constexpr CommandSpec kDumpCommand = {
    "dump",
    "dump [-R] [-x] [-L] [-0] [-m REGEX] [-e hex|base64|text] [-P] PATH...",
    "write every attribute as getfattr -h --dump -m - does",
    "usage: sorv_attr dump [-R] [-x] [-L] [-0] [-m REGEX] [-e hex|base64|text] [-P] [--]\n"
    "                       PATH...\n"
    "   or: sorv_attr dump [OPTION...] --files-from FILE [--] [PATH...]\n"
    "\n"
    "Write every extended attribute of each path under its kernel name, as\n"
    "'getfattr -h --dump -m - -e hex' does, in the format that 'setfattr --restore' and\n"
    "'sorv_attr restore' read: '# file: PATH', NAME=VALUE lines sorted by name, a blank\n"
    "line. Files without attributes are left out; a symbolic link is dumped itself, not the\n"
    "file it points to, unless -L.\n"
    "\n",
    kDumpOptions,
    dumpCommand,
};

}  // namespace sorv::attrtool
