#include "entry/early_microphone.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <span>
#include <utility>
#include <vector>

#include "services/dictation/press_texts.h"

namespace ferrowhistle::entry {

// The sound library's calls the entry makes, found in the library loaded by name.
struct SoundCalls {
  decltype(&snd_pcm_open) open = nullptr;
  decltype(&snd_pcm_set_params) set_params = nullptr;
  decltype(&snd_pcm_prepare) prepare = nullptr;
  decltype(&snd_pcm_start) start = nullptr;
  decltype(&snd_pcm_drop) drop = nullptr;
  decltype(&snd_pcm_wait) wait = nullptr;
  decltype(&snd_pcm_readi) read = nullptr;
  decltype(&snd_pcm_recover) recover = nullptr;
  decltype(&snd_pcm_close) close = nullptr;
  decltype(&snd_strerror) error_text = nullptr;
};

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kSoundLibrary = "libasound.so.2";
// The system's default device, as the program's own capture opens it.
constexpr const char* kDefaultDevice = "default";
// What a capture is opened at, as the program's own capture is; the device converts.
constexpr unsigned kRate = 48000;
constexpr unsigned kLatencyMicroseconds = 100'000;
constexpr snd_pcm_uframes_t kFramesPerRead = 480;
// How long the capture thread waits for sound before it looks at what it is asked again.
constexpr int kWaitMilliseconds = 50;
// How long a start or a pause waits for the capture thread.
constexpr auto kCommandWait = std::chrono::seconds(5);
constexpr std::string_view kSoundSystemSilentText = "The sound system did not answer";

template <class Call>
bool find(void* library, const char* name, Call& call) {
  call = reinterpret_cast<Call>(::dlsym(library, name));
  return call != nullptr;
}

// ALSA prints its probing to standard error; the program routes it to its log, which is not open
// yet: here it is dropped.
extern "C" void drop_alsa_message(const char*, int, const char*, int, const char*, ...) {}

std::expected<SoundCalls, std::string> load_sound_library() {
  // Bound at once: nothing of it is looked up later, while the program's library loads.
  void* library = ::dlopen(kSoundLibrary, RTLD_NOW | RTLD_GLOBAL);
  if (library == nullptr) return std::unexpected(std::string(::dlerror()));
  SoundCalls calls;
  decltype(&snd_lib_error_set_handler) set_handler = nullptr;
  const bool found = find(library, "snd_pcm_open", calls.open) &&
                     find(library, "snd_pcm_set_params", calls.set_params) &&
                     find(library, "snd_pcm_prepare", calls.prepare) && find(library, "snd_pcm_start", calls.start) &&
                     find(library, "snd_pcm_drop", calls.drop) && find(library, "snd_pcm_wait", calls.wait) &&
                     find(library, "snd_pcm_readi", calls.read) && find(library, "snd_pcm_recover", calls.recover) &&
                     find(library, "snd_pcm_close", calls.close) && find(library, "snd_strerror", calls.error_text) &&
                     find(library, "snd_lib_error_set_handler", set_handler);
  if (!found) return std::unexpected(std::string(kSoundLibrary) + " lacks a call the entry makes");
  set_handler(drop_alsa_message);
  return calls;
}

}  // namespace

// The opened device and the thread that reads it, both made before the program's library loads:
// starting a thread while that load maps and binds its libraries waits for it. A press only tells
// the thread to start the device.
class EarlyMicrophone::Stream final : public platform::EntryTake {
 public:
  Stream(SoundCalls calls, snd_pcm_t* pcm, int channels)
      : calls_(calls), pcm_(pcm), channels_(channels), thread_([this] { capture(); }) {}
  ~Stream() override {
    {
      const std::lock_guard lock(mutex_);
      closing_ = true;
    }
    asked_.notify_all();
    thread_.join();
    calls_.close(pcm_);
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // The device opened and set to mono float at 48 kHz (two channels where it takes no fewer).
  static std::expected<std::unique_ptr<Stream>, std::string> open(const SoundCalls& calls) {
    snd_pcm_t* pcm = nullptr;
    if (const int error = calls.open(&pcm, kDefaultDevice, SND_PCM_STREAM_CAPTURE, 0); error < 0) {
      return std::unexpected(std::string(calls.error_text(error)));
    }
    int error = 0;
    for (const int channels : {1, 2}) {
      error = calls.set_params(pcm, SND_PCM_FORMAT_FLOAT_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                               static_cast<unsigned>(channels), kRate, 1, kLatencyMicroseconds);
      if (error == 0) return std::make_unique<Stream>(calls, pcm, channels);
    }
    calls.close(pcm);
    return std::unexpected(std::string(calls.error_text(error)));
  }

  std::expected<void, std::string> play() override {
    std::unique_lock lock(mutex_);
    keeping_ = true;
    return ask(lock, true);
  }

  std::expected<void, std::string> pause() override {
    std::unique_lock lock(mutex_);
    return ask(lock, false);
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
  std::uint32_t sample_rate() const override { return kRate; }
  std::string device_name() const override { return kDefaultDevice; }

  std::vector<float> recorded_then(Heard heard) override {
    const std::lock_guard lock(mutex_);
    heard_ = std::move(heard);
    return std::exchange(recorded_, {});
  }

 private:
  // Asks the capture thread to run the device or not, and waits until it did.
  std::expected<void, std::string> ask(std::unique_lock<std::mutex>& lock, bool run) {
    wanted_ = run;
    asked_.notify_all();
    if (!done_.wait_for(lock, kCommandWait, [&] { return running_ == run || failure_; })) {
      return std::unexpected(std::string("the microphone did not answer in time"));
    }
    if (failure_) {
      keeping_ = false;
      wanted_ = false;
      return std::unexpected(*std::exchange(failure_, std::nullopt));
    }
    return {};
  }

  void capture() {
    std::vector<float> frames(kFramesPerRead * static_cast<std::size_t>(channels_));
    std::vector<float> mono(kFramesPerRead);
    while (true) {
      if (!follow_what_is_asked()) return;
      if (calls_.wait(pcm_, kWaitMilliseconds) == 0) continue;
      const snd_pcm_sframes_t got = calls_.read(pcm_, frames.data(), kFramesPerRead);
      if (got < 0) {
        (void)calls_.recover(pcm_, static_cast<int>(got), 1);
        continue;
      }
      for (snd_pcm_sframes_t frame = 0; frame < got; ++frame) {
        float sum = 0.0f;
        for (int channel = 0; channel < channels_; ++channel) sum += frames[frame * channels_ + channel];
        mono[frame] = sum / static_cast<float>(channels_);
      }
      heard(std::span<const float>(mono.data(), static_cast<std::size_t>(got)));
    }
  }

  // Starts or stops the device as asked, waiting while it is to stay stopped; false once closing.
  bool follow_what_is_asked() {
    std::unique_lock lock(mutex_);
    asked_.wait(lock, [this] { return closing_ || wanted_ || running_; });
    if (closing_) return false;
    if (wanted_ == running_) return true;
    if (wanted_) {
      int error = calls_.prepare(pcm_);
      if (error == 0) error = calls_.start(pcm_);
      if (error < 0) {
        failure_ = calls_.error_text(error);
      } else {
        running_ = true;
      }
    } else {
      (void)calls_.drop(pcm_);
      running_ = false;
    }
    done_.notify_all();
    return true;
  }

  void heard(std::span<const float> mono) {
    const std::lock_guard lock(mutex_);
    if (!keeping_) return;
    heard_any_ = heard_any_ || !mono.empty();
    if (heard_) {
      heard_(mono);
      return;
    }
    recorded_.insert(recorded_.end(), mono.begin(), mono.end());
  }

  SoundCalls calls_;
  snd_pcm_t* pcm_;
  int channels_;
  mutable std::mutex mutex_;
  std::condition_variable asked_;
  std::condition_variable done_;
  bool wanted_ = false;
  bool running_ = false;
  bool closing_ = false;
  std::optional<std::string> failure_;
  bool keeping_ = false;
  bool heard_any_ = false;
  std::vector<float> recorded_;
  Heard heard_;
  std::thread thread_;  // last: it runs on everything above
};

EarlyMicrophone::EarlyMicrophone() : thread_([this] { set_up(); }) {}

EarlyMicrophone::~EarlyMicrophone() {
  // The set-up may never end (a sound server that does not answer): it is left to the process.
  if (thread_.joinable()) thread_.detach();
}

void EarlyMicrophone::set_up() {
  std::optional<std::string> failure;
  std::unique_ptr<Stream> stream;
  const auto began = Clock::now();
  auto calls = load_sound_library();
  const auto loaded = Clock::now();
  if (!calls) {
    failure = calls.error();
  } else if (auto opened = Stream::open(*calls); !opened) {
    failure = opened.error();
  } else {
    stream = std::move(*opened);
  }
  const auto ms = [](Clock::time_point from, Clock::time_point to) {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
  };
  std::string timing = "the sound library loaded in " + ms(began, loaded) + " ms, the device opened in " +
                       ms(loaded, Clock::now()) + " ms";
  std::unique_lock lock(mutex_);
  set_up_timing_ = std::move(timing);
  if (handed_over_) {
    // Handed over before it was ready: nobody can press for it any more. Closed before the set-up
    // is said to have ended, after which the program opens the microphone itself.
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
  if (!stream_) return "no microphone (" + failure_.value_or("") + "; " + set_up_timing_ + ")";
  return stream_->device_name() + " at " + std::to_string(stream_->sample_rate()) + " Hz; " + set_up_timing_;
}

}  // namespace ferrowhistle::entry
