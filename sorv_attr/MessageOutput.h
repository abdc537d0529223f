#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "engine/Task.h"
#include "engine/Visitor.h"
#include "sorv_attr/Messages.h"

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

/// A visitor whose tasks print only their messages: it prints them in the entries' order and
/// keeps whether any entry failed or ran out of memory.
class MessageVisitor : public engine::Visitor {
 public:
  bool failed() const { return fFailed; }
  bool noMemory() const { return fNoMemory; }

  std::unique_ptr<engine::TaskOutput> makeOutput() override {
    return std::make_unique<MessageOutput>();
  }

  void print(const engine::Task& task) override {
    const auto& output = static_cast<const MessageOutput&>(task.output());
    if (!output.messages.empty()) {
      printErrors(output.messages);
    }
    fFailed = fFailed || output.failed;
    fNoMemory = fNoMemory || output.noMemory;
  }

 private:
  bool fFailed = false;
  bool fNoMemory = false;
};

}  // namespace sorv::attrtool
