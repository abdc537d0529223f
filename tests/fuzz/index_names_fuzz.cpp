// The patterns of index build --names: a list either reads or is refused with a reason, one that
// reads matches the names its patterns spell out, and matching never reads past a name.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "index/NameFilter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find('\n');
  std::string_view list = input.substr(0, split);
  std::string_view name = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
  sorv::index::NameFilter filter;
  std::string error;
  if (!filter.parse(list, &error)) {
    if (error.empty()) {
      abort();
    }
    return 0;
  }
  if (filter.text() != list) {
    abort();
  }
  filter.matches(name);
  filter.coversPrefix(name);
  // A list of one pattern without wildcards or escapes matches that very name.
  if (!list.empty() && list.find_first_of("*?,\\") == std::string_view::npos &&
      !filter.matches(list)) {
    abort();
  }
  return 0;
}
