#pragma once
// Requests from the command line from the moment the program reads its socket, before the window
// and the pages exist. While the program starts, a press of the recording toggle records through
// the early take and a request for a window waits for the windows; once the take path is ready,
// presses go to the recording shortcut, which adopts what the early take recorded. Each client is
// answered with what was done. Nothing here waits on the listener's thread: the early take's
// presses (which open the microphone) run one after the other on a thread of their own.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "services/dictation/early_take.h"
#include "shell/single_instance.h"

namespace ferrowhistle {
class RecordingShortcut;
namespace audio {
class Microphone;
}
}  // namespace ferrowhistle

namespace ferrowhistle::shell {

class StartupPresses {
 public:
  explicit StartupPresses(dictation::EarlyTake::AudioHost audio);
  ~StartupPresses();
  StartupPresses(const StartupPresses&) = delete;
  StartupPresses& operator=(const StartupPresses&) = delete;

  // The listener's handler, on its thread; returns at once.
  void request(std::shared_ptr<ClientRequest> request);
  // The windows exist: `show` runs a window request (on the window thread) and answers it.
  void windows_ready(std::function<void(std::shared_ptr<ClientRequest>)> show);
  // The take path is ready: what the early take recorded goes to `microphone` and `shortcut` once
  // the presses before this call are done; returns at once.
  void take_path_ready(RecordingShortcut& shortcut, audio::Microphone& microphone);

  // What the early take records into, for the dictation area to record into as well.
  const audio::CaptureTarget& capture_target() const { return early_.target(); }

 private:
  void press(const std::shared_ptr<ClientRequest>& request);
  void early_press(const std::shared_ptr<ClientRequest>& request);
  static void press_shortcut(RecordingShortcut& shortcut, const std::shared_ptr<ClientRequest>& request);
  void hand_over(RecordingShortcut& shortcut, audio::Microphone& microphone);
  // Runs `job` after the ones queued before it, on the presses' thread; with `mutex_` held.
  void queue_locked(std::function<void()> job);
  void run_queue();

  std::mutex mutex_;
  dictation::EarlyTake early_;
  RecordingShortcut* shortcut_ = nullptr;
  std::function<void(std::shared_ptr<ClientRequest>)> show_;
  std::vector<std::shared_ptr<ClientRequest>> waiting_for_windows_;
  // The presses' thread and what it has yet to do, the job it runs first.
  std::condition_variable queued_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace ferrowhistle::shell
