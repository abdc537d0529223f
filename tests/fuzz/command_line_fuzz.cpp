// How a command line is read: the input is the arguments, each ended by a NUL, given to the
// options of `dump` (letters with and without values, long names that share beginnings, -0).
// A line either parses, with every operand one of the arguments, or is refused with a reason.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "sorv_attr/Arguments.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> words = {"sorv_attr", "dump"};
  while (!input.empty() && words.size() < 64) {
    size_t end = input.find('\0');
    words.emplace_back(input.substr(0, end));
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  }
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  using sorv::attrtool::OptionId;
  static const std::vector<sorv::attrtool::OptionSpec> specs = {
      {OptionId::kRecursive, 'R', "recursive", nullptr, ""},
      {OptionId::kNull, '0', "null", nullptr, ""},
      {OptionId::kThreads, '\0', "threads", "N", ""},
      {OptionId::kProgress, '\0', "progress", nullptr, ""},
      {OptionId::kNoProgress, '\0', "no-progress", nullptr, ""},
      {OptionId::kEncoding, 'e', "encoding", "ENC", ""},
      {OptionId::kMatch, 'm', "match", "REGEX", ""},
      {OptionId::kFilesFrom, '\0', "files-from", "FILE", ""},
      {OptionId::kFiles0From, '\0', "files0-from", "FILE", ""},
      {OptionId::kHelp, 'h', "help", nullptr, ""},
  };
  sorv::attrtool::Arguments args;
  bool parsed = args.parse(specs, int(words.size()), argv.data(), 2);
  if (!parsed) {
    if (args.error.empty()) {
      abort();  // a refusal always says why
    }
    return 0;
  }
  if (args.operands.size() > words.size() - 2) {
    abort();
  }
  for (const std::string& operand : args.operands) {
    bool given = false;
    for (size_t i = 2; i < words.size(); ++i) {
      given = given || words[i] == operand;
    }
    if (!given) {
      abort();
    }
  }
  for (const sorv::attrtool::GivenOption& option : args.options) {
    bool known = false;
    for (const sorv::attrtool::OptionSpec& spec : specs) {
      // An option comes back with its spec's id, and a value exactly when the spec takes one.
      known = known || (spec.id == option.id && (spec.value != nullptr || option.value.empty()));
    }
    if (!known) {
      abort();
    }
  }
  return 0;
}
