/*
 * Keeps the count and total of take times under one mutex and averages them on request, starting
 * over when the engine loads on a different back end.
 */
#include "services/engine_init/take_speed.h"

#include <utility>

namespace ferrowhistle::engine_init {

void TakeSpeed::engine_loaded(std::string backend) {
  const std::lock_guard lock(mutex_);
  // Takes measured on another back end say nothing about this one.
  if (backend_ != backend) {
    takes_ = 0;
    takes_total_ms_ = 0;
  }
  backend_ = std::move(backend);
}

void TakeSpeed::take_recognised(std::int64_t stop_to_text_ms) {
  const std::lock_guard lock(mutex_);
  // A negative time enters neither the count nor the total.
  if (stop_to_text_ms < 0) return;
  ++takes_;
  takes_total_ms_ += stop_to_text_ms;
}

TakeSpeedFigures TakeSpeed::figures() const {
  const std::lock_guard lock(mutex_);
  TakeSpeedFigures figures{backend_, std::nullopt, takes_};
  // Integer division: takes of 1000 and 1501 ms give 1250.
  if (takes_ > 0) figures.take_ms = takes_total_ms_ / takes_;
  return figures;
}

}  // namespace ferrowhistle::engine_init
