/*
 * Records for presses that come before the take path exists and hands the result over later. A
 * press tries the microphone kept from the program's entry, then a device it opens itself; the
 * next press stops the take and leaves a thread to run out its tail. The state lies in two members
 * under mutex_: no capture_ is idle, capture_ with recording_ is a running take, and capture_
 * without recording_ is a stopped one waiting for hand_over_to. Sound goes into the buffers of
 * target_, whichever microphone delivers it.
 */
#include "services/dictation/early_take.h"

#include <algorithm>
#include <chrono>
#include <span>
#include <utility>
#include <vector>

#include "core/log.h"
#include "platform/entry_take.h"
#include "services/audio/capture_callbacks.h"
#include "services/audio/input_devices.h"
#include "services/audio/microphone.h"
#include "services/dictation/press_rule.h"
#include "services/dictation/press_texts.h"
#include "services/dictation/start_take.h"
#include "services/dictation/stop_take.h"

namespace ferrowhistle::dictation {
namespace {

constexpr log::Logger kLog{"ferrowhistle::dictation::early_take"};

}  // namespace

EarlyTake::~EarlyTake() {
  {
    const std::lock_guard lock(mutex_);
    // Set under the mutex, so that run_tail cannot miss it between checking dropped_ and going to
    // sleep.
    dropped_ = true;
  }
  tail_cut_.notify_all();
  // Joined with the mutex released, because run_tail needs it to wake up and finish.
  if (tail_thread_.joinable()) tail_thread_.join();
}

platform::InstanceAnswer EarlyTake::press() {
  // Held for the whole press, including a wait for the sound system, so an adoption or hand-over
  // from another thread waits until the press is answered.
  const std::lock_guard lock(mutex_);
  // A take stopped already waits for the program to finish it.
  switch (press_action({.stopped_take_finishing = capture_.has_value() && !recording_, .recording = recording_})) {
    case PressAction::TellStillFinishing:
      return {platform::Outcome::NotDone, std::string(kStillProcessingText)};
    case PressAction::Stop:
      return stop_locked();
    case PressAction::Start:
      break;
  }
  // False covers both no kept microphone and one that would not play; either way the press goes on
  // to open a device itself.
  if (start_entry_microphone()) return {platform::Outcome::RecordingStarted, {}};
  return start_locked();
}

platform::InstanceAnswer EarlyTake::stop_locked() {
  // capture_ stays set on both ways out of this method, which is how later presses and the
  // hand-over recognise a stopped take.
  recording_ = false;
  if (target_.audio_buffer->lock()->empty()) {
    // Told that nothing was recorded: the stop's moment ends it.
    switch_off_locked();
    kLog.warn(
        "[Hotkey] Stopped the take recorded while Ferrowhistle starts {} ms after {} opened, before it sent any "
        "sound: nothing was recorded",
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_).count(),
        capture_->device_name);
    return {platform::Outcome::NotDone, std::string(kNothingRecordedText)};
  }
  // The microphone runs on for the take's last words, as a stop once the program runs keeps them.
  tail_thread_ = std::thread([this, until = std::chrono::steady_clock::now() + tail_] { run_tail(until); });
  kLog.info("[Hotkey] Stopped the take recorded while Ferrowhistle starts; it is finished once the program is ready");
  return {platform::Outcome::RecordingStopped, {}};
}

// Needs capture_ to be set. The flag goes down before the pause is sent, so sound arriving until
// the pause takes effect is not added to the take; a failed send is ignored.
void EarlyTake::switch_off_locked() {
  target_.is_recording->set(false);
  if (capture_->command_tx) (void)capture_->command_tx->send(audio::PauseCommand{});
}

void EarlyTake::run_tail(std::chrono::steady_clock::time_point until) {
  // The wait releases mutex_ while it sleeps, so presses during the tail get their answer.
  // capture_ is looked at again afterwards, as a hand-over may have taken it meanwhile.
  std::unique_lock lock(mutex_);
  (void)tail_cut_.wait_until(lock, until, [this] { return dropped_; });
  if (capture_) switch_off_locked();
}

platform::InstanceAnswer EarlyTake::start_locked() {
  const auto asked = std::chrono::steady_clock::now();
  // Set by the first press that gets here and kept, so all later ones share one deadline. If the
  // first waits until it has passed, the next asks with a time already gone instead of waiting the
  // full kSoundSystemWait again.
  if (!sound_system_until_) sound_system_until_ = asked + kSoundSystemWait;
  const auto host = audio_(*sound_system_until_);
  const auto host_ready = std::chrono::steady_clock::now();
  if (!host || *host == nullptr) {
    kLog.error("No sound system to record from while Ferrowhistle starts (waited {} ms): {}",
               std::chrono::duration_cast<std::chrono::milliseconds>(host_ready - asked).count(),
               host ? "none" : host.error());
    // The sound system's own sentence where it is the cause.
    return {platform::Outcome::NotDone,
            host ? std::string(kMicrophoneText) : sound_system_stopped_microphone(host.error())};
  }
  auto opened = audio::open_input_device(**host, std::nullopt, target_);
  if (!opened) {
    kLog.error("Microphone did not open while Ferrowhistle starts: {}", opened.error().display());
    return {platform::Outcome::NotDone, std::string(kMicrophoneText)};
  }
  // Rate, empty buffer and recording flag are in place before the capture starts, so its first
  // samples already count. If the start fails, the flag is taken back and capture_ stays empty,
  // which lets the next press try afresh.
  target_.sample_rate->set(opened->sample_rate);
  target_.audio_buffer->lock()->clear();
  target_.stream_stops->take_started();
  target_.is_recording->set(true);
  if (auto started = audio::start_capture_and_wait(*opened->command_tx); !started) {
    target_.is_recording->set(false);
    kLog.error("Microphone did not start while Ferrowhistle starts: {}", started.error().display());
    return {platform::Outcome::NotDone, std::string(kMicrophoneText)};
  }
  capture_ = std::move(*opened);
  recording_ = true;
  started_ = std::chrono::steady_clock::now();
  // Under load the start's own work competes with these steps: where a press waited is logged.
  const auto ms = [](auto from, auto to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
  };
  kLog.info(
      "[Hotkey] Recording started while Ferrowhistle starts, on {} (waited {} ms for the sound system, {} ms for the "
      "device)",
      capture_->device_name, ms(asked, host_ready), ms(host_ready, std::chrono::steady_clock::now()));
  return {platform::Outcome::RecordingStarted, {}};
}

void EarlyTake::adopt(std::unique_ptr<platform::EntryTake> take) {
  const std::lock_guard lock(mutex_);
  // State and device name are read now because the take is moved away before the log line needs
  // them.
  const bool recording = take->state() == platform::EntryTake::State::Recording;
  const std::string device = take->device_name();
  const double seconds = adopt_locked(std::move(take));
  kLog.info(
      "[Hotkey] The take recorded for a press while the program loaded ({}, {:.2f} s kept) is this start's, on {}",
      recording ? "recording still" : "stopped", seconds, device);
}

void EarlyTake::keep_entry_microphone(std::unique_ptr<platform::EntryTake> microphone) {
  const std::lock_guard lock(mutex_);
  entry_microphone_ = std::move(microphone);
}

bool EarlyTake::start_entry_microphone() {
  if (!entry_microphone_) return false;
  // Moved out of the member, so it is tried once: if it does not play, it is closed on return and
  // later presses open a device instead.
  std::unique_ptr<platform::EntryTake> microphone = std::move(entry_microphone_);
  const auto asked = std::chrono::steady_clock::now();
  target_.stream_stops->take_started();
  if (auto played = microphone->play(); !played) {
    kLog.warn("The microphone opened while the program loaded did not start ({}): opening it again", played.error());
    return false;
  }
  // Adopted after play(), since adopt_locked takes the recording state from the take itself.
  const std::string device = microphone->device_name();
  (void)adopt_locked(std::move(microphone));
  kLog.info("[Hotkey] Recording started while Ferrowhistle starts, on {} as the program's entry opened it ({} ms)",
            device,
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count());
  return true;
}

double EarlyTake::adopt_locked(std::unique_ptr<platform::EntryTake> take) {
  const bool recording = take->state() == platform::EntryTake::State::Recording;
  target_.sample_rate->set(take->sample_rate());
  target_.audio_buffer->lock()->clear();
  // Set before the callback below is installed, because that callback is passed the flag with each
  // block it hears.
  target_.is_recording->set(recording);
  // From here on the stream appends to the take as the program's own captures do; what it kept
  // before goes in front of that.
  std::vector<float> kept = take->recorded_then(
      [is_recording = target_.is_recording, samples = target_.audio_buffer](std::span<const float> heard) {
        // Works on its own copies of the target's handles and not on this object, so the stream
        // can go on after the hand-over.
        audio::on_capture_data<float>(heard, 1, *is_recording, *samples);
      });
  // A device pulled out during the take: the take keeps what it had, and says so.
  take->when_stopped_during_take([stops = target_.stream_stops] { stops->stopped(true); });
  // A rate of 0 counts as 1 to avoid dividing by zero. 24000 kept samples at 48000 Hz give 0.5 s.
  const auto seconds = static_cast<double>(kept.size()) / std::max<std::uint32_t>(take->sample_rate(), 1);
  {
    // The callback may have appended new sound since it was installed, so the older samples are
    // inserted at the front and not added at the end.
    auto samples = target_.audio_buffer->lock();
    samples->insert(samples->begin(), kept.begin(), kept.end());
  }
  // Name and rate are copied first: inside the call below, the take could be moved from before
  // they were read.
  const std::string device = take->device_name();
  const std::uint32_t rate = take->sample_rate();
  capture_.emplace(audio::adopt_capture_stream(std::move(take), device, rate));
  recording_ = recording;
  started_ = std::chrono::steady_clock::now();
  return seconds;
}

EarlyTake::Handed EarlyTake::hand_over_to(audio::Microphone& microphone) {
  // A take stopped a moment ago keeps its tail.
  std::thread tail;
  {
    const std::lock_guard lock(mutex_);
    // Taken out under the lock but joined without it, since the tail thread needs mutex_ to switch
    // the microphone off.
    tail = std::move(tail_thread_);
  }
  if (tail.joinable()) tail.join();
  const std::lock_guard lock(mutex_);
  // Not needed any more: the take path opens the microphone the user chose.
  entry_microphone_.reset();
  if (!capture_) return Handed::Nothing;
  const Handed handed = recording_ ? Handed::Recording : Handed::Stopped;
  {
    auto handle = microphone.lock_capture();
    // Comes before the move below, which leaves nothing in capture_ to report on.
    microphone.record_input_status(*capture_);
    // The slot is empty this early; one there would be shut down and joined here.
    *handle = std::move(*capture_);
  }
  // A moved-from optional still holds a value; without the reset the next press would see a
  // stopped take.
  capture_.reset();
  recording_ = false;
  kLog.info("The take pressed for while Ferrowhistle started {} on the take path",
            handed == Handed::Recording ? "records on" : "is finished");
  return handed;
}

}  // namespace ferrowhistle::dictation
