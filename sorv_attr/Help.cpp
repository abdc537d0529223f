// The help texts, made from the commands' tables: each option as its letter, its name, its value
// and its help, in the order of its table, the help beginning in one column for all.

#include <string>

#include "sorv_attr/Commands.h"

namespace sorv::attrtool {
namespace {

constexpr const char* kToolHead =
    "usage: sorv_attr COMMAND [OPTION...] [--] ARG...\n"
    "\n"
    "List, read, write, rename, remove, back up and restore the typed extended attributes of\n"
    "files.\n"
    "\n"
    "Commands:\n";

constexpr const char* kToolTail =
    "\n"
    "Long options may be abbreviated where no other option begins the same way. An argument\n"
    "that begins with a dash and a digit or a dot, and -inf, -infinity and -nan, are operands\n"
    "(a negative VALUE), but for -0; '--' ends the options. list, get, set, rm, rename, dump,\n"
    "copy and clear take more paths, or all of them, from --files-from FILE, one a line.\n"
    "\n"
    "Exit status: 0 when everything worked, 1 when something failed, 2 for a usage error.\n"
    "See sorv_attr(1).\n";

constexpr OptionSpec kToolOptions[] = {
    {OptionId::kHelp, 'h', "help", nullptr,
     "show this help; 'sorv_attr COMMAND --help' shows a command's own"},
    {OptionId::kVersion, '\0', "version", nullptr, "show the version"},
};

constexpr OptionSpec kHelpOption = {OptionId::kHelp, 'h', "help", nullptr, "show this help"};

// The column in which the tool's help begins the text after each command and option, and the
// one of a command's help.
constexpr size_t kToolColumn = 24;
constexpr size_t kCommandColumn = 25;

// Appends the text from the column on, after head, or on a line of its own when head reaches
// that far; each line of the text begins in the column.
void appendBeside(std::string* out, const std::string& head, const char* text, size_t column,
                  size_t gap) {
  out->append(head);
  if (head.size() + gap > column) {
    out->push_back('\n');
    out->append(column, ' ');
  } else {
    out->append(column - head.size(), ' ');
  }
  for (const char* c = text; *c != '\0'; ++c) {
    out->push_back(*c);
    if (*c == '\n') {
      out->append(column, ' ');
    }
  }
  out->push_back('\n');
}

void appendOption(std::string* out, const OptionSpec& spec, size_t column) {
  std::string head = "  ";
  if (spec.letter != '\0') {
    head += '-';
    head += spec.letter;
    head += spec.name != nullptr ? ", " : "";
  } else {
    head += "    ";
  }
  if (spec.name != nullptr) {
    head += "--";
    head += spec.name;
  }
  if (spec.value != nullptr && spec.value[0] == '[') {
    head += "[=";
    head += spec.value + 1;
  } else if (spec.value != nullptr) {
    head += spec.name != nullptr ? "=" : " ";
    head += spec.value;
  }
  appendBeside(out, head, spec.help, column, 2);
}

}  // namespace

OptionList toolOptions() {
  return kToolOptions;
}

std::string toolHelp() {
  std::string out = kToolHead;
  for (const CommandSpec* command : commands()) {
    // Each form on a line of its own; a last one that leaves room for a blank has the summary
    // beside it.
    std::string line = "  ";
    for (const char* c = command->synopsis; *c != '\0'; ++c) {
      if (*c == '\n') {
        out += line + '\n';
        line = "  ";
      } else {
        line += *c;
      }
    }
    appendBeside(&out, line, command->summary, kToolColumn, 1);
  }
  out += "\nOptions:\n";
  for (const OptionSpec& spec : kToolOptions) {
    appendOption(&out, spec, kToolColumn);
  }
  out += kToolTail;
  return out;
}

std::string commandHelp(const CommandSpec& command) {
  std::string out = command.about;
  for (const OptionSpec& spec : command.options) {
    appendOption(&out, spec, kCommandColumn);
  }
  appendOption(&out, kHelpOption, kCommandColumn);
  return out;
}

}  // namespace sorv::attrtool
