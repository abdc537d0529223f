#pragma once

#include <string>
#include <vector>

#include "sorv_attr/Options.h"

namespace sorv::attrtool {

/// An option as given: the id of the spec it matched and its value.
struct GivenOption {
  OptionId id;
  std::string value;
};

/// The options and operands of one command line, read by getopt_long as GNU tools read theirs:
/// options anywhere until "--"; letters joined ("-lR") and a letter's value joined or next
/// ("-ehex", "-e hex"); a name's value after "=" or next ("--threads=4", "--threads 4"); a name
/// abbreviated to any prefix that no other name shares ("--thr 4"); operands kept in their
/// order whatever POSIXLY_CORRECT says. "-" alone is an operand, and so is a dash followed by a
/// digit that is no option letter of the command ("-5"), so that negative numbers need no "--".
class Arguments {
 public:
  /// Reads argv from first on; false with the message in error for an unknown or ambiguous
  /// option or a missing or unwanted value. May throw std::bad_alloc.
  bool parse(const std::vector<OptionSpec>& specs, int argc, char** argv, int first);

  std::vector<GivenOption> options;
  std::vector<std::string> operands;
  std::string error;

 private:
  void describeError(const std::vector<OptionSpec>& specs, const char* current, bool missing,
                     int letter);
};

}  // namespace sorv::attrtool
