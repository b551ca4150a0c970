/*
 * Plays out a device's script for the code under test and keeps a record of each stream for the
 * test. A build copies what it needs from the script under the device's lock, sleeps and reports
 * without it, then makes a control that the caller's stream and the device's list share. Play and
 * pause read the script afresh at each call and write their outcome into that control. One lock
 * guards a device's script, hold flag and stream list, another guards one stream's state and
 * callbacks, and no function here takes both at once. The host has its own lock for the device
 * list.
 */
#include "support/platform/memory_audio_input.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace ferrowhistle::platform {

// Owned jointly by the device and its streams, so a stream can still play or pause after the
// device object is gone. The condition variable serves two waits, for a first stream and for the
// end of a hold, which is why each wait checks its own condition.
struct MemoryAudioDevice::Shared {
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  MemoryAudioDeviceScript script;
  bool play_held = false;
  int config_lookups = 0;
  // Entries are added by a successful build and stay after the stream is destroyed, so a test can
  // still inspect it. A control does not own its stream, so this list keeps no stream alive.
  std::vector<std::shared_ptr<MemoryAudioStreamControl>> streams;
};

MemoryAudioStreamControl::MemoryAudioStreamControl(StreamConfig config, SampleFormat format, DataCallback on_data,
                                                   ErrorCallback on_error, bool running)
    : config_(config), format_(format), on_data_(std::move(on_data)), on_error_(std::move(on_error)) {
  state_.running = running;
}

// Runs the callback on the calling thread. Since the mutex is not recursive, the callback must not
// play, pause, destroy or take a snapshot of this same stream.
bool MemoryAudioStreamControl::deliver(const SampleBuffer& buffer) {
  // The lock is held through the callback so that destroying the stream waits for it, as a
  // real layer's close does.
  std::lock_guard lock(mutex_);
  if (!state_.running || state_.destroyed || !on_data_) return false;
  on_data_(buffer);
  return true;
}

// Unlike delivery, this does not ask whether the stream is running: a paused stream still reports
// its errors. The callback runs under the stream's lock here too.
void MemoryAudioStreamControl::raise_error(const std::string& text) {
  std::lock_guard lock(mutex_);
  if (state_.destroyed || !on_error_) return;
  on_error_(text);
}

MemoryStreamSnapshot MemoryAudioStreamControl::snapshot() const {
  std::lock_guard lock(mutex_);
  return state_;
}

// The condition is tested before any waiting, so a state already reached returns at once. It runs
// under the stream's lock and must look only at the snapshot it is given, not call back into this
// control.
bool MemoryAudioStreamControl::wait_until(const std::function<bool(const MemoryStreamSnapshot&)>& condition,
                                          std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return condition(state_); });
}

// A failed play is counted but leaves the running flag as it was. Waiters are woken either way,
// since a test may be waiting for the call count alone.
void MemoryAudioStreamControl::record_play(bool succeeded) {
  std::lock_guard lock(mutex_);
  ++state_.play_calls;
  if (succeeded) state_.running = true;
  changed_.notify_all();
}

void MemoryAudioStreamControl::record_pause(bool succeeded) {
  std::lock_guard lock(mutex_);
  ++state_.pause_calls;
  if (succeeded) state_.running = false;
  changed_.notify_all();
}

void MemoryAudioStreamControl::record_destroyed() {
  std::lock_guard lock(mutex_);
  state_.running = false;
  state_.destroyed = true;
  // Dropping the callbacks frees whatever they captured, although the control itself lives on in
  // the device's list.
  on_data_ = nullptr;
  on_error_ = nullptr;
  changed_.notify_all();
}

class MemoryAudioStream final : public AudioInputStream {
 public:
  MemoryAudioStream(std::shared_ptr<MemoryAudioDevice::Shared> device,
                    std::shared_ptr<MemoryAudioStreamControl> control)
      : device_(std::move(device)), control_(std::move(control)) {}

  ~MemoryAudioStream() override { control_->record_destroyed(); }

  std::expected<void, std::string> play() override {
    std::optional<std::string> error;
    std::chrono::milliseconds delay{0};
    {
      std::unique_lock lock(device_->mutex);
      // The hold has no time limit, so a test that holds play must release it. The script is read
      // only afterwards: an error set during the hold is the one this call returns.
      device_->changed.wait(lock, [&] { return !device_->play_held; });
      error = device_->script.play_error;
      delay = device_->script.play_delay;
    }
    // Sleeping without the lock leaves the device usable meanwhile. The outcome is already fixed,
    // so a script change during the delay affects only later calls.
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
    control_->record_play(!error);
    if (error) return std::unexpected(*error);
    return {};
  }

  std::expected<void, std::string> pause() override {
    std::optional<std::string> error;
    {
      std::lock_guard lock(device_->mutex);
      error = device_->script.pause_error;
    }
    // A scripted failure counts the call and leaves the stream running, so it goes on delivering
    // buffers.
    control_->record_pause(!error);
    if (error) return std::unexpected(*error);
    return {};
  }

 private:
  std::shared_ptr<MemoryAudioDevice::Shared> device_;
  std::shared_ptr<MemoryAudioStreamControl> control_;
};

MemoryAudioDevice::MemoryAudioDevice(MemoryAudioDeviceScript script) : shared_(std::make_shared<Shared>()) {
  shared_->script = std::move(script);
}

std::expected<std::string, std::string> MemoryAudioDevice::name() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->script.name;
}

std::expected<std::vector<SupportedInputConfigRange>, std::string> MemoryAudioDevice::supported_input_configs() const {
  std::lock_guard lock(shared_->mutex);
  ++shared_->config_lookups;
  return shared_->script.input_configs;
}

int MemoryAudioDevice::config_lookups() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->config_lookups;
}

namespace {

// The default configuration is taken even when no range covers it, and both ends of a range count
// as inside. With one range of 1 channel, 8000 to 48000, F32, a request for 44100 with 1 channel
// in F32 passes, while the same request with 2 channels is refused unless it is the default.
bool offered(const MemoryAudioDeviceScript& script, const StreamConfig& config, SampleFormat format) {
  if (!script.builds_only_offered_configs || !script.input_configs) return true;
  if (script.default_config == InputConfig{config.sample_rate, config.channels, format}) return true;
  return std::ranges::any_of(*script.input_configs, [&](const SupportedInputConfigRange& range) {
    return range.channels == config.channels && range.format == format && range.min_sample_rate <= config.sample_rate &&
           config.sample_rate <= range.max_sample_rate;
  });
}

}  // namespace

std::expected<InputConfig, std::string> MemoryAudioDevice::default_input_config() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->script.default_config;
}

std::expected<std::unique_ptr<AudioInputStream>, std::string> MemoryAudioDevice::build_input_stream(
    const StreamConfig& config, SampleFormat format, DataCallback on_data, ErrorCallback on_error) {
  std::optional<std::string> error;
  std::chrono::milliseconds delay{0};
  bool starts_running = false;
  {
    std::lock_guard lock(shared_->mutex);
    error = shared_->script.build_error;
    // A scripted build error takes precedence over the refusal of a configuration. Either failure
    // still waits out the build delay and adds no stream to the list.
    if (!error && !offered(shared_->script, config, format)) error = "the device does not take this configuration";
    delay = shared_->script.build_delay;
    starts_running = shared_->script.starts_running;
  }
  if (delay.count() > 0) std::this_thread::sleep_for(delay);
  if (error) return std::unexpected(*error);
  auto control = std::make_shared<MemoryAudioStreamControl>(config, format, std::move(on_data), std::move(on_error),
                                                            starts_running);
  {
    std::lock_guard lock(shared_->mutex);
    // The control is listed before the caller gets its stream, so a waiting test may see it
    // slightly before the build returns.
    shared_->streams.push_back(control);
    shared_->changed.notify_all();
  }
  return std::make_unique<MemoryAudioStream>(shared_, std::move(control));
}

// The change runs under the device's lock, so it must edit only the script passed to it and not
// call the device.
void MemoryAudioDevice::update_script(const std::function<void(MemoryAudioDeviceScript&)>& change) {
  std::lock_guard lock(shared_->mutex);
  change(shared_->script);
}

void MemoryAudioDevice::hold_play() {
  std::lock_guard lock(shared_->mutex);
  shared_->play_held = true;
}

void MemoryAudioDevice::release_play() {
  std::lock_guard lock(shared_->mutex);
  shared_->play_held = false;
  shared_->changed.notify_all();
}

std::vector<std::shared_ptr<MemoryAudioStreamControl>> MemoryAudioDevice::streams() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->streams;
}

std::shared_ptr<MemoryAudioStreamControl> MemoryAudioDevice::wait_for_stream(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(shared_->mutex);
  // Gives the oldest stream, even one already destroyed; a test that wants a later one must look
  // through the whole list.
  if (!shared_->changed.wait_for(lock, timeout, [&] { return !shared_->streams.empty(); })) return nullptr;
  return shared_->streams.front();
}

std::expected<std::vector<std::shared_ptr<AudioInputDevice>>, std::string> MemoryAudioHost::input_devices() const {
  std::lock_guard lock(mutex_);
  if (list_error_) return std::unexpected(*list_error_);
  return std::vector<std::shared_ptr<AudioInputDevice>>(devices_.begin(), devices_.end());
}

std::shared_ptr<AudioInputDevice> MemoryAudioHost::default_input_device() const {
  std::lock_guard lock(mutex_);
  return default_device_;
}

std::shared_ptr<MemoryAudioDevice> MemoryAudioHost::add_device(MemoryAudioDeviceScript script) {
  auto device = std::make_shared<MemoryAudioDevice>(std::move(script));
  std::lock_guard lock(mutex_);
  devices_.push_back(device);
  return device;
}

void MemoryAudioHost::set_default(std::shared_ptr<MemoryAudioDevice> device) {
  std::lock_guard lock(mutex_);
  default_device_ = std::move(device);
}

// Only the listing fails: the default device is still handed out while an error is set.
void MemoryAudioHost::set_list_error(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  list_error_ = std::move(error);
}

}  // namespace ferrowhistle::platform
