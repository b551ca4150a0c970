/*
 * Runs callbacks from asio timers, once or over and over, and spots jumps between wall clock
 * readings. The timers have no outside owner: the handler of the pending wait holds the object
 * that its timer lives in.
 */
#include "core/periodic.h"

#include <asio/steady_timer.hpp>
#include <memory>

namespace ferrowhistle {
namespace {

struct Periodic : std::enable_shared_from_this<Periodic> {
  Periodic(asio::io_context& io, std::chrono::steady_clock::duration period, std::function<void()> tick)
      : timer(io), period(period), tick(std::move(tick)) {}

  void arm(std::chrono::steady_clock::duration delay) {
    timer.expires_after(delay);
    timer.async_wait([self = shared_from_this()](const std::error_code& error) {
      if (error) return;
      // The next wait is set only after the tick returns, so ticks never overlap: a 2 s tick with
      // a 10 s period starts about every 12 s.
      self->tick();
      self->arm(self->period);
    });
  }

  asio::steady_timer timer;
  std::chrono::steady_clock::duration period;
  std::function<void()> tick;
};

}  // namespace

void run_periodic(asio::io_context& io, std::chrono::steady_clock::duration first_delay,
                  std::chrono::steady_clock::duration period, std::function<void()> tick) {
  std::make_shared<Periodic>(io, period, std::move(tick))->arm(first_delay);
}

void run_after(asio::io_context& io, std::chrono::steady_clock::duration delay, std::function<void()> work) {
  auto timer = std::make_shared<asio::steady_timer>(io, delay);
  // The captured pointer keeps the timer alive; destroying it would cancel the wait.
  timer->async_wait([timer, work = std::move(work)](const std::error_code& error) {
    if (!error) work();
  });
}

bool WakeDetector::woke(std::chrono::system_clock::time_point now) {
  const auto elapsed = now - previous_;
  // Moved on at each call, so one jump is told once.
  previous_ = now;
  return elapsed > std::chrono::seconds(60);
}

}  // namespace ferrowhistle
