/*
 * Turns a command line into the run of one command and an exit status. attrtool_main sets up the
 * output and calls dispatch, which handles a leading option itself or finds argv[1] in kCommands
 * and passes that command the whole argv. The helpers at the top serve the commands in turn: they
 * parse their arguments, answer --help and check attribute names, reporting a usage error
 * themselves.
 */
#include "sorv_attr/Tool.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "codec/AttrNames.h"
#include "process/Startup.h"
#include "sorv_attr/Commands.h"
#include "sorv_attr/Messages.h"

#ifndef SORV_ATTR_VERSION
#define SORV_ATTR_VERSION "unknown"
#endif

namespace sorv::attrtool {

// Returns kExitUsage in every case, so a caller can report and leave in one statement. command is
// null when the error belongs to no command.
int usageError(const char* command, const std::string& text) {
  reportUsage(command != nullptr ? std::string(command) + ": " + text : text,
              command != nullptr ? command : "");
  return kExitUsage;
}

// Returns -1 when the command should go on, else the exit status to leave with. Help gives
// kExitSuccess, which is 0, so callers test for done >= 0 and not for a nonzero value. The parse
// comes first: a line with a bad option is a usage error even if it also has --help.
int readCommandLine(const CommandSpec& command, int argc, char** argv, Arguments* args) {
  std::vector<OptionSpec> withHelp(command.options.begin(), command.options.end());
  withHelp.push_back({OptionId::kHelp, 'h', "help", nullptr, nullptr});
  if (!args->parse(withHelp, argc, argv, 2)) {
    return usageError(command.name, args->error);
  }
  for (const GivenOption& option : args->options) {
    if (option.id == OptionId::kHelp) {
      fputs(commandHelp(command).c_str(), stdout);
      return kExitSuccess;
    }
  }
  return -1;
}

bool checkName(const char* command, const std::string& name) {
  if (name.empty()) {
    usageError(command, "NAME is empty");
    return false;
  }
  bool typed = false;
  std::string kernelName = codec::kernelNameFor(name, &typed);
  if (kernelName.empty()) {
    usageError(command, "'" + name + "' is no attribute name");
    return false;
  }
  // The limit counts the name as the kernel gets it, so a typed name loses the length of its
  // prefix: with a limit of 255 and a prefix of 10 bytes, 245 are left.
  if (kernelName.size() > codec::kMaxNameLength) {
    size_t most =
        typed ? codec::kMaxNameLength - codec::kTypedPrefix.size() : codec::kMaxNameLength;
    usageError(command, "'" + name + "' is too long: a " + (typed ? "typed" : "kernel") +
                            " name takes at most " + std::to_string(most) + " bytes");
    return false;
  }
  return true;
}

namespace {

// dispatch and commands() both use this table, so a command has to be entered here to be run by
// name.
constexpr const CommandSpec* kCommands[] = {
    &kListCommand,    &kGetCommand,  &kSetCommand,   &kRmCommand,   &kRenameCommand, &kDumpCommand,
    &kRestoreCommand, &kCopyCommand, &kClearCommand, &kScanCommand, &kIndexCommand,  &kFindCommand,
};

void printVersion() {
  printf(
      "sorv_attr (sorv_listattr) %s\n"
      "Copyright (C) 2026 The sorv_listattr developers.\n"
      "License MIT: <https://opensource.org/licenses/MIT>.\n"
      "This is free software: you are free to change and redistribute it.\n"
      "There is NO WARRANTY, to the extent permitted by law.\n",
      SORV_ATTR_VERSION);
}

// The options before a command: --help and --version, abbreviated as getopt_long allows.
int readToolOptions(char** argv) {
  Arguments args;
  OptionList options = toolOptions();
  // Only the first word: the command's own options come after its name.
  if (!args.parse(std::vector<OptionSpec>(options.begin(), options.end()), 2, argv, 1)) {
    reportUsage(args.error, "");
    return kExitUsage;
  }
  // A word such as "--" can parse without an error and still give no option.
  if (args.options.empty() || !args.operands.empty()) {
    reportUsage(std::string("unknown option '") + argv[1] + "'", "");
    return kExitUsage;
  }
  if (args.options[0].id == OptionId::kVersion) {
    printVersion();
  } else {
    fputs(toolHelp().c_str(), stdout);
  }
  return kExitSuccess;
}

int dispatch(int argc, char** argv) {
  // Without a command the help goes to stderr with the usage status; asked for as an option, it
  // goes to stdout with success.
  if (argc < 2) {
    fputs(toolHelp().c_str(), stderr);
    return kExitUsage;
  }
  const char* first = argv[1];
  // A lone "-" is no option and is looked up as a command name.
  if (first[0] == '-' && first[1] != '\0') {
    return readToolOptions(argv);
  }
  for (const CommandSpec* command : kCommands) {
    if (strcmp(command->name, first) == 0) {
      return command->run(argc, argv);
    }
  }
  reportUsage(std::string("unknown command '") + first + "'", "");
  return kExitUsage;
}

}  // namespace

CommandList commands() {
  return {kCommands, sizeof kCommands / sizeof kCommands[0]};
}

}  // namespace sorv::attrtool

int attrtool_main(int argc, char** argv) {
  sorv::process::bufferOutput();
  int status;
  try {
    status = sorv::attrtool::dispatch(argc, argv);
  } catch (const std::bad_alloc&) {
    // What was printed before memory ran out is flushed first, so it comes ahead of the message.
    fflush(stdout);
    fprintf(stderr, "sorv_attr: %s\n", platform::strerror(B_NO_MEMORY));
    status = sorv::attrtool::kExitFailure;
  }
  // Output that could not be written is a failure, not a result.
  if (sorv::process::outputFailed("sorv_attr") && status == sorv::attrtool::kExitSuccess) {
    // Only a success is turned into a failure; a usage error keeps its own status.
    status = sorv::attrtool::kExitFailure;
  }
  return status;
}
