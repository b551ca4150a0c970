#include "platform/linux/alsa_input_stream.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <optional>
#include <shared_mutex>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "core/log.h"
#include "platform/linux/instance/instance_socket.h"

namespace ferrowhistle::platform {
namespace {

constexpr log::Logger kLog{"ferrowhistle::platform::alsa_input"};

// Half a second of buffer, read 20 ms at a time, as the entry's capture reads: the reading thread
// may wait that long for a processor on a busy machine before sound is lost.
constexpr unsigned kBufferMicroseconds = 500'000;
constexpr unsigned kPeriodMicroseconds = 20'000;
// How long the reading thread waits for sound before it reads anyway.
constexpr int kWaitMilliseconds = 500;
// Wake-ups in a row that brought no sound: past this many the thread sleeps a period before each
// read, so that a device whose wait never blocks costs next to no processor time.
constexpr int kEmptyWakeUps = 50;
// Overruns recovered in a row with no sound between them: a device that fails at once after every
// recovery (a sound server that ended) has failed.
constexpr int kRecoveriesWithoutSound = 20;

std::optional<snd_pcm_format_t> alsa_format(SampleFormat format) {
  switch (format) {
    case SampleFormat::F32:
      return SND_PCM_FORMAT_FLOAT;
    case SampleFormat::I32:
      return SND_PCM_FORMAT_S32;
    case SampleFormat::I16:
      return SND_PCM_FORMAT_S16;
    case SampleFormat::I8:
      return SND_PCM_FORMAT_S8;
    case SampleFormat::U8:
      return SND_PCM_FORMAT_U8;
    default:
      return std::nullopt;
  }
}

template <class T>
SampleBuffer typed_samples(const std::vector<std::byte>& bytes, std::size_t count) {
  return std::span<const T>(reinterpret_cast<const T*>(bytes.data()), count);
}

SampleBuffer samples_of(SampleFormat format, const std::vector<std::byte>& bytes, std::size_t count) {
  switch (format) {
    case SampleFormat::I32:
      return typed_samples<std::int32_t>(bytes, count);
    case SampleFormat::I16:
      return typed_samples<std::int16_t>(bytes, count);
    case SampleFormat::I8:
      return typed_samples<std::int8_t>(bytes, count);
    case SampleFormat::U8:
      return typed_samples<std::uint8_t>(bytes, count);
    default:
      return typed_samples<float>(bytes, count);
  }
}

std::string alsa_text(int error) { return snd_strerror(error); }

std::int64_t steady_now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class AlsaInputStream final : public AudioInputStream {
 public:
  AlsaInputStream(AlsaStreamSettings settings, snd_pcm_format_t format, DataCallback on_data, ErrorCallback on_error)
      : settings_(std::move(settings)),
        format_(format),
        on_data_(std::move(on_data)),
        on_error_(std::move(on_error)),
        wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~AlsaInputStream() override {
    stop_reading();
    close();
  }
  AlsaInputStream(const AlsaInputStream&) = delete;
  AlsaInputStream& operator=(const AlsaInputStream&) = delete;

  // Opens and sets the device: as named, else through ALSA's converting plug where the device does
  // not take the format, rate or channels itself.
  std::expected<void, std::string> open() {
    auto opened = open_as(settings_.device);
    if (opened || opened.error().second != -EINVAL || settings_.device.starts_with("plug")) {
      if (!opened) return std::unexpected(std::move(opened.error().first));
      return {};
    }
    auto converted = open_as("plug:" + settings_.device);
    if (!converted) return std::unexpected(std::move(converted.error().first));
    return {};
  }

  std::expected<void, std::string> play() override {
    if (reader_.joinable()) {
      if (!reader_ended_.load()) return {};
      // Its device failed and was closed: opened again below.
      reader_.join();
    }
    const std::int64_t asked = steady_now_ms();
    if (pcm_ == nullptr) {
      if (auto opened = open(); !opened) return opened;
    }
    int error = snd_pcm_prepare(pcm_);
    if (error >= 0) error = snd_pcm_start(pcm_);
    if (error < 0) {
      // Not kept: the next play opens it anew, a device plugged back in among others.
      close();
      return std::unexpected("the microphone did not start: " + alsa_text(error));
    }
    std::uint64_t ignored = 0;
    while (::read(wake_.get(), &ignored, sizeof ignored) > 0) {
    }
    reader_ended_ = false;
    started_at_ms_ = steady_now_ms();
    first_sound_ms_ = -1;
    reader_ = std::thread([this] { read_on(); });
    kLog.info("input stream started in {} ms", started_at_ms_ - asked);
    return {};
  }

  std::expected<void, std::string> pause() override {
    stop_reading();
    if (pcm_ == nullptr) return {};
    if (settings_.closed_between_takes) {
      close();
      return {};
    }
    // A device that cannot even stop is not kept: the next play opens it anew.
    if (const int error = snd_pcm_drop(pcm_); error < 0) {
      kLog.warn("the input device did not stop ({}); closed", alsa_text(error));
      close();
    }
    return {};
  }

 private:
  // The sentence and ALSA's error.
  using OpenFailure = std::pair<std::string, int>;

  std::expected<void, OpenFailure> open_as(const std::string& name) {
    std::shared_lock<std::shared_mutex> held;
    if (settings_.hold_configuration) held = settings_.hold_configuration();
    snd_pcm_t* pcm = nullptr;
    // Not blocking: a read takes what is there, and the reading thread waits in poll, where the
    // pause can end the wait.
    if (const int error = snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK); error < 0) {
      return std::unexpected(OpenFailure{"the device " + name + " could not be opened: " + alsa_text(error), error});
    }
    snd_pcm_hw_params_t* params = nullptr;
    int error = snd_pcm_hw_params_malloc(&params);
    unsigned buffer = kBufferMicroseconds;
    unsigned period = kPeriodMicroseconds;
    if (error >= 0) error = snd_pcm_hw_params_any(pcm, params);
    if (error >= 0) error = snd_pcm_hw_params_set_access(pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED);
    if (error >= 0) error = snd_pcm_hw_params_set_format(pcm, params, format_);
    if (error >= 0) error = snd_pcm_hw_params_set_channels(pcm, params, settings_.channels);
    if (error >= 0) error = snd_pcm_hw_params_set_rate(pcm, params, settings_.sample_rate, 0);
    if (error >= 0) error = snd_pcm_hw_params_set_buffer_time_near(pcm, params, &buffer, nullptr);
    if (error >= 0) error = snd_pcm_hw_params_set_period_time_near(pcm, params, &period, nullptr);
    if (error >= 0) error = snd_pcm_hw_params(pcm, params);
    snd_pcm_uframes_t period_frames = 0;
    if (error >= 0) error = snd_pcm_hw_params_get_period_size(params, &period_frames, nullptr);
    if (params != nullptr) snd_pcm_hw_params_free(params);
    if (error < 0) {
      snd_pcm_close(pcm);
      return std::unexpected(OpenFailure{"the device " + name + " does not record " +
                                             std::to_string(settings_.channels) + " channel(s) of " +
                                             std::string(sample_format_name(settings_.format)) + " at " +
                                             std::to_string(settings_.sample_rate) + " Hz: " + alsa_text(error),
                                         error});
    }
    pcm_ = pcm;
    period_frames_ = period_frames > 0 ? period_frames : settings_.sample_rate / 50;
    return {};
  }

  void close() {
    if (pcm_ != nullptr) snd_pcm_close(pcm_);
    pcm_ = nullptr;
  }

  // Ends the reading thread; the device is the caller's again.
  void stop_reading() {
    if (!reader_.joinable()) return;
    const std::uint64_t one = 1;
    (void)::write(wake_.get(), &one, sizeof one);
    reader_.join();
    if (first_sound_ms_ >= 0) {
      kLog.info("input stream's first samples came {} ms after its start", first_sound_ms_ - started_at_ms_);
    } else if (pcm_ != nullptr) {
      kLog.warn("input stream brought no samples in the {} ms since its start", steady_now_ms() - started_at_ms_);
    }
  }

  // The reading thread: owns the device until it is asked to end, or until the device fails.
  void read_on() {
    ::pthread_setname_np(::pthread_self(), "fw-alsa-input");
    const int count = snd_pcm_poll_descriptors_count(pcm_);
    if (count <= 0) return fail(count < 0 ? count : -EIO);
    std::vector<pollfd> waits(static_cast<std::size_t>(count) + 1);
    const std::size_t frame_bytes =
        static_cast<std::size_t>(snd_pcm_format_physical_width(format_) / 8) * settings_.channels;
    std::vector<std::byte> bytes(period_frames_ * frame_bytes);
    int empty = 0;
    int recoveries = 0;
    while (true) {
      waits[0] = {wake_.get(), POLLIN, 0};
      const int described = snd_pcm_poll_descriptors(pcm_, waits.data() + 1, static_cast<unsigned>(count));
      if (described < 0) return fail(described);
      if (::poll(waits.data(), static_cast<nfds_t>(described) + 1, kWaitMilliseconds) < 0 && errno != EINTR) {
        return fail(-errno);
      }
      if (waits[0].revents != 0) return;
      if (empty > kEmptyWakeUps) std::this_thread::sleep_for(std::chrono::microseconds(kPeriodMicroseconds));
      // Read whatever the wait said: a failed device says so in the read.
      const snd_pcm_sframes_t got = snd_pcm_readi(pcm_, bytes.data(), period_frames_);
      if (got > 0) {
        empty = 0;
        recoveries = 0;
        if (first_sound_ms_ < 0) first_sound_ms_ = steady_now_ms();
        on_data_(samples_of(settings_.format, bytes, static_cast<std::size_t>(got) * settings_.channels));
        continue;
      }
      if (got == 0 || got == -EAGAIN) {
        ++empty;
        continue;
      }
      // An overrun (the thread came late) or a suspend is recovered; anything else, or a device
      // that fails again at once every time, ends the stream.
      const int error = static_cast<int>(got);
      if ((error == -EPIPE || error == -ESTRPIPE) && ++recoveries <= kRecoveriesWithoutSound &&
          snd_pcm_recover(pcm_, error, 1) >= 0) {
        kLog.warn("input overrun: sound was lost while the reading thread waited ({})", alsa_text(error));
        continue;
      }
      return fail(error);
    }
  }

  // The device failed: closed at once, reported once.
  void fail(int error) {
    close();
    reader_ended_ = true;
    const std::string why =
        error == -ENODEV ? std::string(kDeviceGoneText) : "the input stream stopped: " + alsa_text(error);
    kLog.error("{} ({}): the device is closed, and opened again at the next start", why, settings_.device);
    if (on_error_) on_error_(why);
  }

  const AlsaStreamSettings settings_;
  const snd_pcm_format_t format_;
  DataCallback on_data_;
  ErrorCallback on_error_;
  UniqueFd wake_;
  // The reading thread's while it runs, the owner's otherwise.
  snd_pcm_t* pcm_ = nullptr;
  snd_pcm_uframes_t period_frames_ = 0;
  std::int64_t started_at_ms_ = 0;
  std::int64_t first_sound_ms_ = -1;
  std::atomic<bool> reader_ended_{false};
  std::thread reader_;
};

}  // namespace

std::expected<std::unique_ptr<AudioInputStream>, std::string> open_alsa_input_stream(AlsaStreamSettings settings,
                                                                                     DataCallback on_data,
                                                                                     ErrorCallback on_error) {
  const auto format = alsa_format(settings.format);
  if (!format) {
    return std::unexpected("sample format " + std::string(sample_format_name(settings.format)) +
                           " is not supported by the sound library");
  }
  if (settings.channels == 0) return std::unexpected(std::string("a stream needs at least one channel"));
  auto stream =
      std::make_unique<AlsaInputStream>(std::move(settings), *format, std::move(on_data), std::move(on_error));
  if (auto opened = stream->open(); !opened) return std::unexpected(std::move(opened.error()));
  return stream;
}

}  // namespace ferrowhistle::platform
