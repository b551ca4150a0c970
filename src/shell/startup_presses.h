#pragma once
// Requests from the command line from the moment the program reads its socket, before the window
// and the pages exist. While the program starts, a press of the recording toggle records through
// the early take at once and a request for a window waits for the windows; once the take path is
// ready, presses go to the recording shortcut, which adopts what the early take recorded. Each
// client is answered with what was done.
#include <functional>
#include <memory>
#include <mutex>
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

  // The listener's handler, on its thread.
  void request(std::shared_ptr<ClientRequest> request);
  // The windows exist: `show` runs a window request (on the window thread) and answers it.
  void windows_ready(std::function<void(std::shared_ptr<ClientRequest>)> show);
  // The take path is ready: what the early take recorded goes to `microphone` and `shortcut`.
  void take_path_ready(RecordingShortcut& shortcut, audio::Microphone& microphone);

  // What the early take records into, for the dictation area to record into as well.
  const audio::CaptureTarget& capture_target() const { return early_.target(); }

 private:
  void press(const std::shared_ptr<ClientRequest>& request);

  std::mutex mutex_;
  dictation::EarlyTake early_;
  RecordingShortcut* shortcut_ = nullptr;
  std::function<void(std::shared_ptr<ClientRequest>)> show_;
  std::vector<std::shared_ptr<ClientRequest>> waiting_for_windows_;
};

}  // namespace ferrowhistle::shell
