#include "core/clock.h"

#include <exception>
#include <memory>

#include "core/log.h"

namespace ferrowhistle {

std::uint64_t unix_seconds(std::chrono::system_clock::time_point time) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
  return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

namespace {

constexpr log::Logger kLog{"ferrowhistle::app::task_runtime"};

struct Repeating : std::enable_shared_from_this<Repeating> {
  Repeating(Clock& clock, Clock::Duration period, std::function<void()> tick)
      : clock(clock), period(period), tick(std::move(tick)) {}

  void arm(Clock::Duration delay) {
    clock.run_after(delay, [self = shared_from_this()] {
      // One failed tick must not end the ticks after it.
      try {
        self->tick();
      } catch (const std::exception& error) {
        kLog.error("periodic task failed: {}", error.what());
      }
      self->arm(self->period);
    });
  }

  Clock& clock;
  Clock::Duration period;
  std::function<void()> tick;
};

}  // namespace

void run_every(Clock& clock, Clock::Duration first_delay, Clock::Duration period, std::function<void()> tick) {
  std::make_shared<Repeating>(clock, period, std::move(tick))->arm(first_delay);
}

}  // namespace ferrowhistle
