#pragma once
// Presses of the recording shortcut while the program starts, before its take path exists: the
// first opens the system's default microphone at once and records into the take's own samples, the
// next stops the recording there. The take path takes over what they recorded once it is ready, so
// a press at login loses none of the speech that follows it. Nothing of the desktop is touched.
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "services/audio/audio_capture.h"
#include "services/audio/capture_target.h"

namespace ferrowhistle::platform {
class AudioInputHost;
class EntryTake;
}  // namespace ferrowhistle::platform
namespace ferrowhistle::audio {
class Microphone;
}

namespace ferrowhistle::dictation {

class EarlyTake {
 public:
  // `audio`: the sound system once it is up (waiting for it until the time given at most), or the
  // sound system's sentence saying why there is none by then (it did not answer, say), which a
  // press is told.
  using AudioHost = std::function<std::expected<const platform::AudioInputHost*, std::string>(
      std::chrono::steady_clock::time_point until)>;
  // How long presses wait for the sound system to come up, all together from the first one: a
  // sound system that never comes makes one press wait, not each of a row of them.
  static constexpr std::chrono::seconds kSoundSystemWait{10};
  EarlyTake(audio::CaptureTarget target, AudioHost audio) : target_(std::move(target)), audio_(std::move(audio)) {}

  // NothingRecorded: stopped before the microphone sent any sound (kNothingRecordedText says so).
  enum class Pressed { Started, Stopped, NothingRecorded };
  // Starts recording, or stops the recording; the error is for the user.
  std::expected<Pressed, std::string> press();

  // The take the program's entry recorded for a press while the program's library loaded becomes
  // this one's, recording still or stopped. Before any press here.
  void adopt(std::unique_ptr<platform::EntryTake> take);

  // What the presses recorded goes to the take path: their microphone (recording still, or stopped
  // at the stop's press) becomes the one in place. Later presses are the take path's.
  enum class Handed { Nothing, Recording, Stopped };
  Handed hand_over_to(audio::Microphone& microphone);

  const audio::CaptureTarget& target() const { return target_; }

 private:
  std::mutex mutex_;
  audio::CaptureTarget target_;
  AudioHost audio_;
  std::optional<audio::AudioCapture> capture_;
  bool recording_ = false;
  std::chrono::steady_clock::time_point started_;
  std::optional<std::chrono::steady_clock::time_point> sound_system_until_;
};

}  // namespace ferrowhistle::dictation
