#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/// A list of untyped pointers; it owns none of the items.
class BList {
 public:
  /// The block size is the growth step of the list's storage.
  explicit BList(int32_t blockSize = 20) { fItems.reserve(blockSize > 0 ? blockSize : 20); }

  bool AddItem(void* item) {
    fItems.push_back(item);
    return true;
  }
  /// The item at the index, or null outside the list.
  void* ItemAt(int32_t index) const {
    return index >= 0 && size_t(index) < fItems.size() ? fItems[index] : nullptr;
  }
  int32_t CountItems() const { return static_cast<int32_t>(fItems.size()); }
  bool IsEmpty() const { return fItems.empty(); }
  void MakeEmpty() { fItems.clear(); }

 private:
  std::vector<void*> fItems;
};
