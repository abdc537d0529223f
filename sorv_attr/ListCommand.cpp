// list and dump: the walk over the paths, with the format of each.

#include <algorithm>
#include <cstdio>
#include <string>

#include "attrfile/AttrFile.h"
#include "attribute/ShownText.h"
#include "process/Threads.h"
#include "sorv_attr/Commands.h"
#include "sorv_attr/Messages.h"
#include "sorv_attr/walk/TreeWalk.h"

namespace sorv::attrtool {
namespace {

// The options of the walk that list and dump share, at the head of each command's options.
enum WalkOption {
  kRecursive,
  kOneFileSystem,
  kThreads,
  kNull,
  kProgress,
  kNoProgress,
  kDereference,
  kWalkEnd
};

// Made when a command runs, not as the process starts: memory that runs out then is an error
// that the command reports, not the end of the process before it could.
std::vector<OptionSpec> withWalkOptions(std::vector<OptionSpec> own) {
  std::vector<OptionSpec> options = {
      {'R', "recursive", false},   {'x', "one-file-system", false}, {'\0', "threads", true},
      {'0', "null", false},        {'\0', "progress", false},       {'\0', "no-progress", false},
      {'L', "dereference", false},
  };
  options.insert(options.end(), own.begin(), own.end());
  return options;
}

// What each thread keeps open besides the directories of the walk: its starting directory, the
// directory of a path it lists, a directory it opens and reads, and two more while it opens a
// directory again, name by name, when the walk had no room to keep it open.
constexpr unsigned int kFilesPerThread = 6;

// Reads the option if it is one of the walk's; false after a usage error.
bool takeWalkOption(const char* command, const GivenOption& option, WalkOptions* walk,
                    int* progress, bool* follow) {
  switch (option.spec) {
    case kDereference:
      *follow = true;
      break;
    case kRecursive:
      walk->recursive = true;
      break;
    case kOneFileSystem:
      walk->oneFileSystem = true;
      break;
    case kThreads:
      if (!process::parseThreadCount(option.value, &walk->threads)) {
        usageError(command, "--threads takes a number from 1 to " +
                                std::to_string(process::kMaxThreads) + ", not '" + option.value +
                                "'");
        return false;
      }
      break;
    case kNull:
      walk->format.end = '\0';
      break;
    case kProgress:
    case kNoProgress:
      *progress = option.spec == kProgress;
      break;
  }
  return true;
}

// The paths with the symbolic links at their ends followed, for -L; a path that leads nowhere
// is reported and left out. False when any was.
bool followPaths(const std::vector<std::string>& paths, std::vector<std::string>* targets,
                 std::vector<std::string>* shown) {
  bool failed = false;
  for (const std::string& path : paths) {
    AttrFile file(path.c_str(), true, true);
    if (reportUnopened(path, file)) {
      failed = true;
      continue;
    }
    targets->push_back(file.entry.Path());
    shown->push_back(path);
  }
  return !failed;
}

int walk(const char* command, const std::vector<std::string>& given, WalkOptions* options,
         int progress, bool follow) {
  if (given.empty()) {
    return usageError(command, "missing PATH");
  }
  // Links are followed where the command line names them, never below them in the walk.
  std::vector<std::string> targets;
  std::vector<std::string> shown;
  bool followed = true;
  if (follow) {
    followed = followPaths(given, &targets, &shown);
    options->shownPaths = &shown;
    if (targets.empty()) {
      return kExitFailure;
    }
  }
  const std::vector<std::string>& paths = follow ? targets : given;
  // A terminal that watches a long walk whose output goes elsewhere is shown how far it got.
  options->progress =
      progress < 0 ? options->recursive && sorv::outputIsTerminal(2) && !sorv::outputIsTerminal(1)
                   : progress == 1;
  // Without -R there are only the paths of the command line to share out.
  if (!options->recursive && options->threads > paths.size()) {
    options->threads = unsigned(paths.size());
  }
  // No more threads than the limit on open files leaves room for, and the directories whose
  // entries wait to be listed are kept open in the room that is left.
  options->threads =
      std::min(options->threads, sorv::process::threadsForOpenFiles(kFilesPerThread));
  size_t room = sorv::process::openFilesRoom();
  size_t used = (size_t(options->threads) + 1) * kFilesPerThread;
  options->keptDirectories = room == SIZE_MAX ? SIZE_MAX : room > used ? room - used : 0;
  sorv::process::setThreadStackSize(sorv::process::kListingThreadStack);
  return walkPaths(paths, *options) && followed ? kExitSuccess : kExitFailure;
}

}  // namespace

int listCommand(int argc, char** argv) {
  enum { kLong = kWalkEnd, kJson };
  Arguments args;
  if (int done = readCommandLine(withWalkOptions({{'l', "long", false}, {'\0', "json", false}}),
                                 argc, argv, &args);
      done >= 0) {
    return done;
  }
  WalkOptions options;
  options.threads = sorv::process::processorCount();
  int progress = -1;
  bool follow = false;
  for (const GivenOption& option : args.options) {
    if (option.spec == kLong) {
      options.format.values = true;
    } else if (option.spec == kJson) {
      options.format.json = true;
    } else if (!takeWalkOption("list", option, &options, &progress, &follow)) {
      return kExitUsage;
    }
  }
  return walk("list", args.operands, &options, progress, follow);
}

int dumpCommand(int argc, char** argv) {
  enum { kEncoding = kWalkEnd, kMatch, kAbsolute };
  Arguments args;
  if (int done = readCommandLine(
          withWalkOptions(
              {{'e', "encoding", true}, {'m', "match", true}, {'P', "absolute-names", false}}),
          argc, argv, &args);
      done >= 0) {
    return done;
  }
  WalkOptions options;
  options.threads = sorv::process::processorCount();
  DumpFormat dump;
  int progress = -1;
  bool follow = false;
  for (const GivenOption& option : args.options) {
    std::string error;
    if (option.spec == kEncoding) {
      if (option.value == "hex") {
        dump.encoding = codec::DumpEncoding::kHex;
      } else if (option.value == "base64") {
        dump.encoding = codec::DumpEncoding::kBase64;
      } else if (option.value == "text") {
        dump.encoding = codec::DumpEncoding::kText;
      } else {
        return usageError("dump", "-e takes hex, base64 or text, not '" + option.value + "'");
      }
    } else if (option.spec == kMatch) {
      if (!dump.pattern.set(option.value, &error)) {
        return usageError("dump", error);
      }
    } else if (option.spec == kAbsolute) {
      dump.absolute = true;
    } else if (!takeWalkOption("dump", option, &options, &progress, &follow)) {
      return kExitUsage;
    }
  }
  options.format.dump = &dump;
  dump.forTerminal = sorv::outputIsTerminal(1);
  return walk("dump", args.operands, &options, progress, follow);
}

}  // namespace sorv::attrtool
