// Prints sorv_attr's tables of options as JSON, for the test that checks the completions and the
// manual page against them: {"tool": [OPTION...], "commands": [{"name": NAME, "options":
// [OPTION...]}...]}, each OPTION {"letter": "l" or null, "name": "long" or null, "value": "N" or
// null}, a command's -h/--help among its options as the command line reads it; the subcommands
// of index come after the commands, as "index build" and the like.

#include <cstdio>
#include <string>
#include <vector>

#include "sorv_attr/Commands.h"

namespace {

using sorv::attrtool::OptionList;
using sorv::attrtool::OptionSpec;

// The names in the tables are plain ASCII words without quotes or backslashes.
std::string quoted(const char* text) {
  return text == nullptr ? "null" : "\"" + std::string(text) + "\"";
}

std::string optionJson(const OptionSpec& spec) {
  char letter[2] = {spec.letter, '\0'};
  return "{\"letter\": " + quoted(spec.letter != '\0' ? letter : nullptr) +
         ", \"name\": " + quoted(spec.name) + ", \"value\": " + quoted(spec.value) + "}";
}

std::string listJson(OptionList options, bool withHelp) {
  std::string out = "[";
  for (const OptionSpec& spec : options) {
    out += (out.size() > 1 ? ", " : "") + optionJson(spec);
  }
  if (withHelp) {
    out += std::string(out.size() > 1 ? ", " : "") +
           optionJson({sorv::attrtool::OptionId::kHelp, 'h', "help", nullptr, ""});
  }
  return out + "]";
}

}  // namespace

int main() {
  std::string out =
      "{\"tool\": " + listJson(sorv::attrtool::toolOptions(), false) + ",\n \"commands\": [";
  bool first = true;
  // The subcommands of index after the commands, each under its name "index NAME".
  std::vector<const sorv::attrtool::CommandSpec*> all(sorv::attrtool::commands().begin(),
                                                      sorv::attrtool::commands().end());
  all.insert(all.end(), sorv::attrtool::indexCommands().begin(),
             sorv::attrtool::indexCommands().end());
  for (const sorv::attrtool::CommandSpec* command : all) {
    out += std::string(first ? "" : ",") + "\n  {\"name\": " + quoted(command->name) +
           ", \"options\": " + listJson(command->options, true) + "}";
    first = false;
  }
  out += "]}\n";
  fputs(out.c_str(), stdout);
  return 0;
}
