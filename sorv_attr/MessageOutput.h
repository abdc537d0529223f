#pragma once

#include <cstddef>
#include <string>

#include "engine/Task.h"

namespace sorv::attrtool {

/// What a task of the ordered queue gives when its entries print nothing but messages (the files
/// of a restore, the paths of set, copy and clear): their messages in the entries' order.
struct MessageOutput final : engine::TaskOutput {
  /// An output that grew far beyond most keeps no more memory than this for its next task.
  static constexpr size_t kKept = 64 << 10;

  bool prepare(size_t) override { return true; }
  size_t bytes() const override { return messages.size(); }
  void clear() override {
    if (messages.capacity() > kKept) {
      std::string().swap(messages);
    }
    messages.clear();
    failed = false;
    noMemory = false;
  }

  std::string messages;
  bool failed = false;
  /// An entry ran out of memory: nothing after it is done.
  bool noMemory = false;
};

}  // namespace sorv::attrtool
