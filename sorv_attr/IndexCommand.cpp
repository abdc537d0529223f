// index: the subcommands build, update, query and stats, each with a command line of its own.

#include <cstring>
#include <string>
#include <vector>

#include "sorv_attr/Commands.h"
#include "sorv_attr/Messages.h"

namespace sorv::attrtool {
namespace {

// Hands the command line of "index" on to one of four subcommands. indexCommand looks up the third
// argument in this table, rebuilds the line so that the subcommand sees its full name as the
// command, and returns that subcommand's exit status. The table's names must begin with "index ",
// because the lookup skips that many characters before comparing.
constexpr const CommandSpec* kSubcommands[] = {
    &kIndexBuildCommand,
    &kIndexUpdateCommand,
    &kIndexQueryCommand,
    &kIndexStatsCommand,
};

int indexCommand(int argc, char** argv) {
  if (argc < 3) {
    return usageError("index", "missing build, update, query or stats");
  }
  const char* given = argv[2];
  if (strcmp(given, "--help") == 0 || strcmp(given, "-h") == 0) {
    fputs(commandHelp(kIndexCommand).c_str(), stdout);
    return kExitSuccess;
  }
  for (const CommandSpec* subcommand : kSubcommands) {
    if (strcmp(subcommand->name + strlen("index "), given) == 0) {
      // The subcommand reads its line as a command does, under the name "index NAME".
      std::vector<char*> line = {argv[0], const_cast<char*>(subcommand->name)};
      // "sorv_attr index build -x /a" becomes "sorv_attr", "index build", "-x", "/a" and a closing
      // null.
      line.insert(line.end(), argv + 3, argv + argc);
      // The null ends the array as in main's argv and is left out of the count, hence the size
      // less one.
      line.push_back(nullptr);
      return subcommand->run(int(line.size()) - 1, line.data());
    }
  }
  return usageError("index", std::string("unknown subcommand '") + given + "'");
}

}  // namespace

CommandList indexCommands() {
  return {kSubcommands, sizeof kSubcommands / sizeof kSubcommands[0]};
}

// The option list is empty because each subcommand reads its own; the help shows only --help.
constexpr CommandSpec kIndexCommand = {
    "index",
    "index build|update|query|stats ...",
    "keep an index of the attributes of trees, and query it",
    "usage: sorv_attr index build [OPTION...] PATH...\n"
    "   or: sorv_attr index update [OPTION...]\n"
    "   or: sorv_attr index query [OPTION...] EXPR [PATH...]\n"
    "   or: sorv_attr index stats [--db DB]...\n"
    "\n"
    "Keep an index of the attributes of trees in an SQLite database, and answer the queries\n"
    "of find's language from it. The index of a set of trees is a file of\n"
    "$XDG_CACHE_HOME/sorv_listattr/index (~/.cache/sorv_listattr/index) unless --db names\n"
    "one; update, query and stats take every index there when no --db is given.\n"
    "'sorv_attr index SUBCOMMAND --help' tells each subcommand's options.\n"
    "\n",
    {},
    indexCommand,
};

}  // namespace sorv::attrtool
