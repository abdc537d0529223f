#include "platform/Storage.h"

namespace platform {
namespace {
Storage* gReplacement = nullptr;
}

Storage& storage() {
  return gReplacement != nullptr ? *gReplacement : linuxStorage();
}

void setStorage(Storage* replacement) {
  gReplacement = replacement;
}

}  // namespace platform
