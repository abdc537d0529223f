/*
 * Runs the list command: reads its options into WalkOptions, checks them and hands the paths to
 * walkPaths. Usage errors return before the walk starts, so nothing has been listed by then.
 */
#include <cstdlib>

#include "attrtool/Commands.h"
#include "attrtool/TreeWalk.h"
#include "platform/Processors.h"

namespace attrtool {
namespace {

// The switch in listCommand compares option.spec with these values, so they must stay in the order
// of the rows of kListOptions.
enum ListOption { kLong, kRecursive, kOneFileSystem, kJson, kThreads };

const std::vector<OptionSpec> kListOptions = {
    {'l', "long", false},  {'R', "recursive", false}, {'x', "one-file-system", false},
    {'\0', "json", false}, {'\0', "threads", true},
};

// More threads than this only wait on each other.
constexpr unsigned long kMaxThreads = 1024;

// Digits only, so signs and blanks are refused, and at most five of them, so strtoul cannot
// overflow. "01024" gives 1024, while "0" and "1025" fail and leave threads unchanged.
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
  // A result of 0 or more is the exit status of a command that is already finished; a negative one
  // means go on.
  if (int done = readCommandLine(kListOptions, argc, argv, &args); done >= 0) {
    return done;
  }
  WalkOptions options;
  options.threads = platform::processorCount();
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
    // Two paths with 8 threads leave 2. The check for a missing PATH has already run, so this
    // cannot become 0.
    options.threads = unsigned(args.operands.size());
  }
  return walkPaths(args.operands, options) ? kExitSuccess : kExitFailure;
}

}  // namespace attrtool
