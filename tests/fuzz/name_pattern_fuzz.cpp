// How -m reads a pattern and matches a name with it: the input is the pattern, a NUL byte, then
// the name (at most the kernel's 255 bytes, up to a NUL). A pattern is either taken, and then
// answers for the name, or refused with a reason that names it; neither crashes the C library's
// matcher or takes long, whatever the pattern's length, depth and repetitions.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sorv_attr/NamePattern.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t nul = input.find('\0');
  if (nul == std::string_view::npos) {
    return 0;
  }
  std::string expression(input.substr(0, nul));
  std::string_view rest = input.substr(nul + 1);
  std::string name(rest.substr(0, std::min<size_t>(rest.find('\0'), 255)));
  sorv::attrtool::NamePattern pattern;
  std::string error;
  if (!pattern.set(expression, &error)) {
    if (error.rfind("invalid REGEX '" + expression + "': ", 0) != 0) {
      abort();
    }
    return 0;
  }
  if (!pattern.given()) {
    abort();
  }
  pattern.matches(name);
  return 0;
}
