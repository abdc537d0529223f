#include "sorv_attr/Tool.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "process/Startup.h"
#include "sorv_attr/Commands.h"
#include "sorv_attr/Messages.h"

#ifndef SORV_ATTR_VERSION
#define SORV_ATTR_VERSION "unknown"
#endif

namespace sorv::attrtool {

int usageError(const char* command, const std::string& text) {
  reportUsage(command != nullptr ? std::string(command) + ": " + text : text,
              command != nullptr ? command : "");
  return kExitUsage;
}

int readCommandLine(const std::vector<OptionSpec>& specs, int argc, char** argv, Arguments* args) {
  std::vector<OptionSpec> withHelp = specs;
  withHelp.push_back({'h', "help", false});
  const char* command = argv[1];
  if (!args->parse(withHelp, argc, argv, 2)) {
    return usageError(command, args->error);
  }
  for (const GivenOption& option : args->options) {
    if (option.spec == specs.size()) {
      fputs(helpText(command), stdout);
      return kExitSuccess;
    }
  }
  return -1;
}

namespace {

struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
};

constexpr Command kCommands[] = {
    {"list", listCommand}, {"get", getCommand},       {"set", setCommand},
    {"rm", rmCommand},     {"rename", renameCommand}, {"scan", scanCommand},
};

int dispatch(int argc, char** argv) {
  if (argc < 2) {
    fputs(helpText(nullptr), stderr);
    return kExitUsage;
  }
  const char* first = argv[1];
  if (strcmp(first, "--help") == 0 || strcmp(first, "-h") == 0) {
    fputs(helpText(nullptr), stdout);
    return kExitSuccess;
  }
  if (strcmp(first, "--version") == 0) {
    printf("sorv_attr %s\n", SORV_ATTR_VERSION);
    return kExitSuccess;
  }
  for (const Command& command : kCommands) {
    if (strcmp(command.name, first) == 0) {
      return command.run(argc, argv);
    }
  }
  if (first[0] == '-') {
    reportUsage(std::string("unknown option '") + first + "'", "");
  } else {
    reportUsage(std::string("unknown command '") + first + "'", "");
  }
  return kExitUsage;
}

}  // namespace

}  // namespace sorv::attrtool

int attrtool_main(int argc, char** argv) {
  sorv::process::bufferOutput();
  int status;
  try {
    status = sorv::attrtool::dispatch(argc, argv);
  } catch (const std::bad_alloc&) {
    fflush(stdout);
    fprintf(stderr, "sorv_attr: %s\n", platform::strerror(B_NO_MEMORY));
    status = sorv::attrtool::kExitFailure;
  }
  // Output that could not be written is a failure, not a result.
  if (sorv::process::outputFailed("sorv_attr") && status == sorv::attrtool::kExitSuccess) {
    status = sorv::attrtool::kExitFailure;
  }
  return status;
}
