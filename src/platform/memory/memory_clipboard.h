#pragma once
// A clipboard for tests: answers the text the test set and counts the reads.
#include <mutex>
#include <optional>
#include <string>

#include "platform/clipboard.h"

namespace ferrowhistle::platform {

class MemoryClipboard final : public Clipboard {
 public:
  std::optional<std::string> read_text(std::chrono::milliseconds) override {
    std::lock_guard lock(mutex_);
    ++reads_;
    return text_;
  }
  // Nothing makes every read fail, as a clipboard that did not answer.
  void set_text(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
  }
  int reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> text_ = std::string();
  int reads_ = 0;
};

}  // namespace ferrowhistle::platform
