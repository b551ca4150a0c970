#include "entry/capture_process.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "entry/capture_link.h"
#include "entry/sound_client_priority.h"

namespace ferrowhistle::entry {
namespace {

namespace link = capture_link;

// The sound library's calls the capture makes, found in the library loaded by name.
struct SoundCalls {
  decltype(&snd_pcm_open) open = nullptr;
  decltype(&snd_pcm_close) close = nullptr;
  decltype(&snd_pcm_type) type = nullptr;
  decltype(&snd_pcm_hw_params_malloc) params_new = nullptr;
  decltype(&snd_pcm_hw_params_free) params_free = nullptr;
  decltype(&snd_pcm_hw_params_any) params_any = nullptr;
  decltype(&snd_pcm_hw_params_set_rate_resample) params_resample = nullptr;
  decltype(&snd_pcm_hw_params_set_access) params_access = nullptr;
  decltype(&snd_pcm_hw_params_set_format) params_format = nullptr;
  decltype(&snd_pcm_hw_params_set_channels) params_channels = nullptr;
  decltype(&snd_pcm_hw_params_set_rate) params_rate = nullptr;
  decltype(&snd_pcm_hw_params_set_buffer_time_near) params_buffer_time = nullptr;
  decltype(&snd_pcm_hw_params_set_period_time_near) params_period_time = nullptr;
  decltype(&snd_pcm_hw_params) set_params = nullptr;
  decltype(&snd_pcm_prepare) prepare = nullptr;
  decltype(&snd_pcm_start) start = nullptr;
  decltype(&snd_pcm_drop) drop = nullptr;
  decltype(&snd_pcm_wait) wait = nullptr;
  decltype(&snd_pcm_readi) read = nullptr;
  decltype(&snd_pcm_recover) recover = nullptr;
  decltype(&snd_strerror) error_text = nullptr;
};

constexpr const char* kSoundLibrary = "libasound.so.2";
// The system's default device, as the program's own capture opens it.
constexpr const char* kDefaultDevice = "default";
// The device's buffer holds half a second: the reading thread waits for a processor that long on a
// busy machine before sound is lost. It is read in pieces of 20 ms, which is also what a sound
// server is asked to deliver at a time (its latency for every program while this one records).
constexpr unsigned kBufferMicroseconds = 500'000;
constexpr unsigned kPeriodMicroseconds = 20'000;
constexpr snd_pcm_uframes_t kFramesPerRead = 480;
// How long the capture thread waits for sound before it looks at what it is asked again.
constexpr int kWaitMilliseconds = 50;
// Overruns recovered in a row with no sound between them: a device that fails at once after every
// recovery has failed.
constexpr int kRecoveriesWithoutSound = 20;

template <class Call>
bool find(void* library, const char* name, Call& call) {
  call = reinterpret_cast<Call>(::dlsym(library, name));
  return call != nullptr;
}

// ALSA prints its probing to standard error, which is the program's: dropped here.
extern "C" void drop_alsa_message(const char*, int, const char*, int, const char*, ...) {}

std::expected<SoundCalls, std::string> load_sound_library() {
  void* library = ::dlopen(kSoundLibrary, RTLD_NOW | RTLD_GLOBAL);
  if (library == nullptr) return std::unexpected(std::string(::dlerror()));
  SoundCalls calls;
  decltype(&snd_lib_error_set_handler) set_handler = nullptr;
  const bool found =
      find(library, "snd_pcm_open", calls.open) && find(library, "snd_pcm_close", calls.close) &&
      find(library, "snd_pcm_type", calls.type) && find(library, "snd_pcm_hw_params_malloc", calls.params_new) &&
      find(library, "snd_pcm_hw_params_free", calls.params_free) &&
      find(library, "snd_pcm_hw_params_any", calls.params_any) &&
      find(library, "snd_pcm_hw_params_set_rate_resample", calls.params_resample) &&
      find(library, "snd_pcm_hw_params_set_access", calls.params_access) &&
      find(library, "snd_pcm_hw_params_set_format", calls.params_format) &&
      find(library, "snd_pcm_hw_params_set_channels", calls.params_channels) &&
      find(library, "snd_pcm_hw_params_set_rate", calls.params_rate) &&
      find(library, "snd_pcm_hw_params_set_buffer_time_near", calls.params_buffer_time) &&
      find(library, "snd_pcm_hw_params_set_period_time_near", calls.params_period_time) &&
      find(library, "snd_pcm_hw_params", calls.set_params) && find(library, "snd_pcm_prepare", calls.prepare) &&
      find(library, "snd_pcm_start", calls.start) && find(library, "snd_pcm_drop", calls.drop) &&
      find(library, "snd_pcm_wait", calls.wait) && find(library, "snd_pcm_readi", calls.read) &&
      find(library, "snd_pcm_recover", calls.recover) && find(library, "snd_strerror", calls.error_text) &&
      find(library, "snd_lib_error_set_handler", set_handler);
  if (!found) return std::unexpected(std::string(kSoundLibrary) + " lacks a call the capture makes");
  set_handler(drop_alsa_message);
  return calls;
}

// Everything but the standard streams and the two ends this process uses is the entry's: its lock
// and its socket among them.
void close_the_entrys_files(int link, int sound) {
  const auto [low, high] = std::minmax(link, sound);
  if (low > 3) (void)::close_range(3, static_cast<unsigned>(low) - 1, 0);
  if (high > low + 1) (void)::close_range(static_cast<unsigned>(low) + 1, static_cast<unsigned>(high) - 1, 0);
  (void)::close_range(static_cast<unsigned>(high) + 1, ~0U, 0);
}

// Writes all of `bytes` to the pipe; false once the entry is gone.
bool write_all(int fd, std::span<const char> bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(wrote));
  }
  return true;
}

// The opened device and the thread that reads it. The entry's asks are taken at once on the
// process's main thread; the reading thread acts on them and says when each is done, so that a stop
// asked while a start still waits for a sound server is acted on after it.
class Device {
 public:
  Device(SoundCalls calls, snd_pcm_t* pcm, int link, int sound)
      : calls_(calls),
        pcm_(pcm),
        server_(calls.type(pcm) == SND_PCM_TYPE_IOPLUG || calls.type(pcm) == SND_PCM_TYPE_EXTPLUG),
        link_(link),
        sound_(sound),
        thread_([this] { capture(); }) {}
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // Sets the device now unless it is a sound server's (see the file's note).
  int set_unless_a_server() { return server_ ? 0 : ready_device(); }

  void ask(bool run, std::uint32_t number) {
    const std::lock_guard lock(mutex_);
    wanted_ = run;
    if (!changing_ && running_ == run) {
      (void)link::send(link_, link::Kind::Done, number);
      return;
    }
    asked_number_ = number;
    asked_.notify_all();
  }

 private:
  void capture() {
    std::vector<float> frames;
    std::vector<float> mono(kFramesPerRead);
    std::vector<char> piece(sizeof(link::SoundHeader) + kFramesPerRead * sizeof(float));
    int recoveries = 0;
    while (true) {
      follow_what_is_asked();
      if (!running_) continue;
      frames.resize(kFramesPerRead * static_cast<std::size_t>(channels_));
      const int waited = calls_.wait(pcm_, kWaitMilliseconds);
      if (waited == 0) continue;
      // A device that failed says so in its wait as well as in its read.
      const snd_pcm_sframes_t got = waited < 0 ? waited : calls_.read(pcm_, frames.data(), kFramesPerRead);
      if (got == -EAGAIN) continue;
      if (got < 0) {
        // An overrun (the thread came late) is recovered; anything else (the device pulled out), or a
        // device that fails again at once every time, ends its run: it is closed, never retried in a
        // loop, and opened again at the next start.
        const int error = static_cast<int>(got);
        if ((error == -EPIPE || error == -ESTRPIPE) && ++recoveries <= kRecoveriesWithoutSound &&
            calls_.recover(pcm_, error, 1) >= 0) {
          continue;
        }
        recoveries = 0;
        lose(error);
        continue;
      }
      recoveries = 0;
      for (snd_pcm_sframes_t frame = 0; frame < got; ++frame) {
        float sum = 0.0f;
        for (int channel = 0; channel < channels_; ++channel) sum += frames[frame * channels_ + channel];
        mono[frame] = sum / static_cast<float>(channels_);
      }
      const link::SoundHeader header{
          std::chrono::duration_cast<std::chrono::nanoseconds>(link::Clock::now().time_since_epoch()).count(),
          static_cast<std::uint32_t>(got)};
      std::memcpy(piece.data(), &header, sizeof header);
      std::memcpy(piece.data() + sizeof header, mono.data(), static_cast<std::size_t>(got) * sizeof(float));
      const std::size_t length = sizeof header + static_cast<std::size_t>(got) * sizeof(float);
      if (!write_all(sound_, {piece.data(), length})) ::_exit(0);
    }
  }

  // The device failed while it ran: closed, and the entry told. Nothing runs until the entry asks
  // again, which opens it anew.
  void lose(int error) {
    close_device();
    const std::lock_guard lock(mutex_);
    running_ = false;
    wanted_ = false;
    (void)link::send(link_, link::Kind::Lost, 0, calls_.error_text(error));
  }

  void close_device() {
    if (pcm_ != nullptr) (void)calls_.close(pcm_);
    pcm_ = nullptr;
    channels_ = 0;
  }

  // Sets the device to mono float at the capture's rate (two channels where it takes no fewer),
  // which readies it; once set, it is only readied again.
  int ready_device() {
    if (pcm_ == nullptr) {
      if (const int error = calls_.open(&pcm_, kDefaultDevice, SND_PCM_STREAM_CAPTURE, 0); error < 0) {
        pcm_ = nullptr;
        return error;
      }
    }
    if (channels_ > 0) return calls_.prepare(pcm_);
    int error = 0;
    for (const int channels : {1, 2}) {
      error = set_device(static_cast<unsigned>(channels));
      if (error == 0) {
        channels_ = channels;
        break;
      }
    }
    return error;
  }

  // A sound server lists a set device as a recording stream, stopped or not, and the desktop shows
  // the microphone in use: after a take it is closed and opened again unset, for the next press.
  void unset_the_servers_device() {
    (void)calls_.close(pcm_);
    channels_ = 0;
    if (calls_.open(&pcm_, kDefaultDevice, SND_PCM_STREAM_CAPTURE, 0) < 0) pcm_ = nullptr;
  }

  int set_device(unsigned channels) {
    snd_pcm_hw_params_t* params = nullptr;
    if (const int error = calls_.params_new(&params); error < 0) return error;
    unsigned buffer = kBufferMicroseconds;
    unsigned period = kPeriodMicroseconds;
    int error = calls_.params_any(pcm_, params);
    if (error >= 0) error = calls_.params_resample(pcm_, params, 1);
    if (error >= 0) error = calls_.params_access(pcm_, params, SND_PCM_ACCESS_RW_INTERLEAVED);
    if (error >= 0) error = calls_.params_format(pcm_, params, SND_PCM_FORMAT_FLOAT_LE);
    if (error >= 0) error = calls_.params_channels(pcm_, params, channels);
    if (error >= 0) error = calls_.params_rate(pcm_, params, link::kRate, 0);
    if (error >= 0) error = calls_.params_buffer_time(pcm_, params, &buffer, nullptr);
    if (error >= 0) error = calls_.params_period_time(pcm_, params, &period, nullptr);
    if (error >= 0) error = calls_.set_params(pcm_, params);
    calls_.params_free(params);
    return std::min(error, 0);
  }

  // Starts or stops the device as asked, waiting while it is to stay stopped.
  void follow_what_is_asked() {
    std::unique_lock lock(mutex_);
    asked_.wait(lock, [this] { return wanted_ || running_; });
    if (wanted_ == running_) return;
    const bool run = wanted_;
    int error = 0;
    changing_ = true;
    lock.unlock();
    if (run) {
      error = ready_device();
      if (error == 0) error = calls_.start(pcm_);
      // Not kept: a device that did not start (pulled out since it was opened) is opened anew at
      // the next start, and records once it is back.
      if (error < 0) close_device();
    } else {
      (void)calls_.drop(pcm_);
      if (server_) unset_the_servers_device();
    }
    lock.lock();
    changing_ = false;
    if (error < 0) {
      // Not tried again until asked again; a stop asked meanwhile has what it asked for.
      const bool still_wanted = std::exchange(wanted_, false);
      (void)link::send(link_, link::Kind::Done, asked_number_, still_wanted ? calls_.error_text(error) : "");
      return;
    }
    running_ = run;
    // Asked otherwise meanwhile: that ask is answered once done.
    if (wanted_ == running_) (void)link::send(link_, link::Kind::Done, asked_number_);
  }

  SoundCalls calls_;
  snd_pcm_t* pcm_;  // none when opening it again failed, or it failed; tried again at the next press
  bool server_;
  int link_;
  int sound_;
  int channels_ = 0;  // none until the device is set
  std::mutex mutex_;
  std::condition_variable asked_;
  bool wanted_ = false;
  bool running_ = false;
  bool changing_ = false;
  std::uint32_t asked_number_ = 0;
  std::thread thread_;  // last: it runs on everything above
};

std::string ms_between(link::Clock::time_point from, link::Clock::time_point to) {
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

}  // namespace

void run_capture_process(int link_fd, int sound, pid_t entry) {
  // Ends with the entry, even one that ends without closing its end (killed, say).
  (void)::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != entry) ::_exit(0);
  (void)::prctl(PR_SET_NAME, "fw-microphone");
  // Writing to an entry gone fails instead.
  (void)std::signal(SIGPIPE, SIG_IGN);
  close_the_entrys_files(link_fd, sound);
  // Before the sound library starts its threads, which take this thread's priority.
  const bool raised = raise_to_sound_client_priority();

  const auto began = link::Clock::now();
  auto calls = load_sound_library();
  const auto loaded = link::Clock::now();
  snd_pcm_t* pcm = nullptr;
  if (!calls) {
    (void)link::send(link_fd, link::Kind::NotOpened, 0, calls.error());
    ::_exit(0);
  }
  if (const int error = calls->open(&pcm, kDefaultDevice, SND_PCM_STREAM_CAPTURE, 0); error < 0) {
    (void)link::send(link_fd, link::Kind::NotOpened, 0, calls->error_text(error));
    ::_exit(0);
  }
  // Never destroyed: the process ends with _exit, whatever the reading thread is doing.
  auto* device = new Device(*calls, pcm, link_fd, sound);
  if (const int error = device->set_unless_a_server(); error < 0) {
    (void)link::send(link_fd, link::Kind::NotOpened, 0, calls->error_text(error));
    ::_exit(0);
  }
  (void)link::send(link_fd, link::Kind::Opened, 0,
                   "the sound library loaded in " + ms_between(began, loaded) +
                       " ms, the device opened (not yet set) in " + ms_between(loaded, link::Clock::now()) +
                       " ms, in a process of its own at " + (raised ? "a sound client's" : "the login's") +
                       " priority");
  char packet[link::kMostBytes];
  while (true) {
    const ssize_t got = ::recv(link_fd, packet, sizeof packet, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) ::_exit(0);  // the entry closed its end: the program needs the microphone no more
    const auto message = link::read(packet, static_cast<std::size_t>(got));
    if (!message) continue;
    if (message->kind == link::Kind::Run || message->kind == link::Kind::Stop) {
      device->ask(message->kind == link::Kind::Run, message->ask);
    }
  }
}

}  // namespace ferrowhistle::entry
