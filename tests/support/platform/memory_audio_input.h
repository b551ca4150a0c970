#pragma once
// A scripted audio input layer for tests: devices with chosen names, configurations, failures
// and delays, whose streams deliver only the buffers a test hands them.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio_input.h"

namespace ferrowhistle::platform {

struct MemoryAudioDeviceScript {
  std::expected<std::string, std::string> name = std::string("Memory Microphone");
  std::expected<std::vector<SupportedInputConfigRange>, std::string> input_configs =
      std::vector<SupportedInputConfigRange>{{1, 8000, 48000, SampleFormat::F32}};
  std::expected<InputConfig, std::string> default_config = InputConfig{48000, 1, SampleFormat::F32};
  std::optional<std::string> build_error{};
  std::optional<std::string> play_error{};
  std::optional<std::string> pause_error{};
  std::chrono::milliseconds build_delay{0};
  std::chrono::milliseconds play_delay{0};
  // The stream comes back from the build already running (as some layers do).
  bool starts_running = false;
  // As a real device: a build in a configuration neither in the ranges nor the default fails
  // (when the ranges can be read).
  bool builds_only_offered_configs = true;
};

// What a test sees of one built stream.
struct MemoryStreamSnapshot {
  bool running = false;
  bool destroyed = false;
  int play_calls = 0;
  int pause_calls = 0;
};

// The test's side of one stream built on a memory device; outlives the stream itself.
class MemoryAudioStreamControl {
 public:
  MemoryAudioStreamControl(StreamConfig config, SampleFormat format, DataCallback on_data, ErrorCallback on_error,
                           bool running);

  // Hands one buffer to the data callback as the layer's thread would. A stream that is not
  // running (or is gone) delivers nothing; answers whether the buffer was delivered.
  bool deliver(const SampleBuffer& buffer);
  // Reports a stream error through the error callback (while the stream exists).
  void raise_error(const std::string& text);

  MemoryStreamSnapshot snapshot() const;
  // Waits until `condition` holds for the stream's state; false on time-out.
  bool wait_until(const std::function<bool(const MemoryStreamSnapshot&)>& condition,
                  std::chrono::milliseconds timeout) const;

  StreamConfig config() const { return config_; }
  SampleFormat format() const { return format_; }

 private:
  friend class MemoryAudioStream;
  void record_play(bool succeeded);
  void record_pause(bool succeeded);
  void record_destroyed();

  const StreamConfig config_;
  const SampleFormat format_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  DataCallback on_data_;
  ErrorCallback on_error_;
  MemoryStreamSnapshot state_;
};

class MemoryAudioDevice final : public AudioInputDevice {
 public:
  explicit MemoryAudioDevice(MemoryAudioDeviceScript script);

  std::expected<std::string, std::string> name() const override;
  std::expected<std::vector<SupportedInputConfigRange>, std::string> supported_input_configs() const override;
  std::expected<InputConfig, std::string> default_input_config() const override;
  std::expected<std::unique_ptr<AudioInputStream>, std::string> build_input_stream(const StreamConfig& config,
                                                                                   SampleFormat format,
                                                                                   DataCallback on_data,
                                                                                   ErrorCallback on_error) override;

  // Changes the script; streams already built follow the new failures and delays.
  void update_script(const std::function<void(MemoryAudioDeviceScript&)>& change);
  // While held, play() on this device's streams blocks until release_play().
  void hold_play();
  void release_play();

  // How often its configurations were asked for.
  int config_lookups() const;
  // Every stream built so far, oldest first.
  std::vector<std::shared_ptr<MemoryAudioStreamControl>> streams() const;
  // Waits for the first stream to be built (nullptr on time-out).
  std::shared_ptr<MemoryAudioStreamControl> wait_for_stream(std::chrono::milliseconds timeout) const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

class MemoryAudioHost final : public AudioInputHost {
 public:
  std::string name() const override { return "Memory"; }
  std::expected<std::vector<std::shared_ptr<AudioInputDevice>>, std::string> input_devices() const override;
  std::shared_ptr<AudioInputDevice> default_input_device() const override;
  // Devices added here are listed at once; the count shows who asked to look again.
  void rescan() const override { ++rescans_; }
  int rescans() const { return rescans_.load(); }

  std::shared_ptr<MemoryAudioDevice> add_device(MemoryAudioDeviceScript script);
  void set_default(std::shared_ptr<MemoryAudioDevice> device);
  // A set error makes input_devices() fail with that text.
  void set_list_error(std::optional<std::string> error);

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<MemoryAudioDevice>> devices_;
  std::shared_ptr<MemoryAudioDevice> default_device_;
  std::optional<std::string> list_error_;
  mutable std::atomic<int> rescans_{0};
};

}  // namespace ferrowhistle::platform
