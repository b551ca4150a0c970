#pragma once
// How long a take waits for its text on this computer, as measured: the average of the takes so
// far (stop to text). The warm-up encodes far less than a take, so it tells nothing about the
// wait. Settings tells a user whose engine runs on the processor what to expect.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace ferrowhistle::engine_init {

struct TakeSpeedFigures {
  std::optional<std::string> backend;   // "cpu", "vulkan" …; none before the first engine loaded
  std::optional<std::int64_t> take_ms;  // none before a take was measured
  std::int64_t measured_takes = 0;
};

class TakeSpeed {
 public:
  void engine_loaded(std::string backend);
  void take_recognised(std::int64_t stop_to_text_ms);
  TakeSpeedFigures figures() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> backend_;
  std::int64_t takes_ = 0;
  std::int64_t takes_total_ms_ = 0;
};

}  // namespace ferrowhistle::engine_init
