/*
 * One mutex guards both the flag and the hook, and the hook runs with it held, so it must not call
 * back into this object: std::mutex is not recursive.
 */
#include "services/audio/stream_stops.h"

#include <utility>

namespace ferrowhistle::audio {

void StreamStops::stopped(bool during_take) {
  const std::lock_guard lock(mutex_);
  if (!during_take) return;
  stopped_during_take_ = true;
  if (end_take_) end_take_();
}

void StreamStops::take_started() {
  const std::lock_guard lock(mutex_);
  stopped_during_take_ = false;
}

bool StreamStops::stopped_during_take() const {
  const std::lock_guard lock(mutex_);
  return stopped_during_take_;
}

void StreamStops::when_stopped_during_take(std::function<void()> end_take) {
  const std::lock_guard lock(mutex_);
  end_take_ = std::move(end_take);
}

}  // namespace ferrowhistle::audio
