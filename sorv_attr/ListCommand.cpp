#include <algorithm>
#include <cstdlib>

#include "process/Threads.h"
#include "sorv_attr/Commands.h"
#include "sorv_attr/walk/TreeWalk.h"

namespace sorv::attrtool {
namespace {

enum ListOption { kLong, kRecursive, kOneFileSystem, kJson, kThreads };

// Made when list runs, not as the process starts: memory that runs out then is an error that
// the command reports, not the end of the process before it could.
const std::vector<OptionSpec>& listOptions() {
  static const std::vector<OptionSpec> options = {
      {'l', "long", false},  {'R', "recursive", false}, {'x', "one-file-system", false},
      {'\0', "json", false}, {'\0', "threads", true},
  };
  return options;
}

constexpr unsigned int kFilesPerThread = 4;
constexpr size_t kThreadStack = 512 << 10;

// More threads than this only wait on each other.
constexpr unsigned long kMaxThreads = 1024;

bool parseThreads(const std::string& text, unsigned int* threads) {
  if (text.empty() || text.size() > 5 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  unsigned long count = strtoul(text.c_str(), nullptr, 10);
  if (count < 1 || count > kMaxThreads) {
    return false;
  }
  *threads = unsigned(count);
  return true;
}

}  // namespace

int listCommand(int argc, char** argv) {
  Arguments args;
  if (int done = readCommandLine(listOptions(), argc, argv, &args); done >= 0) {
    return done;
  }
  WalkOptions options;
  options.threads = sorv::process::processorCount();
  for (const GivenOption& option : args.options) {
    switch (option.spec) {
      case kLong:
        options.format.values = true;
        break;
      case kRecursive:
        options.recursive = true;
        break;
      case kOneFileSystem:
        options.oneFileSystem = true;
        break;
      case kJson:
        options.format.json = true;
        break;
      case kThreads:
        if (!parseThreads(option.value, &options.threads)) {
          return usageError("list",
                            "--threads takes a number from 1 to 1024, not '" + option.value + "'");
        }
        break;
    }
  }
  if (args.operands.empty()) {
    return usageError("list", "missing PATH");
  }
  // Without -R there are only the paths of the command line to share out.
  if (!options.recursive && options.threads > args.operands.size()) {
    options.threads = unsigned(args.operands.size());
  }
  // Each thread keeps its directory and its working directory open and opens the directory it
  // reads: no more threads than the limit on open files leaves room for.
  options.threads = std::min(options.threads, sorv::process::threadsForOpenFiles(kFilesPerThread));
  // The listing needs little stack: a small one per thread leaves the address space to data.
  sorv::process::setThreadStackSize(kThreadStack);
  return walkPaths(args.operands, options) ? kExitSuccess : kExitFailure;
}

}  // namespace sorv::attrtool
