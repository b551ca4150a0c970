#include "entry/early_microphone.h"

#include <utility>

#include "services/dictation/press_rule.h"
#include "services/dictation/press_texts.h"

namespace ferrowhistle::entry {
namespace {

constexpr std::string_view kSoundSystemSilentText = "The sound system did not answer";

}  // namespace

EarlyMicrophone::EarlyMicrophone() {
  auto split = CapturedStream::split_off(set_up_);
  if (!split) {
    set_up_->end(split.error(), {});
    return;
  }
  stream_ = std::move(*split);
}

EarlyMicrophone::~EarlyMicrophone() = default;

bool EarlyMicrophone::wait_set_up(std::chrono::steady_clock::time_point until) { return set_up_->wait(until); }

void EarlyMicrophone::wait_set_up() { set_up_->wait(); }

std::expected<void, std::string> EarlyMicrophone::start(std::chrono::steady_clock::time_point until) {
  if (!wait_set_up(until)) return std::unexpected(dictation::sound_system_stopped_microphone(kSoundSystemSilentText));
  CapturedStream* stream = nullptr;
  {
    const std::lock_guard lock(mutex_);
    if (!stream_ || !set_up_->opened()) return std::unexpected(std::string(dictation::kMicrophoneText));
    stream = stream_.get();
  }
  if (auto played = stream->play(); !played) {
    const std::lock_guard lock(mutex_);
    start_failure_ = played.error();
    return std::unexpected(std::string(dictation::kMicrophoneText));
  }
  const std::lock_guard lock(mutex_);
  started_ = true;
  return {};
}

bool EarlyMicrophone::stop() {
  CapturedStream* stream = nullptr;
  {
    const std::lock_guard lock(mutex_);
    stream = stream_.get();
  }
  if (stream == nullptr) return false;
  // The microphone runs on for the take's last words, as a stop once the program runs keeps them.
  if (stream->heard_any()) {
    stream->stop_keeping(dictation::kStopTail);
    return true;
  }
  // Nothing heard yet: stopped now, and once stopped everything the microphone sent before is in.
  stream->stop_keeping();
  (void)stream->pause();
  return stream->heard_any();
}

void EarlyMicrophone::drop() {
  CapturedStream* stream = nullptr;
  {
    const std::lock_guard lock(mutex_);
    stream = stream_.get();
    started_ = false;
  }
  if (stream == nullptr) return;
  stream->stop_keeping();
  (void)stream->pause();
}

bool EarlyMicrophone::recording() const {
  const std::lock_guard lock(mutex_);
  return started_ && stream_ && stream_->state() == platform::EntryTake::State::Recording;
}

bool EarlyMicrophone::started() const {
  const std::lock_guard lock(mutex_);
  return started_;
}

EarlyMicrophone::Handed EarlyMicrophone::hand_over() {
  std::unique_ptr<CapturedStream> stream;
  bool started = false;
  {
    const std::lock_guard lock(mutex_);
    stream = std::move(stream_);
    started = started_;
  }
  if (started) {
    // A take stopped a moment ago keeps its tail.
    if (stream) stream->wait_tail_out();
    return {std::move(stream), nullptr};
  }
  // Not opened yet (or never): nobody can press for it any more, and the program opens the
  // microphone itself.
  if (!set_up_->opened()) return {};
  return {nullptr, std::move(stream)};
}

std::string EarlyMicrophone::described() const {
  const std::lock_guard lock(mutex_);
  std::string text = set_up_->described();
  if (start_failure_) return text + "; did not start at the press: " + *start_failure_;
  if (stream_ && started_) text += ", " + stream_->start_described();
  return text;
}

}  // namespace ferrowhistle::entry
