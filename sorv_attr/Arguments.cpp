#include "sorv_attr/Arguments.h"

#include <cstring>

namespace sorv::attrtool {

bool Arguments::parse(const std::vector<OptionSpec>& specs, int argc, char** argv, int first) {
  options.clear();
  operands.clear();
  error.clear();
  bool ended = false;
  for (int i = first; i < argc; ++i) {
    const char* arg = argv[i];
    // No option is a digit, so "-5" is a negative number for set.
    if (ended || arg[0] != '-' || arg[1] == '\0' || (arg[1] >= '0' && arg[1] <= '9')) {
      operands.emplace_back(arg);
    } else if (strcmp(arg, "--") == 0) {
      ended = true;
    } else if (arg[1] == '-') {
      if (!takeName(specs, argc, argv, &i)) {
        return false;
      }
    } else if (!takeLetters(specs, argc, argv, &i)) {
      return false;
    }
  }
  return true;
}

bool Arguments::takeLetters(const std::vector<OptionSpec>& specs, int argc, char** argv,
                            int* index) {
  const char* letters = argv[*index] + 1;
  for (size_t k = 0; letters[k] != '\0'; ++k) {
    size_t spec = 0;
    while (spec < specs.size() && specs[spec].letter != letters[k]) {
      ++spec;
    }
    if (spec == specs.size()) {
      error = std::string("unknown option '-") + letters[k] + "'";
      return false;
    }
    if (!specs[spec].takesValue) {
      options.push_back({spec, ""});
      continue;
    }
    if (letters[k + 1] != '\0') {
      options.push_back({spec, letters + k + 1});
    } else if (*index + 1 < argc) {
      options.push_back({spec, argv[++*index]});
    } else {
      error = std::string("option '-") + letters[k] + "' needs a value";
      return false;
    }
    return true;
  }
  return true;
}

bool Arguments::takeName(const std::vector<OptionSpec>& specs, int argc, char** argv, int* index) {
  const char* arg = argv[*index];
  const char* equals = strchr(arg, '=');
  std::string name = equals != nullptr ? std::string(arg, equals) : std::string(arg);
  size_t spec = 0;
  while (spec < specs.size() && (specs[spec].name == nullptr ||
                                 name.compare(2, std::string::npos, specs[spec].name) != 0)) {
    ++spec;
  }
  if (spec == specs.size()) {
    error = "unknown option '" + name + "'";
    return false;
  }
  if (!specs[spec].takesValue) {
    if (equals != nullptr) {
      error = "option '" + name + "' takes no value";
      return false;
    }
    options.push_back({spec, ""});
  } else if (equals != nullptr) {
    options.push_back({spec, equals + 1});
  } else if (*index + 1 < argc) {
    options.push_back({spec, argv[++*index]});
  } else {
    error = "option '" + name + "' needs a value";
    return false;
  }
  return true;
}

}  // namespace sorv::attrtool
