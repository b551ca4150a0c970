#pragma once
// The audio area's own state: the capture that is open now (at most one), and which device it
// uses as the pages are told.
#include <atomic>
#include <optional>
#include <string>
#include <utility>

#include "services/audio/audio_capture.h"
#include "util/guarded.h"

namespace ferrowhistle::audio {

// Which device the capture put in place last uses, and the name asked for but not found then.
struct AudioInputStatus {
  std::string active_device;
  std::optional<std::string> missing_device;

  bool operator==(const AudioInputStatus&) const = default;
};

class Microphone {
 public:
  Microphone() = default;
  Microphone(const Microphone&) = delete;
  Microphone& operator=(const Microphone&) = delete;

  // The slot of the open capture, locked. Dropping the capture shuts its thread down.
  AudioCaptureSlot::Handle lock_capture() { return capture_.lock(); }

  // A copy of the status.
  AudioInputStatus input_status() { return status_.get(); }
  // Makes `capture` the one the status describes.
  void record_input_status(const AudioCapture& capture) {
    status_.set(AudioInputStatus{capture.device_name, capture.missing_device});
    none_opened_.store(false);
  }
  // The last try to open a microphone for dictation found none, and none was opened since: a press
  // would not record (the pages then say dictation is off, and so does the tray).
  void note_none_opened() { none_opened_.store(true); }
  bool none_opened() const { return none_opened_.load(); }

  // The device the pages asked for last (none: the system default). A take that finds no capture
  // open (the sound system answered only after the engine start gave up on it) opens this one.
  void ask_for(std::optional<std::string> device) {
    if (device && device->empty()) device.reset();
    asked_for_.set(std::move(device));
  }
  std::optional<std::string> asked_for() { return asked_for_.get(); }

  // A capture opened while a take records on the one in place: it takes that one's place once the
  // take has let the microphone go (a take keeps the device it started on). A later one replaces
  // an earlier one still waiting.
  void keep_for_after_take(AudioCapture capture) { after_take_.set(std::move(capture)); }
  // The capture kept for after the take, taken out; none when there is none.
  std::optional<AudioCapture> take_kept_for_after_take() { return std::exchange(*after_take_.lock(), std::nullopt); }

 private:
  Guarded<AudioInputStatus> status_;
  std::atomic<bool> none_opened_{false};
  Guarded<std::optional<std::string>> asked_for_;
  AudioCaptureSlot capture_;
  AudioCaptureSlot after_take_;
};

}  // namespace ferrowhistle::audio
