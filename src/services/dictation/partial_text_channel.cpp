/*
 * Passes the newest text from any number of senders to one receiver through a shared, locked
 * state. The waiting callback is taken out under the lock but called after it is released, so it
 * may use the channel again.
 */
#include "services/dictation/partial_text_channel.h"

namespace ferrowhistle::dictation {

PartialTextSender::PartialTextSender(const PartialTextSender& other) : state_(other.state_) {
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  ++state_->senders;
}

void PartialTextSender::publish(std::string text) {
  if (!state_) return;
  std::function<void(bool)> waiter;
  {
    std::lock_guard lock(state_->mutex);
    state_->value = std::move(text);
    ++state_->version;
    waiter = std::exchange(state_->waiter, nullptr);
  }
  if (waiter) waiter(false);
}

void PartialTextSender::close() {
  if (!state_) return;
  std::function<void(bool)> waiter;
  {
    std::lock_guard lock(state_->mutex);
    if (--state_->senders == 0) waiter = std::exchange(state_->waiter, nullptr);
  }
  // Makes a second close, such as the destructor's after an explicit one, do nothing instead of
  // lowering the count twice.
  state_.reset();
  if (waiter) waiter(true);
}

void PartialTextReceiver::when_changed(std::function<void(bool closed)> ready) {
  bool closed = false;
  {
    std::lock_guard lock(state_->mutex);
    // An unseen value goes before closing: the end is reported only once the last text was taken.
    if (state_->version == state_->seen) {
      if (state_->senders > 0) {
        state_->waiter = std::move(ready);
        return;
      }
      closed = true;
    }
  }
  ready(closed);
}

std::string PartialTextReceiver::take_newest() {
  std::lock_guard lock(state_->mutex);
  state_->seen = state_->version;
  return state_->value;
}

std::pair<PartialTextSender, PartialTextReceiver> make_partial_text_channel() {
  // The state starts with a count of one, which stands for the sender made here.
  auto state = std::make_shared<detail::PartialTextState>();
  return {PartialTextSender(state), PartialTextReceiver(state)};
}

}  // namespace ferrowhistle::dictation
