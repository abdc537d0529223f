#pragma once

#include <string>
#include <vector>

namespace sorv::attrtool {

/// One option that a command takes.
struct OptionSpec {
  /// The letter after a single dash, or '\0' when there is none.
  char letter;
  /// The name after two dashes, or null when there is none.
  const char* name;
  bool takesValue;
};

/// An option as given: which spec it matched and its value.
struct GivenOption {
  size_t spec;
  std::string value;
};

/// The options and operands of one command line, read the way GNU tools read theirs: options
/// anywhere until "--"; letters joined ("-lR") and a letter's value joined or next ("-ehex",
/// "-e hex"); a name's value after "=" or next ("--threads=4", "--threads 4"); "-" alone and a dash
/// followed by a digit ("-5") are operands.
class Arguments {
 public:
  /// Reads argv from first on; false with the message in error for an unknown option or a
  /// missing or unwanted value. May throw std::bad_alloc.
  bool parse(const std::vector<OptionSpec>& specs, int argc, char** argv, int first);

  std::vector<GivenOption> options;
  std::vector<std::string> operands;
  std::string error;

 private:
  bool takeLetters(const std::vector<OptionSpec>& specs, int argc, char** argv, int* index);
  bool takeName(const std::vector<OptionSpec>& specs, int argc, char** argv, int* index);
};

}  // namespace sorv::attrtool
