// What the index reads back of its rows, which a damaged or foreign database may hold: a value's
// column with any type and size, and the bounds of a histogram. A column either gives bytes of
// its size, which encode to the same column again, or is refused; bounds either read, in order,
// or are refused; and estimates stay within the rows of the name.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "index/Key.h"
#include "index/Statistics.h"
#include "index/Values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 14) {
    return 0;
  }
  uint32_t type;
  memcpy(&type, data, 4);
  uint16_t length;
  memcpy(&length, data + 4, 2);
  int64_t number;
  memcpy(&number, data + 5, 8);
  std::string_view rest(reinterpret_cast<const char*>(data) + 13, size - 13);
  sorv::index::Column column;
  column.kind = sorv::index::Column::Kind(data[13] % 5);
  column.integer = number;
  memcpy(&column.real, &number, 8);
  column.bytes = rest.substr(1);
  std::string value;
  if (sorv::index::decodeValue(type, int64_t(length), column, &value)) {
    if (value.size() != length) {
      abort();
    }
    std::string scratch;
    sorv::index::Column again = sorv::index::encodeValue(type, value, &scratch);
    std::string back;
    if (!sorv::index::decodeValue(type, int64_t(length), again, &back) || back != value) {
      abort();
    }
  }
  std::vector<sorv::index::Key> bounds;
  if (sorv::index::decodeBounds(rest, &bounds)) {
    if (bounds.size() > sorv::index::kBuckets + 1) {
      abort();
    }
    for (size_t i = 1; i < bounds.size(); ++i) {
      if (sorv::index::compareKeys(bounds[i - 1], bounds[i]) > 0) {
        abort();
      }
    }
    sorv::index::NameStats stats;
    stats.counted = true;
    stats.rows = number < 0 ? 0 : number % 1000000;
    stats.distinct = length;
    stats.bounds = bounds;
    sorv::index::Range range;
    if (!bounds.empty()) {
      range.low = bounds.front();
      range.high = bounds.back();
    }
    double estimate = sorv::index::estimateRows(stats, range);
    if (!(estimate >= 0 && estimate <= double(stats.rows))) {
      abort();
    }
  }
  return 0;
}
