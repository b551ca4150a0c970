#include "platform/linux/audio_input_portaudio.h"

#include <alsa/asoundlib.h>
#include <portaudio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/log.h"
#include "platform/linux/alsa_input_stream.h"
#include "platform/linux/sound_system_messages.h"

namespace ferrowhistle::platform {
namespace {

constexpr log::Logger kLog{"ferrowhistle::platform::audio_input"};

// One per host, shared by everything the host hands out. PortAudio learns the devices only when it
// is initialised, so looking again means terminating and initialising it anew: that is done only
// while no stream is open (terminating would close it) and no other call is inside the library.
// Device numbers change with it; a device remembers the generation it was numbered in.
class PortAudioLibrary {
 public:
  static std::expected<std::shared_ptr<PortAudioLibrary>, std::string> open() {
    route_sound_system_messages();
    const PaError error = Pa_Initialize();
    if (error != paNoError) return std::unexpected(std::string(Pa_GetErrorText(error)));
    return std::shared_ptr<PortAudioLibrary>(new PortAudioLibrary());
  }
  ~PortAudioLibrary() {
    if (initialised_) Pa_Terminate();
  }
  PortAudioLibrary(const PortAudioLibrary&) = delete;
  PortAudioLibrary& operator=(const PortAudioLibrary&) = delete;

  // Held around every call into the library.
  std::shared_lock<std::shared_mutex> use() const { return std::shared_lock(mutex_); }
  std::uint64_t generation() const { return generation_.load(); }
  void stream_opened() { ++open_streams_; }
  void stream_closed() { --open_streams_; }

  // Nothing when the devices were looked for again or a stream is open (they stay as they were);
  // the library's text when it could not be initialised again.
  std::optional<std::string> rescan() {
    const std::unique_lock held(mutex_);
    if (open_streams_.load() > 0) {
      kLog.debug("input devices not looked for again: a stream is open");
      return std::nullopt;
    }
    if (initialised_) Pa_Terminate();
    const PaError error = Pa_Initialize();
    initialised_ = error == paNoError;
    ++generation_;
    if (!initialised_) return std::string(Pa_GetErrorText(error));
    return std::nullopt;
  }

 private:
  PortAudioLibrary() = default;

  mutable std::shared_mutex mutex_;
  bool initialised_ = true;
  std::atomic<std::uint64_t> generation_{0};
  std::atomic<int> open_streams_{0};
};

std::string error_text(PaError error) { return Pa_GetErrorText(error); }

std::optional<PaSampleFormat> portaudio_format(SampleFormat format) {
  switch (format) {
    case SampleFormat::F32:
      return paFloat32;
    case SampleFormat::I32:
      return paInt32;
    case SampleFormat::I16:
      return paInt16;
    case SampleFormat::I8:
      return paInt8;
    case SampleFormat::U8:
      return paUInt8;
    default:
      return std::nullopt;
  }
}

// The rates probed for each format and channel count; ranges are built from the ones accepted.
constexpr std::array<std::uint32_t, 10> kProbeRates{8000,  11025, 16000, 22050, 32000,
                                                    44100, 48000, 88200, 96000, 192000};
constexpr std::array<SampleFormat, 5> kProbeFormats{SampleFormat::F32, SampleFormat::I32, SampleFormat::I16,
                                                    SampleFormat::I8, SampleFormat::U8};

template <class T>
SampleBuffer typed_buffer(const void* input, std::size_t count) {
  return std::span<const T>(static_cast<const T*>(input), count);
}

struct CallbackTarget {
  SampleFormat format = SampleFormat::F32;
  std::size_t channels = 1;
  DataCallback on_data;
  ErrorCallback on_error;
  // Set while the program itself stops the stream, so only a stop by the layer is an error.
  std::atomic<bool> stopping{false};
  // When the stream's first samples since its start came (monotonic nanoseconds, 0 before), for
  // the log: a start that answers at once may still bring its first samples late.
  std::atomic<std::int64_t> first_data_at{0};
};

std::int64_t monotonic_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double monotonic_ms(std::int64_t ns) { return static_cast<double>(ns) / 1e6; }

int on_portaudio_input(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                       PaStreamCallbackFlags, void* user) {
  auto* target = static_cast<CallbackTarget*>(user);
  if (input == nullptr || frames == 0) return paContinue;
  if (target->first_data_at.load(std::memory_order_relaxed) == 0) {
    target->first_data_at.store(monotonic_ns(), std::memory_order_relaxed);
  }
  const std::size_t count = static_cast<std::size_t>(frames) * target->channels;
  switch (target->format) {
    case SampleFormat::F32:
      target->on_data(typed_buffer<float>(input, count));
      break;
    case SampleFormat::I32:
      target->on_data(typed_buffer<std::int32_t>(input, count));
      break;
    case SampleFormat::I16:
      target->on_data(typed_buffer<std::int16_t>(input, count));
      break;
    case SampleFormat::I8:
      target->on_data(typed_buffer<std::int8_t>(input, count));
      break;
    case SampleFormat::U8:
      target->on_data(typed_buffer<std::uint8_t>(input, count));
      break;
    default:
      break;
  }
  return paContinue;
}

// PortAudio has no error callback of its own: a stream that ends without being asked to (the
// device went away, the sound server died) is reported through this.
void on_portaudio_finished(void* user) {
  auto* target = static_cast<CallbackTarget*>(user);
  if (!target->stopping.load() && target->on_error) target->on_error("the input stream stopped unexpectedly");
}

// Whether ALSA's definition `pcm` is a sound server's plugin, or a plugin over one (a `plug` over
// PipeWire's, say), read from ALSA's configuration: opening the device to look would cost a device
// slow to open one opening more.
bool is_sound_server_pcm(snd_config_t* pcm, int depth) {
  static constexpr std::array<std::string_view, 3> kServers{"pipewire", "pulse", "jack"};
  snd_config_t* node = nullptr;
  const char* text = nullptr;
  if (snd_config_search(pcm, "type", &node) >= 0 && snd_config_get_string(node, &text) >= 0 &&
      std::ranges::find(kServers, std::string_view(text)) != kServers.end()) {
    return true;
  }
  if (depth == 0 || snd_config_search(pcm, "slave.pcm", &node) < 0) return false;
  if (snd_config_get_type(node) == SND_CONFIG_TYPE_COMPOUND) return is_sound_server_pcm(node, depth - 1);
  if (snd_config_get_string(node, &text) < 0) return false;
  snd_config_t* named = nullptr;
  if (snd_config_search_definition(snd_config, "pcm", text, &named) < 0) return false;
  const bool server = is_sound_server_pcm(named, depth - 1);
  snd_config_delete(named);
  return server;
}

// Whether the device is a sound server's: JACK's, or an ALSA device of PipeWire's or PulseAudio's.
// A sound card's names its hw device.
bool is_sound_server(const PaDeviceInfo& info) {
  const PaHostApiInfo* api = Pa_GetHostApiInfo(info.hostApi);
  if (api == nullptr || api->type != paALSA) return true;
  const std::string name = info.name != nullptr ? info.name : "";
  if (name.empty() || name.find("(hw:") != std::string::npos || snd_config_update() < 0) return false;
  snd_config_t* pcm = nullptr;
  if (snd_config_search_definition(snd_config, "pcm", name.c_str(), &pcm) < 0) return false;
  const bool server = is_sound_server_pcm(pcm, 4);
  snd_config_delete(pcm);
  return server;
}

// Whether PortAudio reaches the device through ALSA, which its streams then read straight (see
// alsa_input_stream.h).
bool is_alsa(const PaDeviceInfo& info) {
  const PaHostApiInfo* api = Pa_GetHostApiInfo(info.hostApi);
  return api != nullptr && api->type == paALSA;
}

// The name ALSA opens a device of PortAudio's by: a sound card's own (PortAudio names it
// "Card: Device (hw:1,0)") through ALSA's converting plug, as PortAudio converted formats and
// channels itself; any other by its name.
std::string alsa_device_name(const PaDeviceInfo& info) {
  const std::string name = info.name != nullptr ? info.name : "";
  const auto card = name.rfind("(hw:");
  if (card == std::string::npos || !name.ends_with(')')) return name;
  return "plughw:" + name.substr(card + 4, name.size() - card - 5);
}

// A stream of PortAudio's own: the JACK server's devices.
class PortAudioStream final : public AudioInputStream {
 public:
  PortAudioStream(std::shared_ptr<PortAudioLibrary> library, std::unique_ptr<CallbackTarget> target)
      : library_(std::move(library)), target_(std::move(target)) {
    // Counted open for as long as it lives, closed between takes or not: the device's number it
    // opens again with stays valid.
    library_->stream_opened();
  }
  ~PortAudioStream() override {
    if (stream_ != nullptr) {
      const auto held = library_->use();
      close();
    }
    library_->stream_closed();
  }
  PortAudioStream(const PortAudioStream&) = delete;
  PortAudioStream& operator=(const PortAudioStream&) = delete;

  // Opens the stream, with the library in use. A sound server's device shows a recording stream
  // for as long as it is open, which the desktop shows as the microphone in use: it is closed
  // again at each stop and opened at the next start. Any other is kept open, which shows nothing.
  PaError open(const PaStreamParameters& parameters, double sample_rate, bool sound_server) {
    parameters_ = parameters;
    sample_rate_ = sample_rate;
    closed_between_takes_ = sound_server;
    return open_stream();
  }

  std::expected<void, std::string> play() override {
    const auto held = library_->use();
    const std::int64_t asked = monotonic_ns();
    if (stream_ == nullptr) {
      if (const PaError error = open_stream(); error != paNoError) return std::unexpected(error_text(error));
    }
    if (Pa_IsStreamActive(stream_) == 1) return {};
    // A stream the layer stopped by itself must be stopped properly before it can start again.
    if (Pa_IsStreamStopped(stream_) == 0) stop();
    target_->stopping = false;
    target_->first_data_at = 0;
    const PaError error = Pa_StartStream(stream_);
    if (error != paNoError) return std::unexpected(error_text(error));
    started_at_ = monotonic_ns();
    kLog.info("input stream started in {:.1f} ms (monotonic {:.1f} ms)", monotonic_ms(started_at_ - asked),
              monotonic_ms(started_at_));
    return {};
  }

  std::expected<void, std::string> pause() override {
    const auto held = library_->use();
    if (stream_ == nullptr) return {};
    if (!closed_between_takes_) return stop();
    // What it still holds is not the take's (the take stopped recording before this): closing
    // drops it at once rather than waiting for the device's next samples.
    log_first_samples();
    close();
    return {};
  }

 private:
  PaError open_stream() {
    const PaError error = Pa_OpenStream(&stream_, &parameters_, nullptr, sample_rate_, paFramesPerBufferUnspecified,
                                        paNoFlag, on_portaudio_input, target_.get());
    if (error != paNoError) {
      stream_ = nullptr;
      return error;
    }
    Pa_SetStreamFinishedCallback(stream_, on_portaudio_finished);
    return paNoError;
  }

  // Closing aborts a running stream and waits for its callback to return.
  void close() {
    target_->stopping = true;
    Pa_CloseStream(stream_);
    stream_ = nullptr;
  }

  void log_first_samples() {
    if (const std::int64_t first = target_->first_data_at.load(); first != 0 && started_at_ != 0) {
      kLog.info("input stream's first samples came {:.1f} ms after its start (monotonic {:.1f} ms)",
                monotonic_ms(first - started_at_), monotonic_ms(first));
    } else if (started_at_ != 0) {
      kLog.warn("input stream brought no samples in the {:.1f} ms since its start",
                monotonic_ms(monotonic_ns() - started_at_));
    }
    started_at_ = 0;
  }

  std::expected<void, std::string> stop() {
    if (Pa_IsStreamStopped(stream_) == 1) return {};
    target_->stopping = true;
    log_first_samples();
    const PaError error = Pa_StopStream(stream_);
    if (error != paNoError) return std::unexpected(error_text(error));
    return {};
  }

  std::shared_ptr<PortAudioLibrary> library_;
  std::unique_ptr<CallbackTarget> target_;
  PaStream* stream_ = nullptr;
  PaStreamParameters parameters_{};
  double sample_rate_ = 0;
  bool closed_between_takes_ = false;
  std::int64_t started_at_ = 0;  // monotonic nanoseconds of the running stream's start
};

class PortAudioDevice final : public AudioInputDevice {
 public:
  PortAudioDevice(std::shared_ptr<PortAudioLibrary> library, PaDeviceIndex index)
      : library_(std::move(library)), index_(index), generation_(library_->generation()) {
    if (const PaDeviceInfo* info = Pa_GetDeviceInfo(index_); info != nullptr && info->name != nullptr) {
      name_ = info->name;
    }
  }

  std::expected<std::string, std::string> name() const override {
    const auto held = library_->use();
    const PaDeviceInfo* info = current_info();
    if (info == nullptr || info->name == nullptr) return std::unexpected(std::string("the device is not available"));
    return std::string(info->name);
  }

  std::expected<std::vector<SupportedInputConfigRange>, std::string> supported_input_configs() const override {
    std::vector<SupportedInputConfigRange> ranges;
    auto visited = visit_supported_input_configs([&](const SupportedInputConfigRange& range) {
      ranges.push_back(range);
      return true;
    });
    if (!visited) return std::unexpected(std::move(visited.error()));
    return ranges;
  }

  // A device read straight from ALSA takes every format, channel count and rate, through ALSA's
  // converting plug where it does not take them itself: nothing is opened to learn them (a device
  // that does not open, pulled out or its server down, would cost seconds of probes for nothing).
  // Otherwise each probe opens the device, and a device without a buffer bound makes the sound
  // library set up its largest buffer every time: only the ranges visited are probed, and a range's
  // ends are looked for from each side.
  std::expected<void, std::string> visit_supported_input_configs(
      const std::function<bool(const SupportedInputConfigRange&)>& visit) const override {
    std::vector<std::uint16_t> channel_counts;
    bool alsa = false;
    {
      const auto held = library_->use();
      const PaDeviceInfo* info = current_info();
      if (info == nullptr) return std::unexpected(std::string("the device is not available"));
      alsa = is_alsa(*info);
      for (int channels : {1, 2, info->maxInputChannels}) {
        if (channels < 1 || channels > info->maxInputChannels) continue;
        const auto count = static_cast<std::uint16_t>(channels);
        if (std::ranges::find(channel_counts, count) == channel_counts.end()) channel_counts.push_back(count);
      }
    }
    for (SampleFormat format : kProbeFormats) {
      for (std::uint16_t channels : channel_counts) {
        const auto range = alsa ? std::optional<SupportedInputConfigRange>(SupportedInputConfigRange{
                                      channels, kProbeRates.front(), kProbeRates.back(), format})
                                : probe_range(format, channels);
        if (range && !visit(*range)) return {};
      }
    }
    return {};
  }

  std::expected<InputConfig, std::string> default_input_config() const override {
    const auto held = library_->use();
    const PaDeviceInfo* info = current_info();
    if (info == nullptr || info->maxInputChannels < 1) {
      return std::unexpected(std::string("the device has no input configuration"));
    }
    // Sound servers report dozens of channels for their virtual devices; dictation needs at most two.
    const auto channels = static_cast<std::uint16_t>(std::min(info->maxInputChannels, 2));
    return InputConfig{static_cast<std::uint32_t>(info->defaultSampleRate), channels, SampleFormat::F32};
  }

  std::expected<std::unique_ptr<AudioInputStream>, std::string> build_input_stream(const StreamConfig& config,
                                                                                   SampleFormat format,
                                                                                   DataCallback on_data,
                                                                                   ErrorCallback on_error) override {
    const auto pa_format = portaudio_format(format);
    if (!pa_format) {
      return std::unexpected("sample format " + std::string(sample_format_name(format)) +
                             " is not supported by PortAudio");
    }
    std::optional<AlsaStreamSettings> alsa;
    {
      const auto held = library_->use();
      const PaDeviceInfo* info = current_info();
      if (info == nullptr) return std::unexpected(std::string("the device is not available"));
      if (is_alsa(*info)) {
        alsa = AlsaStreamSettings{.device = alsa_device_name(*info),
                                  .sample_rate = config.sample_rate,
                                  .channels = config.channels,
                                  .format = format,
                                  .closed_between_takes = is_sound_server(*info),
                                  .hold_configuration = [library = library_] { return library->use(); }};
      }
    }
    if (alsa) return open_alsa_input_stream(std::move(*alsa), std::move(on_data), std::move(on_error));
    auto target = std::make_unique<CallbackTarget>();
    target->format = format;
    target->channels = config.channels;
    target->on_data = std::move(on_data);
    target->on_error = std::move(on_error);
    // Counted as open before the library is entered, so that no rescan can come in between.
    auto stream = std::make_unique<PortAudioStream>(library_, std::move(target));
    const auto held = library_->use();
    const PaDeviceIndex index = current_index();
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
    if (info == nullptr) return std::unexpected(std::string("the device is not available"));
    if (config.channels == 0) return std::unexpected(std::string("a stream needs at least one channel"));
    // The device's latency for a busy machine: dictation does not need the low one's 9 ms, whose
    // buffer a callback late on a busy desktop lets overflow, losing sound that PortAudio does not
    // report (its overflow flag stays clear on PipeWire's device).
    const PaStreamParameters parameters{index, config.channels, *pa_format, info->defaultHighInputLatency, nullptr};
    if (const PaError error = stream->open(parameters, config.sample_rate, is_sound_server(*info));
        error != paNoError) {
      return std::unexpected(error_text(error));
    }
    return stream;
  }

 private:
  // The device's number now: after a rescan the device is looked up again by its name. Called
  // with the library in use.
  PaDeviceIndex current_index() const {
    if (library_->generation() == generation_) return index_;
    const PaDeviceIndex count = Pa_GetDeviceCount();
    for (PaDeviceIndex index = 0; index < count; ++index) {
      const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
      if (info != nullptr && info->maxInputChannels > 0 && info->name != nullptr && name_ == info->name) return index;
    }
    return paNoDevice;
  }
  const PaDeviceInfo* current_info() const {
    const PaDeviceIndex index = current_index();
    return index == paNoDevice ? nullptr : Pa_GetDeviceInfo(index);
  }

  // The lowest and highest probe rates the device takes in this format and channel count, none
  // when it takes none of them (or is gone).
  std::optional<SupportedInputConfigRange> probe_range(SampleFormat format, std::uint16_t channels) const {
    const auto held = library_->use();
    const PaDeviceIndex index = current_index();
    const PaDeviceInfo* info = index == paNoDevice ? nullptr : Pa_GetDeviceInfo(index);
    if (info == nullptr) return std::nullopt;
    const PaStreamParameters parameters{index, channels, *portaudio_format(format), info->defaultLowInputLatency,
                                        nullptr};
    const auto takes = [&](std::uint32_t rate) {
      return Pa_IsFormatSupported(&parameters, nullptr, rate) == paFormatIsSupported;
    };
    const auto lowest = std::ranges::find_if(kProbeRates, takes);
    if (lowest == kProbeRates.end()) return std::nullopt;
    const auto highest = std::find_if(kProbeRates.rbegin(), std::make_reverse_iterator(lowest + 1), takes);
    return SupportedInputConfigRange{channels, *lowest, highest.base() == lowest + 1 ? *lowest : *highest, format};
  }

  std::shared_ptr<PortAudioLibrary> library_;
  PaDeviceIndex index_;
  std::uint64_t generation_;
  std::string name_;
};

class PortAudioHost final : public AudioInputHost {
 public:
  explicit PortAudioHost(std::shared_ptr<PortAudioLibrary> library) : library_(std::move(library)) {}

  std::string name() const override {
    const auto held = library_->use();
    const PaHostApiInfo* info = Pa_GetHostApiInfo(Pa_GetDefaultHostApi());
    return info != nullptr && info->name != nullptr ? info->name : "PortAudio";
  }

  std::expected<std::vector<std::shared_ptr<AudioInputDevice>>, std::string> input_devices() const override {
    const auto held = library_->use();
    const PaDeviceIndex count = Pa_GetDeviceCount();
    if (count < 0) return std::unexpected(error_text(count));
    std::vector<std::shared_ptr<AudioInputDevice>> devices;
    for (PaDeviceIndex index = 0; index < count; ++index) {
      const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
      if (info != nullptr && info->maxInputChannels > 0) {
        devices.push_back(std::make_shared<PortAudioDevice>(library_, index));
      }
    }
    return devices;
  }

  std::shared_ptr<AudioInputDevice> default_input_device() const override {
    const auto held = library_->use();
    const PaDeviceIndex index = Pa_GetDefaultInputDevice();
    if (index == paNoDevice) return nullptr;
    return std::make_shared<PortAudioDevice>(library_, index);
  }

  void rescan() const override {
    if (auto failed = library_->rescan()) kLog.warn("the sound system could not be started again: {}", *failed);
  }

 private:
  std::shared_ptr<PortAudioLibrary> library_;
};

}  // namespace

std::expected<std::shared_ptr<AudioInputHost>, std::string> make_portaudio_input_host() {
  auto library = PortAudioLibrary::open();
  if (!library) return std::unexpected(library.error());
  return std::make_shared<PortAudioHost>(*std::move(library));
}

}  // namespace ferrowhistle::platform
