#pragma once
// The entry's side of its capture process (see capture_process.h): the microphone as a stream the
// program takes over, whose sound comes from that process. Its reading thread and the process are
// made before the program's library loads, and neither needs the system's loader afterwards, so a
// press during that load is answered and recorded from the press. Every wait is bounded: a process
// that does not answer, stalls or ends is told as the microphone's failure, never waited for. The
// process ends when this stream goes (the program needs the microphone no more) or the entry ends.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/entry_take.h"
#include "platform/linux/instance/instance_socket.h"

namespace ferrowhistle::entry {

// How the capture process's set-up went, shared by the stream and whoever waits for it.
class CaptureSetUp {
 public:
  // The first end counts.
  void end(std::optional<std::string> failure, std::string timing);
  // Whether it ended by `until`.
  bool wait(std::chrono::steady_clock::time_point until);
  // Blocks until it ended.
  void wait();
  // None while it has not ended or when the device opened.
  std::optional<std::string> failure() const;
  bool opened() const;
  // How it went, for the log.
  std::string described() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable ended_changed_;
  bool ended_ = false;
  std::optional<std::string> failure_;
  std::string timing_;
};

class CapturedStream final : public platform::EntryTake {
 public:
  // Splits the capture process off this process: before this process starts any thread (a thread
  // of the entry's would be missing from it, holding what it held). The set-up's outcome goes to
  // `set_up`.
  static std::expected<std::unique_ptr<CapturedStream>, std::string> split_off(std::shared_ptr<CaptureSetUp> set_up);

  CapturedStream(platform::UniqueFd link, platform::UniqueFd sound, pid_t process,
                 std::shared_ptr<CaptureSetUp> set_up);
  ~CapturedStream() override;
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;

  std::expected<void, std::string> play() override;
  std::expected<void, std::string> pause() override;
  // The stop's press: what the microphone hears from `tail` after now on is not kept (what it heard
  // before is, whenever it arrives). With a tail the microphone runs on and is stopped once the tail
  // has passed; without one the caller pauses it.
  void stop_keeping(std::chrono::milliseconds tail = {});
  // Blocks until a stop with a tail has stopped the microphone (the tail, then the process's answer
  // within its bound): everything the take keeps is in by then.
  void wait_tail_out();
  // Whether the microphone sent any sound that was kept; once paused, all it sent before is in.
  bool heard_any() const;
  State state() const override;
  std::uint32_t sample_rate() const override;
  std::string device_name() const override;
  std::vector<float> recorded_then(Heard heard) override;
  void when_stopped_during_take(std::function<void()> stopped) override;
  // How the last start went, for the log.
  std::string start_described() const;

 private:
  std::expected<void, std::string> ask(std::unique_lock<std::mutex>& lock, bool run);
  void read_on();
  // How long the reading thread may wait before it stops the microphone at the tail's end (-1: no
  // tail under way); stops it once the tail has passed.
  int stop_after_tail();
  // False once the process ended or broke the link.
  bool read_message();
  // Takes in all the pipe holds; false once the process ended.
  bool read_sound();
  void heard(std::chrono::steady_clock::time_point read, const float* samples, std::size_t count);

  platform::UniqueFd link_;
  platform::UniqueFd sound_;
  platform::UniqueFd wake_;
  pid_t process_;
  std::shared_ptr<CaptureSetUp> set_up_;
  mutable std::mutex mutex_;
  std::condition_variable done_;
  std::uint32_t last_ask_ = 0;
  std::optional<std::uint32_t> done_ask_;
  std::string done_failure_;
  bool gone_ = false;
  bool ending_ = false;
  // Kept: what was read from the device from the start's press on, up to the stop's press.
  bool recording_ = false;
  std::optional<std::chrono::steady_clock::time_point> play_at_;
  std::optional<std::chrono::steady_clock::time_point> stop_at_;
  // A stop's tail under way, to be stopped at `stop_at_`; then the ask that stopped it, until done.
  bool tail_running_ = false;
  std::optional<std::uint32_t> tail_stop_ask_;
  bool heard_any_ = false;
  // The device failed while the take recorded, and whom that is told.
  bool stopped_during_take_ = false;
  std::function<void()> stopped_;
  long long start_ms_ = 0;
  std::optional<long long> first_sound_ms_;
  std::vector<char> partial_;  // the start of a piece cut between two reads of the pipe
  std::vector<float> recorded_;
  Heard heard_;
  std::thread thread_;  // last: it runs on everything above
};

}  // namespace ferrowhistle::entry
