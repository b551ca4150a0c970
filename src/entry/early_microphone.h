#pragma once
// The system's default microphone as the program's entry opens it, before it loads the program's
// library: in a capture process split off first (see capture_process.h), so that a press during
// the seconds that load takes at login records from the press, whatever the device needs the
// system's loader for as it starts.
#include <chrono>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "entry/captured_stream.h"
#include "platform/entry_take.h"

namespace ferrowhistle::entry {

class EarlyMicrophone {
 public:
  // Splits off the capture process, which starts setting up at once: made before the entry starts
  // any thread.
  EarlyMicrophone();
  ~EarlyMicrophone();
  EarlyMicrophone(const EarlyMicrophone&) = delete;
  EarlyMicrophone& operator=(const EarlyMicrophone&) = delete;

  // Waits until the set-up ended, or until `until`; whether it ended.
  bool wait_set_up(std::chrono::steady_clock::time_point until);
  // Blocks until the set-up ended, however long that takes.
  void wait_set_up();

  // Starts recording, waiting for the set-up until `until` at most; the error is for the user: the
  // sound system's sentence when it did not answer, the microphone's when it could not start.
  std::expected<void, std::string> start(std::chrono::steady_clock::time_point until);
  // The stop's press: the microphone runs on for the stop's tail and nothing heard later is kept.
  // False when the microphone had sent no sound.
  bool stop();
  // Stops recording at once, for a start that is going to end: nothing of it is the program's.
  void drop();
  // Whether a press started recording here (and no stop ended it).
  bool recording() const;
  bool started() const;
  // The take, recording or stopped, for the program: as `take` when a press started it, else as
  // `unpressed`, opened and not started (none when it did not open; its process then ends).
  struct Handed {
    std::unique_ptr<platform::EntryTake> take;
    std::unique_ptr<platform::EntryTake> unpressed;
  };
  Handed hand_over();
  // The device's name and rate, for the log.
  std::string described() const;

 private:
  std::shared_ptr<CaptureSetUp> set_up_ = std::make_shared<CaptureSetUp>();
  mutable std::mutex mutex_;
  std::unique_ptr<CapturedStream> stream_;
  std::optional<std::string> start_failure_;
  bool started_ = false;
};

}  // namespace ferrowhistle::entry
