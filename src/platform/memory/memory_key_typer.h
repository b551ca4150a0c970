#pragma once
// A key typer for tests: keeps every piece of text it was asked to type, or refuses.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/key_typer.h"

namespace ferrowhistle::platform {

class MemoryKeyTyper final : public KeyTyper {
 public:
  std::expected<void, std::string> type_unicode(std::string_view text) override {
    std::lock_guard lock(mutex_);
    if (failure_) return std::unexpected(*failure_);
    pieces_.emplace_back(text);
    return {};
  }

  // Every later call fails with `error`; nullopt types again.
  void fail_with(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(error);
  }
  std::vector<std::string> pieces() const {
    std::lock_guard lock(mutex_);
    return pieces_;
  }
  std::string typed() const {
    std::string all;
    for (const auto& piece : pieces()) all += piece;
    return all;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> failure_;
  std::vector<std::string> pieces_;
};

}  // namespace ferrowhistle::platform
