#include "entry/early_microphone.h"

#include <dlfcn.h>
#include <portaudio.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <span>
#include <utility>
#include <vector>

#include "services/dictation/press_texts.h"

namespace ferrowhistle::entry {

// The sound library's calls the entry makes, found in the library loaded by name.
struct PortAudioCalls {
  decltype(&Pa_Initialize) initialize = nullptr;
  decltype(&Pa_Terminate) terminate = nullptr;
  decltype(&Pa_GetDefaultInputDevice) default_input = nullptr;
  decltype(&Pa_GetDeviceInfo) device_info = nullptr;
  decltype(&Pa_OpenStream) open = nullptr;
  decltype(&Pa_StartStream) start = nullptr;
  decltype(&Pa_StopStream) stop = nullptr;
  decltype(&Pa_CloseStream) close = nullptr;
  decltype(&Pa_GetErrorText) error_text = nullptr;
};

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kSoundLibrary = "libportaudio.so.2";
constexpr std::string_view kSoundSystemSilentText = "The sound system did not answer";
// What a capture is opened at first, as the program's own capture is.
constexpr double kPreferredRate = 48000;

template <class Call>
bool find(void* library, const char* name, Call& call) {
  call = reinterpret_cast<Call>(::dlsym(library, name));
  return call != nullptr;
}

// ALSA and JACK print their probing (no sound card, no JACK server) to standard error; the
// program routes it to its log, which is not open yet: here it is dropped.
extern "C" void drop_alsa_message(const char*, int, const char*, int, const char*, ...) {}
extern "C" void drop_jack_message(const char*) {}

void quieten_sound_system() {
  using AlsaHandler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetAlsaHandler = int (*)(AlsaHandler);
  using SetJackFunction = void (*)(void (*)(const char*));
  if (void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD)) {
    if (auto set = reinterpret_cast<SetAlsaHandler>(::dlsym(alsa, "snd_lib_error_set_handler"))) set(drop_alsa_message);
  }
  if (void* jack = ::dlopen("libjack.so.0", RTLD_NOW | RTLD_NOLOAD)) {
    for (const char* name : {"jack_set_error_function", "jack_set_info_function"}) {
      if (auto set = reinterpret_cast<SetJackFunction>(::dlsym(jack, name))) set(drop_jack_message);
    }
  }
}

std::expected<PortAudioCalls, std::string> load_sound_library() {
  void* library = ::dlopen(kSoundLibrary, RTLD_NOW | RTLD_GLOBAL);
  if (library == nullptr) return std::unexpected(std::string(::dlerror()));
  PortAudioCalls calls;
  const bool found =
      find(library, "Pa_Initialize", calls.initialize) && find(library, "Pa_Terminate", calls.terminate) &&
      find(library, "Pa_GetDefaultInputDevice", calls.default_input) &&
      find(library, "Pa_GetDeviceInfo", calls.device_info) && find(library, "Pa_OpenStream", calls.open) &&
      find(library, "Pa_StartStream", calls.start) && find(library, "Pa_StopStream", calls.stop) &&
      find(library, "Pa_CloseStream", calls.close) && find(library, "Pa_GetErrorText", calls.error_text);
  if (!found) return std::unexpected(std::string(kSoundLibrary) + " lacks a call the entry makes");
  quieten_sound_system();
  return calls;
}

}  // namespace

// The opened device: it holds one set-up of the sound library, let go when it closes.
class EarlyMicrophone::Stream final : public platform::EntryTake {
 public:
  Stream(PortAudioCalls calls, std::string device) : calls_(calls), device_(std::move(device)) {}
  ~Stream() override {
    if (stream_ != nullptr) calls_.close(stream_);
    calls_.terminate();
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // Mono float at 48 kHz when the device takes it, else at its own rate, else two channels.
  std::optional<std::string> open(PaDeviceIndex device, const PaDeviceInfo& info) {
    PaError error = paNoError;
    const int most = std::clamp(info.maxInputChannels, 1, 2);
    for (const int channels : {1, most}) {
      for (const double rate : {kPreferredRate, info.defaultSampleRate}) {
        const PaStreamParameters parameters{device, channels, paFloat32, info.defaultLowInputLatency, nullptr};
        error =
            calls_.open(&stream_, &parameters, nullptr, rate, paFramesPerBufferUnspecified, paNoFlag, on_input, this);
        if (error == paNoError) {
          channels_ = channels;
          rate_ = static_cast<std::uint32_t>(rate);
          return std::nullopt;
        }
        stream_ = nullptr;
      }
    }
    return std::string(calls_.error_text(error));
  }

  std::expected<void, std::string> play() override {
    {
      const std::lock_guard lock(mutex_);
      keeping_ = true;
    }
    const PaError error = calls_.start(stream_);
    // Already running is no failure.
    if (error == paNoError || error == paStreamIsNotStopped) return {};
    const std::lock_guard lock(mutex_);
    keeping_ = false;
    return std::unexpected(std::string(calls_.error_text(error)));
  }

  std::expected<void, std::string> pause() override {
    const PaError error = calls_.stop(stream_);
    if (error == paNoError || error == paStreamIsStopped) return {};
    return std::unexpected(std::string(calls_.error_text(error)));
  }

  // The stop's press: what the microphone hears from now on is not kept.
  bool stop_keeping() {
    const std::lock_guard lock(mutex_);
    keeping_ = false;
    return heard_any_;
  }

  State state() const override {
    const std::lock_guard lock(mutex_);
    return keeping_ ? State::Recording : State::Stopped;
  }
  std::uint32_t sample_rate() const override { return rate_; }
  std::string device_name() const override { return device_; }

  std::vector<float> recorded_then(Heard heard) override {
    const std::lock_guard lock(mutex_);
    heard_ = std::move(heard);
    return std::exchange(recorded_, {});
  }

 private:
  static int on_input(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                      PaStreamCallbackFlags, void* self) {
    if (input != nullptr) static_cast<Stream*>(self)->heard(static_cast<const float*>(input), frames);
    return paContinue;
  }

  void heard(const float* input, unsigned long frames) {
    mono_.resize(frames);
    for (unsigned long frame = 0; frame < frames; ++frame) {
      float sum = 0.0f;
      for (int channel = 0; channel < channels_; ++channel) sum += input[frame * channels_ + channel];
      mono_[frame] = sum / static_cast<float>(channels_);
    }
    const std::lock_guard lock(mutex_);
    if (!keeping_) return;
    heard_any_ = heard_any_ || frames > 0;
    if (heard_) {
      heard_(std::span<const float>(mono_));
      return;
    }
    recorded_.insert(recorded_.end(), mono_.begin(), mono_.end());
  }

  PortAudioCalls calls_;
  std::string device_;
  PaStream* stream_ = nullptr;
  int channels_ = 1;
  std::uint32_t rate_ = 0;
  std::vector<float> mono_;  // the stream's thread's own
  mutable std::mutex mutex_;
  bool keeping_ = false;
  bool heard_any_ = false;
  std::vector<float> recorded_;
  Heard heard_;
};

EarlyMicrophone::EarlyMicrophone() : thread_([this] { set_up(); }) {}

EarlyMicrophone::~EarlyMicrophone() {
  // The set-up may never end (a sound server that does not answer): it is left to the process.
  if (thread_.joinable()) thread_.detach();
}

void EarlyMicrophone::set_up() {
  std::optional<std::string> failure;
  std::unique_ptr<Stream> stream;
  if (auto calls = load_sound_library(); !calls) {
    failure = calls.error();
  } else if (const PaError error = calls->initialize(); error != paNoError) {
    failure = calls->error_text(error);
  } else {
    const PaDeviceIndex device = calls->default_input();
    const PaDeviceInfo* info = device == paNoDevice ? nullptr : calls->device_info(device);
    if (info == nullptr) {
      failure = "no default input device";
      calls->terminate();
    } else {
      stream = std::make_unique<Stream>(*calls, info->name != nullptr ? info->name : "");
      failure = stream->open(device, *info);
      if (failure) stream.reset();
    }
  }
  std::unique_lock lock(mutex_);
  if (handed_over_) {
    // Handed over before it was ready: nobody can press for it any more. Closed before the set-up
    // is said to have ended, after which the program sets the sound library up itself.
    lock.unlock();
    stream.reset();
    lock.lock();
  } else {
    stream_ = std::move(stream);
  }
  failure_ = std::move(failure);
  ended_ = true;
  set_up_done_.notify_all();
}

bool EarlyMicrophone::wait_set_up(Clock::time_point until) {
  std::unique_lock lock(mutex_);
  return set_up_done_.wait_until(lock, until, [this] { return ended_; });
}

void EarlyMicrophone::wait_set_up() {
  std::unique_lock lock(mutex_);
  set_up_done_.wait(lock, [this] { return ended_; });
}

std::expected<void, std::string> EarlyMicrophone::start(Clock::time_point until) {
  if (!wait_set_up(until)) return std::unexpected(dictation::sound_system_stopped_microphone(kSoundSystemSilentText));
  Stream* stream = nullptr;
  {
    const std::lock_guard lock(mutex_);
    if (!stream_) return std::unexpected(std::string(dictation::kMicrophoneText));
    stream = stream_.get();
  }
  if (auto played = stream->play(); !played) {
    const std::lock_guard lock(mutex_);
    failure_ = played.error();
    return std::unexpected(std::string(dictation::kMicrophoneText));
  }
  const std::lock_guard lock(mutex_);
  started_ = true;
  return {};
}

bool EarlyMicrophone::stop() {
  Stream* stream = nullptr;
  {
    const std::lock_guard lock(mutex_);
    stream = stream_.get();
  }
  if (stream == nullptr) return false;
  const bool heard = stream->stop_keeping();
  (void)stream->pause();
  return heard;
}

bool EarlyMicrophone::recording() const {
  const std::lock_guard lock(mutex_);
  return started_ && stream_ && stream_->state() == platform::EntryTake::State::Recording;
}

bool EarlyMicrophone::started() const {
  const std::lock_guard lock(mutex_);
  return started_;
}

std::unique_ptr<platform::EntryTake> EarlyMicrophone::hand_over() {
  std::unique_ptr<Stream> handed;
  bool started = false;
  {
    const std::lock_guard lock(mutex_);
    handed_over_ = true;
    handed = std::move(stream_);
    started = started_;
  }
  // Closed here when nobody pressed: the program opens the microphone the user chose.
  if (!started) return nullptr;
  return handed;
}

std::string EarlyMicrophone::described() const {
  const std::lock_guard lock(mutex_);
  if (!ended_) return "the sound system still setting up";
  if (!stream_) return "no microphone (" + failure_.value_or("") + ")";
  return stream_->device_name() + " at " + std::to_string(stream_->sample_rate()) + " Hz";
}

}  // namespace ferrowhistle::entry
