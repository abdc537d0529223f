#pragma once

#include <string>
#include <vector>

#include "sorv_attr/Arguments.h"

// The commands of sorv_attr. Each takes the whole command line with argv[1] its own name and
// gives the exit status.
namespace sorv::attrtool {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int listCommand(int argc, char** argv);
int dumpCommand(int argc, char** argv);
int getCommand(int argc, char** argv);
int setCommand(int argc, char** argv);
int rmCommand(int argc, char** argv);
int renameCommand(int argc, char** argv);
int restoreCommand(int argc, char** argv);
int copyCommand(int argc, char** argv);
int clearCommand(int argc, char** argv);
int scanCommand(int argc, char** argv);

/// The help text of a command, or of the whole tool for null; null for an unknown command.
const char* helpText(const char* command);

/// Reads a command's arguments with its options and -h/--help, which is added after them.
/// Gives -1 when the command is to go on, or the exit status once help was printed (0) or a
/// usage error was reported (2). May throw std::bad_alloc.
int readCommandLine(const std::vector<OptionSpec>& specs, int argc, char** argv, Arguments* args);

/// Tells a usage error of the command and gives kExitUsage.
int usageError(const char* command, const std::string& text);

/// Checks that a NAME operand names an attribute that can exist: not empty, a name that some
/// attribute is shown under, and one whose kernel name fits; false after a usage error.
bool checkName(const char* command, const std::string& name);

}  // namespace sorv::attrtool
