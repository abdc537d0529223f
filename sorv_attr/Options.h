#pragma once

#include <cstddef>

// The options of sorv_attr's commands, one table per command. A command's table is the one
// place where each of its options is written: the command line is read by it (Arguments), its
// --help lists it (Help.cpp), and the test sorv_attr_option_tables checks that the bash and zsh
// completions and the manual page name every option of it, and no other.
//
// Adding a command: give it an id for each option that no command has yet (OptionId), a table
// of its OptionSpecs (the specs below for the options that others share) and a CommandSpec, both
// in the command's own file, declare the CommandSpec in Commands.h and put it into kCommands in
// Tool.cpp. Its run function reads its line with readCommandLine(its CommandSpec, ...) and tells
// its options apart by their ids. Then add it to the completions (_sorv_attr_commands and
// _sorv_attr_specs in completion/sorv_attr.bash, the commands and _sorv_attr_specs in
// completion/_sorv_attr) and to COMMANDS of sorv_attr.1, each option a .TP of its own: the test
// says what is missing.
namespace sorv::attrtool {

/// What an option is for. The commands tell their options apart by these, never by their places
/// in a table; two commands share an id where their options mean the same.
enum class OptionId {
  kHelp,
  kVersion,
  kLong,
  kJson,
  kRecursive,
  kOneFileSystem,
  kDereference,
  kNull,
  kThreads,
  kProgress,
  kNoProgress,
  kEncoding,
  kMatch,
  kAbsoluteNames,
  kWithFilename,
  kNoFilename,
  kOnlyValues,
  kCreate,
  kText,
  kValueFile,
  kFilesFrom,
  kFiles0From,
  kDb,
  kIndex,
  kMaxAge,
  kNames,
  kTrigrams,
  kForce,
  kPrint,
  kCount,
  kLimit,
  kCheck,
  kNoDereference,
  kQuiet,
  kExplain,
};

/// One option that a command takes.
struct OptionSpec {
  OptionId id;
  /// The letter after a single dash, or '\0' when there is none.
  char letter;
  /// The name after two dashes, or null when there is none.
  const char* name;
  /// What its value is called in the help ("N", "FILE"); null for an option without a value.
  const char* value;
  /// What it does, as the help tells it: lines of a width that fits beside the option, joined
  /// by '\n', without one at the end.
  const char* help;
};

/// A command's table of options, which lives as long as the program.
struct OptionList {
  constexpr OptionList() = default;
  template <size_t N>
  constexpr OptionList(const OptionSpec (&specs)[N]) : data(specs), size(N) {}

  const OptionSpec* begin() const { return data; }
  const OptionSpec* end() const { return data + size; }

  const OptionSpec* data = nullptr;
  size_t size = 0;
};

/// One command of sorv_attr.
struct CommandSpec {
  const char* name;
  /// Its forms as the tool's help lists them, one a line ("rm [-L] NAME PATH..."), and what it
  /// does, in a few words.
  const char* synopsis;
  const char* summary;
  /// The head of its own help: its usage lines and what it does, up to its options, ending in
  /// an empty line.
  const char* about;
  OptionList options;
  /// Runs it on the whole command line, with argv[1] its name, and gives the exit status.
  int (*run)(int argc, char** argv);
};

// The options that several commands share, where their help says the same.
constexpr OptionSpec kRecursiveOption = {
    OptionId::kRecursive, 'R', "recursive", nullptr,
    "descend into directories, never following symbolic links"};
constexpr OptionSpec kOneFileSystemOption = {OptionId::kOneFileSystem, 'x', "one-file-system",
                                             nullptr,
                                             "stay on the file system of each starting path"};
constexpr OptionSpec kDereferenceOption = {
    OptionId::kDereference, 'L', "dereference", nullptr,
    "follow a symbolic link given as a path (never one below it)"};
constexpr OptionSpec kProgressOption = {
    OptionId::kProgress, '\0', "progress", nullptr,
    "count entries and attributes on standard error as the walk goes"};
constexpr OptionSpec kMatchOption = {OptionId::kMatch, 'm', "match", "REGEX",
                                     "only the kernel names that the expression matches"};
constexpr OptionSpec kFilesFromOption = {
    OptionId::kFilesFrom, '\0', "files-from", "FILE",
    "take more paths from FILE ('-' for standard input), one a\n"
    "line, after those of the command line; NUL ends each with -0"};
constexpr OptionSpec kFiles0FromOption = {OptionId::kFiles0From, '\0', "files0-from", "FILE",
                                          "as --files-from, each path ended by NUL (find -print0)"};
constexpr OptionSpec kPathsNulOption = {OptionId::kNull, '0', "null", nullptr,
                                        "the paths of --files-from end in NUL, not newline"};

}  // namespace sorv::attrtool
