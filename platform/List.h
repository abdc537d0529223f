#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "platform/Export.h"

/// A list of untyped pointers; it owns none of the items.
class SORV_EXPORT BList {
 public:
  /// The block size is the least growth step of the list's storage.
  explicit BList(int32_t blockSize = 20) : fBlockSize(blockSize > 0 ? blockSize : 20) {}

  /// Appends the item; false when no memory is left for it.
  bool AddItem(void* item) {
    try {
      if (fItems.size() == fItems.capacity()) {
        fItems.reserve(fItems.size() + std::max(fItems.size(), size_t(fBlockSize)));
      }
      fItems.push_back(item);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  /// The item at the index, or null outside the list.
  void* ItemAt(int32_t index) const {
    return index >= 0 && size_t(index) < fItems.size() ? fItems[size_t(index)] : nullptr;
  }
  int32_t CountItems() const { return static_cast<int32_t>(fItems.size()); }

 private:
  int32_t fBlockSize;
  std::vector<void*> fItems;
};
