#pragma once
// Presses of the recording shortcut while the program starts, before its take path exists: the
// first opens the system's default microphone at once and records into the take's own samples, the
// next stops the recording there, with the stop's tail as every stop keeps it. The take path takes
// over what they recorded once it is ready, so a press at login loses none of the speech that
// follows it. Nothing of the desktop is touched.
#include <chrono>
#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/entry_take.h"
#include "platform/request_outcome.h"
#include "services/audio/audio_capture.h"
#include "services/audio/capture_target.h"
#include "services/dictation/press_rule.h"

namespace ferrowhistle::platform {
class AudioInputHost;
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
  // `tail`: how long the microphone runs on after a stop's press (kStopTail; tests choose theirs).
  EarlyTake(audio::CaptureTarget target, AudioHost audio, std::chrono::milliseconds tail = kStopTail)
      : target_(std::move(target)), audio_(std::move(audio)), tail_(tail) {}
  ~EarlyTake();
  EarlyTake(const EarlyTake&) = delete;
  EarlyTake& operator=(const EarlyTake&) = delete;

  // Starts recording, or stops the recording, as the press rule says; NotDone with the sentence for
  // the user (kNothingRecordedText for a stop before the microphone sent any sound). A stop is
  // answered at its press; the microphone runs on for the tail, and a press meanwhile is told the
  // take is being finished.
  platform::InstanceAnswer press();

  // The take the program's entry recorded for a press while the program's library loaded becomes
  // this one's, recording still or stopped. Before any press here.
  void adopt(std::unique_ptr<platform::EntryTake> take);
  // The microphone the entry opened for presses while the program's library loaded, when nobody
  // pressed: the first press here starts it, rather than wait for the program's own sound system
  // (seconds on a busy machine). Closed once the take path is ready. Before any press here.
  void keep_entry_microphone(std::unique_ptr<platform::EntryTake> microphone);

  // What the presses recorded goes to the take path: their microphone (recording still, or stopped
  // at the stop's tail, which this waits for) becomes the one in place. Later presses are the take
  // path's.
  enum class Handed { Nothing, Recording, Stopped };
  Handed hand_over_to(audio::Microphone& microphone);

  const audio::CaptureTarget& target() const { return target_; }

 private:
  // press()'s two actions, with `mutex_` held.
  platform::InstanceAnswer stop_locked();
  platform::InstanceAnswer start_locked();
  // adopt() with `mutex_` held; the size of what it kept before, in seconds.
  double adopt_locked(std::unique_ptr<platform::EntryTake> take);
  // Starts the entry's microphone for a press; false when there is none or it did not start.
  bool start_entry_microphone();
  // Ends the take: nothing the microphone hears from now on is kept, and it is paused.
  void switch_off_locked();
  // Switches the microphone off once the stop's tail has passed (or the take is dropped).
  void run_tail(std::chrono::steady_clock::time_point until);

  std::mutex mutex_;
  std::unique_ptr<platform::EntryTake> entry_microphone_;
  audio::CaptureTarget target_;
  AudioHost audio_;
  std::optional<audio::AudioCapture> capture_;
  bool recording_ = false;
  std::chrono::steady_clock::time_point started_;
  std::optional<std::chrono::steady_clock::time_point> sound_system_until_;
  std::chrono::milliseconds tail_;
  // The stop's tail running, and what cuts it short when the take is dropped.
  std::thread tail_thread_;
  std::condition_variable tail_cut_;
  bool dropped_ = false;
};

}  // namespace ferrowhistle::dictation
