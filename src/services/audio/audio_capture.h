#pragma once
// The capture thread owns the open input stream; everyone else steers it through a command
// channel. AudioCapture is the handle to that thread; the audio area's Microphone holds the one
// that is open. Samples never cross the channel: the stream's data callback appends them to the
// take buffer while recording.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/audio_input.h"
#include "services/app_state/app_state.h"
#include "services/audio/audio_error.h"
#include "services/audio/capture_target.h"
#include "services/audio/channel.h"
#include "util/guarded.h"

namespace ferrowhistle::audio {

// Success, or the layer's error text.
using CaptureReply = std::expected<void, std::string>;

struct StartCommand {
  OneshotSender<CaptureReply> reply;
};
struct PauseCommand {};
struct ShutdownCommand {};
using CaptureCommand = std::variant<StartCommand, PauseCommand, ShutdownCommand>;
using CommandSender = Sender<CaptureCommand>;
using CommandReceiver = Receiver<CaptureCommand>;

// How long a start waits for the thread's answer, and an opener for the thread to be ready.
inline constexpr std::chrono::seconds kStartWait{5};
inline constexpr std::chrono::seconds kOpenWait{10};

inline constexpr std::string_view kThreadStoppedText = "audio capture thread stopped";

// Everything the capture thread is given when it is spawned.
struct CaptureThreadSetup {
  OneshotSender<CaptureReply> ready_tx;
  CommandReceiver command_rx;
  std::shared_ptr<platform::AudioInputDevice> device;
  platform::StreamConfig config;
  CaptureTarget target;
  std::uint16_t channels = 0;
  platform::SampleFormat format = platform::SampleFormat::F32;
};

// The thread body: builds the stream (paused), reports ready, then serves commands until
// Shutdown or until every sender is gone, and destroys the stream.
void run_audio_capture_thread(CaptureThreadSetup setup);

// Handle to one capture thread. Move-only; destroying it is drop_audio_capture: Shutdown is sent
// and the thread joined.
struct AudioCapture {
  std::optional<CommandSender> command_tx;
  std::string device_name;
  std::optional<std::string> missing_device;
  std::thread capture_thread;  // not joinable once taken
  std::uint32_t sample_rate = 0;

  AudioCapture(CommandSender command_tx, std::string device_name, std::optional<std::string> missing_device,
               std::thread capture_thread, std::uint32_t sample_rate);
  AudioCapture(AudioCapture&& other) noexcept;
  AudioCapture& operator=(AudioCapture&& other) noexcept;
  AudioCapture(const AudioCapture&) = delete;
  AudioCapture& operator=(const AudioCapture&) = delete;
  ~AudioCapture();

 private:
  void shut_down() noexcept;
};

void drop_audio_capture(AudioCapture capture);

// A stream opened and perhaps playing already (the program's entry's, for a press while the
// program loaded), served by a capture thread of its own as it is: it is neither built nor paused.
AudioCapture adopt_capture_stream(std::unique_ptr<platform::AudioInputStream> stream, std::string device_name,
                                  std::uint32_t sample_rate);

// Asks the thread to start the stream and waits up to `wait` (monotonic) for its answer. On a
// time-out the late answer is refused and a Pause is queued behind the Start.
std::expected<void, AudioFailure> start_capture_and_wait(const CommandSender& command_tx,
                                                         std::chrono::steady_clock::duration wait = kStartWait);

// What a device opener has decided before the thread is spawned.
struct CaptureOpening {
  std::shared_ptr<platform::AudioInputDevice> device;
  platform::StreamConfig config;
  platform::SampleFormat format = platform::SampleFormat::F32;
  std::string device_name;
  std::optional<std::string> missing_device;
};

// Spawns the capture thread for `opening` and waits up to `ready_wait` for it to report ready.
// A thread that fails to build its stream is joined; one that does not answer in time is
// detached and ends by itself when it finds its channel closed.
std::expected<AudioCapture, AudioFailure> launch_capture_thread(
    CaptureOpening opening, CaptureTarget target, std::chrono::steady_clock::duration ready_wait = kOpenWait);

// Holds at most one capture handle.
using AudioCaptureSlot = Guarded<std::optional<AudioCapture>>;

}  // namespace ferrowhistle::audio
