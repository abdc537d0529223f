#include "platform/Storage.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {
Storage* gReplacement = nullptr;
}

int64_t copyValue(std::string_view value, int64_t offset, void* buffer, size_t length) {
  if (offset < 0 || uint64_t(offset) >= value.size()) {
    return 0;
  }
  size_t count = std::min(length, value.size() - size_t(offset));
  memcpy(buffer, value.data() + offset, count);
  return int64_t(count);
}

Storage& storage() {
  return gReplacement != nullptr ? *gReplacement : linuxStorage();
}

void setStorage(Storage* replacement) {
  gReplacement = replacement;
}

}  // namespace platform
