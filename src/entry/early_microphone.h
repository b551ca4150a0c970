#pragma once
// The system's default microphone as the program's entry opens it, before it loads the program's
// library. Loading that library holds the system's loader for seconds on a busy machine, and
// whatever needs the loader meanwhile waits for all of it: loading or setting up a sound library
// (ALSA finds each device's code through the loader), starting a thread. So the sound library is
// loaded, the device opened and the thread that reads it started first, and a press during the
// long load only tells that thread to start the device. The sound library (ALSA, under every sound
// server) is loaded by name rather than linked: the entry links nothing but the C and C++
// libraries.
#include <chrono>
#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/entry_take.h"

namespace ferrowhistle::entry {

class EarlyMicrophone {
 public:
  // Starts setting up at once.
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
  // The stop's moment: nothing heard later is kept. False when the microphone had sent no sound.
  bool stop();
  // Whether a press started recording here (and no stop ended it).
  bool recording() const;
  bool started() const;
  // The take, recording or stopped, for the program; none when nobody pressed. The device is
  // closed when nobody pressed.
  std::unique_ptr<platform::EntryTake> hand_over();
  // The device's name and rate, for the log.
  std::string described() const;

 private:
  class Stream;
  void set_up();

  mutable std::mutex mutex_;
  std::condition_variable set_up_done_;
  bool ended_ = false;
  std::optional<std::string> failure_;  // why there is no stream
  std::string set_up_timing_;
  std::unique_ptr<Stream> stream_;
  bool started_ = false;
  bool handed_over_ = false;
  std::thread thread_;
};

}  // namespace ferrowhistle::entry
