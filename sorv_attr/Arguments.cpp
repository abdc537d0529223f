#include "sorv_attr/Arguments.h"

#include <getopt.h>

#include <cstring>
#include <string>

namespace sorv::attrtool {
namespace {

// getopt_long gives an option named in full this value plus its index; a letter, the letter.
constexpr int kNameOnly = 256;

// Whether the word is inf, infinity or nan of either case, which no option of a command is.
bool isNegativeFloatWord(const char* word) {
  std::string lower(word);
  for (char& c : lower) {
    c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  }
  return lower == "inf" || lower == "infinity" || lower == "nan";
}

bool isOptionLetter(const std::vector<OptionSpec>& specs, char c) {
  for (const OptionSpec& spec : specs) {
    if (spec.letter == c && c != '\0') {
      return true;
    }
  }
  return false;
}

}  // namespace

bool Arguments::parse(const std::vector<OptionSpec>& specs, int argc, char** argv, int first) {
  options.clear();
  operands.clear();
  error.clear();
  // "-" first: every operand comes back in its place as the value of option 1, whatever
  // POSIXLY_CORRECT says; ":" next: a missing value gives ':' and getopt prints nothing.
  std::string letters = "-:";
  std::vector<option> names;
  for (size_t i = 0; i < specs.size(); ++i) {
    const OptionSpec& spec = specs[i];
    if (spec.letter != '\0') {
      letters.push_back(spec.letter);
      if (spec.value != nullptr) {
        letters.push_back(':');
      }
    }
    // A name gives the spec's index, so that it needs no search; a letter gives itself.
    if (spec.name != nullptr) {
      // A value in brackets ("[DB]") is optional, and only ever given after '='.
      int takes = spec.value == nullptr  ? no_argument
                  : spec.value[0] == '[' ? optional_argument
                                         : required_argument;
      names.push_back({spec.name, takes, nullptr, kNameOnly + int(i)});
    }
  }
  names.push_back({nullptr, 0, nullptr, 0});

  // getopt_long reads "-5" as the letter 5: such an argument goes in as a word of its own that
  // is no option, and the word is turned back into the argument wherever it comes out. So do
  // "-.5" and the negative floats "-inf", "-infinity" and "-nan" of either case.
  static char numberStandIn[] = "number";
  std::vector<char*> words = {argv[0]};
  std::vector<char*> numbers;
  for (int i = first; i < argc; ++i) {
    char* arg = argv[i];
    bool number =
        arg[0] == '-' &&
        (isNegativeFloatWord(arg + 1) ||
         (((arg[1] >= '0' && arg[1] <= '9') || arg[1] == '.') && !isOptionLetter(specs, arg[1])));
    words.push_back(number ? numberStandIn : arg);
    numbers.push_back(number ? arg : nullptr);
  }
  auto original = [&](char* word, int index) -> std::string {
    return word == numberStandIn ? numbers[size_t(index) - 1] : word;
  };
  words.push_back(nullptr);
  int count = int(words.size()) - 1;

  optind = 0;  // 0 starts glibc's getopt afresh
  opterr = 0;
  for (;;) {
    int current = optind > 0 ? optind : 1;
    int found = getopt_long(count, words.data(), letters.c_str(), names.data(), nullptr);
    if (found == -1) {
      break;
    }
    if (found == 1) {
      operands.push_back(original(optarg, optind - 1));
    } else if (found == '?' || found == ':') {
      describeError(specs, words[current], found == ':', optopt);
      return false;
    } else {
      size_t spec = 0;
      if (found >= kNameOnly) {
        spec = size_t(found - kNameOnly);
      } else {
        while (specs[spec].letter != found) {
          ++spec;
        }
      }
      options.push_back(
          {specs[spec].id, optarg != nullptr ? original(optarg, optind - 1) : std::string()});
    }
  }
  for (int i = optind; i < count; ++i) {
    operands.push_back(original(words[i], i));
  }
  return true;
}

void Arguments::describeError(const std::vector<OptionSpec>& specs, const char* current,
                              bool missing, int letter) {
  if (strncmp(current, "--", 2) != 0) {
    std::string shown = std::string("'-") + char(letter) + "'";
    error = missing ? "option " + shown + " needs a value" : "unknown option " + shown;
    return;
  }
  std::string given(current + 2, strcspn(current + 2, "="));
  std::vector<const char*> matches;
  for (const OptionSpec& spec : specs) {
    if (spec.name == nullptr || strncmp(spec.name, given.c_str(), given.size()) != 0) {
      continue;
    }
    if (strlen(spec.name) == given.size()) {
      matches = {spec.name};
      break;
    }
    matches.push_back(spec.name);
  }
  if (matches.empty()) {
    error = "unknown option '--" + given + "'";
  } else if (matches.size() > 1) {
    error = "option '--" + given + "' is ambiguous:";
    for (const char* name : matches) {
      error += std::string(" --") + name;
    }
  } else if (missing) {
    error = std::string("option '--") + matches[0] + "' needs a value";
  } else {
    error = std::string("option '--") + matches[0] + "' takes no value";
  }
}

}  // namespace sorv::attrtool
