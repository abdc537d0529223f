#pragma once

#include <cstdint>

namespace sorv::query {

/// The seconds of one unit of a duration (s, m, h, d or w, as in now-7d); 0 for any other
/// character.
constexpr uint64_t durationUnitSeconds(char unit) {
  switch (unit) {
    case 's':
      return 1;
    case 'm':
      return 60;
    case 'h':
      return 3600;
    case 'd':
      return 86400;
    case 'w':
      return 604800;
    default:
      return 0;
  }
}

}  // namespace sorv::query
