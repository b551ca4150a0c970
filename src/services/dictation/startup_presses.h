#pragma once
// Presses of the recording toggle while the program starts, from every route (the command line
// through the running program's socket, the desktop's shortcut key), held in one queue from the
// moment the first can come. Before the take path is ready they record through the early take, so
// that the speech from the press on is kept; once it is ready, what the early take recorded becomes
// the take and the presses that came meanwhile run after it, one after the other in the order they
// came; later presses go to the take's presses (TakePresses) at once: this is their front. Each press is told what it
// did, once. Nothing here waits on the caller's thread: the presses (which open the microphone) run on a thread of
// their own.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/entry_take.h"
#include "services/dictation/early_take.h"
#include "services/dictation/take_presses.h"

namespace ferrowhistle::audio {
class Microphone;
}

namespace ferrowhistle::dictation {

class StartupPresses {
 public:
  // Recording into a take's samples of its own, which the dictation area then records into.
  explicit StartupPresses(EarlyTake::AudioHost audio);
  StartupPresses(audio::CaptureTarget target, EarlyTake::AudioHost audio);
  ~StartupPresses();
  StartupPresses(const StartupPresses&) = delete;
  StartupPresses& operator=(const StartupPresses&) = delete;

  // The take the program's entry recorded for presses while the program's library loaded: this
  // start's early take. Call before the first press.
  void adopt_entry_take(std::unique_ptr<platform::EntryTake> take) { early_.adopt(std::move(take)); }
  // The microphone the entry opened when nobody pressed: the early take's first press records
  // through it. Call before the first press.
  void keep_entry_microphone(std::unique_ptr<platform::EntryTake> microphone) {
    early_.keep_entry_microphone(std::move(microphone));
  }

  // A press from the socket, told its outcome through `reply` when given; returns at once.
  void press(std::optional<PressReply> reply = std::nullopt);
  // Holds a press until the take path is ready and the presses before it are done; false once it
  // runs at once, on the take's presses.
  bool hold(std::optional<PressReply>& reply);
  // Whether a press now would be held.
  bool holds_presses();
  // The take path is ready: what the early take recorded goes to `microphone` and becomes the take
  // of `presses` once the presses before this call are done; returns at once.
  void take_path_ready(TakePresses& presses, audio::Microphone& microphone);

  // The start ends before the take path is ready: what the presses recorded so far is kept as an
  // untranscribed recording. Answers `sentence`, the start's end, with where the recording went.
  std::string keep_recorded_at_end(const std::string& sentence);

  // What the early take records into, for the dictation area to record into as well.
  const audio::CaptureTarget& capture_target() const { return early_.target(); }

 private:
  void run_held(const std::optional<PressReply>& reply);
  void hand_over(TakePresses& presses, audio::Microphone& microphone);
  // Runs `job` after the ones queued before it, on the presses' thread; with `mutex_` held.
  void queue_locked(std::function<void()> job);
  void run_queue();

  std::mutex mutex_;
  EarlyTake early_;
  // Set once the early take is handed over: the presses from then on are these.
  TakePresses* take_presses_ = nullptr;
  // The presses' thread and what it has yet to do, the job it runs first.
  std::condition_variable queued_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace ferrowhistle::dictation
