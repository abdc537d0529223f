#include "sorv_attr/NamePattern.h"

namespace sorv::attrtool {

bool NamePattern::set(const std::string& expression, std::string* error) {
  fGiven = true;
  fAll = expression == "-";
  if (fAll) {
    return true;
  }
  try {
    fExpression.assign(expression, std::regex::extended | std::regex::nosubs);
  } catch (const std::regex_error& refused) {
    *error = "invalid REGEX '" + expression + "': " + refused.what();
    return false;
  }
  return true;
}

bool NamePattern::matches(const std::string& kernelName) const {
  if (fAll) {
    return true;
  }
  try {
    return std::regex_search(kernelName, fExpression);
  } catch (const std::regex_error&) {
    // The matcher gives up on a name that is too complex for it: no match.
    return false;
  }
}

}  // namespace sorv::attrtool
