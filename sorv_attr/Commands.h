#pragma once

#include <string>

#include "sorv_attr/Arguments.h"
#include "sorv_attr/Options.h"

// The commands of sorv_attr, each defined in its own file with its table of options. Each runs
// on the whole command line with argv[1] its own name and gives the exit status.
namespace sorv::attrtool {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

extern const CommandSpec kListCommand;
extern const CommandSpec kGetCommand;
extern const CommandSpec kSetCommand;
extern const CommandSpec kRmCommand;
extern const CommandSpec kRenameCommand;
extern const CommandSpec kDumpCommand;
extern const CommandSpec kRestoreCommand;
extern const CommandSpec kCopyCommand;
extern const CommandSpec kClearCommand;
extern const CommandSpec kScanCommand;
extern const CommandSpec kIndexCommand;

// The subcommands of index, each read as a command of its own named "index NAME".
extern const CommandSpec kIndexBuildCommand;
extern const CommandSpec kIndexUpdateCommand;
extern const CommandSpec kIndexQueryCommand;
extern const CommandSpec kIndexStatsCommand;
extern const CommandSpec kFindCommand;

/// Every command, in the order in which the tool's help lists them.
struct CommandList {
  const CommandSpec* const* begin() const { return data; }
  const CommandSpec* const* end() const { return data + size; }

  const CommandSpec* const* data;
  size_t size;
};
CommandList commands();
/// The subcommands of index, in the order in which its help lists them.
CommandList indexCommands();

/// The options before a command: -h/--help and --version.
OptionList toolOptions();

/// The help of the whole tool, or of one command: its usage, what it does and each option of
/// its table with -h/--help. May throw std::bad_alloc.
std::string toolHelp();
std::string commandHelp(const CommandSpec& command);

/// Reads a command's arguments with its options and -h/--help, which is added after them.
/// Gives -1 when the command is to go on, or the exit status once help was printed (0) or a
/// usage error was reported (2). May throw std::bad_alloc.
int readCommandLine(const CommandSpec& command, int argc, char** argv, Arguments* args);

class PathSource;
struct WalkOptions;

/// Reads the option if it is one of the walk's that list, dump and find share (-R, -x, -L,
/// --threads, -0, --progress); false after a usage error.
bool takeWalkOption(const char* command, const GivenOption& option, WalkOptions* walk,
                    PathSource* paths, int* progress, bool* follow);

/// Walks the paths as list and dump do, with the visitor of the options: the PATH operands from
/// args.operands[firstPath] on, then those of the lists; with follow (-L) the links at their
/// ends followed; the threads and the directories kept open fitted to the limit on open files.
/// progress is 1 to show it, 0 never, -1 when the walk is recursive, standard error a terminal
/// and standard output not. Gives the exit status.
int walkCommand(const char* command, const Arguments& args, size_t firstPath, PathSource* source,
                WalkOptions* options, int progress, bool follow);

/// Tells a usage error of the command and gives kExitUsage.
int usageError(const char* command, const std::string& text);

/// Checks that a NAME operand names an attribute that can exist: not empty, a name that some
/// attribute is shown under, and one whose kernel name fits; false after a usage error.
bool checkName(const char* command, const std::string& name);

}  // namespace sorv::attrtool
