/*
 * Runs an input stream on a thread of its own and steers it by queued commands.
 * launch_capture_thread spawns the thread, which builds and pauses the stream, reports through a
 * one-shot reply and then loops in serve_capture_commands; adopt_capture_stream enters the same
 * loop with a stream that already exists. start_capture_and_wait queues a Start that carries its
 * own reply channel, so the caller learns how play went. The AudioCapture handle holds the command
 * sender and the thread, and its shut_down sends Shutdown before joining. Commands run in the
 * order they were queued, which the time-out handling relies on.
 */
#include "services/audio/audio_capture.h"

#include <utility>

#include "core/log.h"
#include "services/audio/capture_callbacks.h"

namespace ferrowhistle::audio {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::audio"};

// Joins the lambdas into one visitor, so std::visit picks the handler by command type; a new
// command without a handler does not compile.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

// Owns the reply's receiving end for the wait only: once this returns, a late reply fails.
std::expected<CaptureReply, OneshotWait> wait_for_reply(OneshotReceiver<CaptureReply> reply,
                                                        std::chrono::steady_clock::time_point deadline) {
  return reply.recv_until(deadline);
}

}  // namespace

void serve_capture_commands(std::unique_ptr<platform::AudioInputStream> stream, CommandReceiver& command_rx) {
  // A handler lambda cannot break out of the loop, so Shutdown clears this flag instead.
  bool serving = true;
  while (serving) {
    std::optional<CaptureCommand> command = command_rx.recv();
    if (!command) {
      kLog.info("Audio command channel closed");
      break;
    }
    std::visit(Overloaded{
                   [&](StartCommand& start) {
                     auto played = stream->play();
                     // A default-constructed reply means success, so only the failure branch
                     // assigns it.
                     CaptureReply answer;
                     if (played) {
                       kLog.info("Audio stream started");
                     } else {
                       kLog.error("Failed to start stream: {}", played.error());
                       answer = std::unexpected(played.error());
                     }
                     // The send comes first in the condition so that failures are answered too. It
                     // fails once the caller has given up and dropped its receiver; a stream that
                     // did start is then paused, since nobody knows that it is running.
                     if (!start.reply.send(std::move(answer)) && played) {
                       kLog.warn("Audio stream started after the caller timed out; pausing it");
                       (void)stream->pause();
                     }
                   },
                   [&](PauseCommand&) {
                     if (auto paused = stream->pause(); paused) {
                       kLog.info("Audio stream paused");
                     } else {
                       kLog.error("Failed to pause stream: {}", paused.error());
                     }
                   },
                   [&](ShutdownCommand&) {
                     kLog.info("Audio capture thread shutting down");
                     serving = false;
                   },
               },
               *command);
  }
  // The stream is destroyed on this thread before the loop's function returns, so whoever joins
  // the thread finds it gone.
  stream.reset();
}

void run_audio_capture_thread(CaptureThreadSetup setup) {
  auto built = build_capture_stream(*setup.device, setup.config, setup.format, setup.channels, setup.target);
  if (!built) {
    kLog.error("Failed to build stream: {}", built.error());
    setup.ready_tx.send(std::unexpected(built.error()));
    return;
  }
  std::unique_ptr<platform::AudioInputStream> stream = std::move(*built);

  // Some layers start a stream as soon as it is built; the microphone stays closed until a take
  // asks for it. A stream that cannot be paused would keep it open, so the device is refused.
  if (auto paused = stream->pause(); !paused) {
    kLog.error("Failed to pause stream: {}", paused.error());
    // Released before the answer goes out, so the opener does not learn of the failure while the
    // stream still exists.
    stream.reset();
    setup.ready_tx.send(std::unexpected(paused.error()));
    return;
  }

  setup.ready_tx.send({});
  kLog.info("Audio capture thread started");
  // If the opener has timed out and its sender is gone, the first recv returns nothing and the
  // stream is destroyed at once.
  serve_capture_commands(std::move(stream), setup.command_rx);
}

AudioCapture adopt_capture_stream(std::unique_ptr<platform::AudioInputStream> stream, std::string device_name,
                                  std::uint32_t sample_rate) {
  auto [command_tx, command_rx] = make_channel<CaptureCommand>();
  // The lambda is mutable because it moves the stream out of its capture and receives from the
  // channel. There is no ready reply to wait for, as nothing is left to build.
  std::thread thread([stream = std::move(stream), command_rx = std::move(command_rx)]() mutable {
    serve_capture_commands(std::move(stream), command_rx);
  });
  return AudioCapture(std::move(command_tx), std::move(device_name), std::nullopt, std::move(thread), sample_rate);
}

AudioCapture::AudioCapture(CommandSender command_tx, std::string device_name, std::optional<std::string> missing_device,
                           std::thread capture_thread, std::uint32_t sample_rate)
    : command_tx(std::move(command_tx)),
      device_name(std::move(device_name)),
      missing_device(std::move(missing_device)),
      capture_thread(std::move(capture_thread)),
      sample_rate(sample_rate) {}

AudioCapture::AudioCapture(AudioCapture&& other) noexcept
    : command_tx(std::exchange(other.command_tx, std::nullopt)),
      device_name(std::move(other.device_name)),
      missing_device(std::move(other.missing_device)),
      capture_thread(std::move(other.capture_thread)),
      sample_rate(other.sample_rate) {}

AudioCapture& AudioCapture::operator=(AudioCapture&& other) noexcept {
  if (this != &other) {
    // The old thread must be joined first: assigning to a std::thread that is still joinable
    // terminates the program.
    shut_down();
    command_tx = std::exchange(other.command_tx, std::nullopt);
    device_name = std::move(other.device_name);
    missing_device = std::move(other.missing_device);
    capture_thread = std::move(other.capture_thread);
    sample_rate = other.sample_rate;
  }
  return *this;
}

AudioCapture::~AudioCapture() { shut_down(); }

void AudioCapture::shut_down() noexcept {
  // A thread that has already ended has closed its channel: the send fails and is ignored.
  if (command_tx) (void)command_tx->send(ShutdownCommand{});
  // Blocks until the thread has worked through the commands queued ahead of Shutdown. A moved-from
  // handle has no joinable thread and passes straight through.
  if (capture_thread.joinable()) capture_thread.join();
  command_tx.reset();
}

// Taking the handle by value is what does the work: its destructor runs shut_down.
void drop_audio_capture(AudioCapture capture) { (void)capture; }

std::expected<void, AudioFailure> start_capture_and_wait(const CommandSender& command_tx,
                                                         std::chrono::steady_clock::duration wait) {
  auto [reply_tx, reply_rx] = make_oneshot<CaptureReply>();
  if (!command_tx.send(StartCommand{std::move(reply_tx)})) {
    return std::unexpected(AudioFailure{AudioError::Channel, std::string(kClosedChannelText)});
  }
  auto reply = wait_for_reply(std::move(reply_rx), std::chrono::steady_clock::now() + wait);
  if (reply) {
    // The outer result tells whether an answer came, the inner one whether the stream played.
    if (*reply) return {};
    return std::unexpected(AudioFailure{AudioError::Stream, reply->error()});
  }
  if (reply.error() == OneshotWait::TimedOut) {
    // The thread may still start the stream; this Pause, queued behind the Start, closes it again.
    (void)command_tx.send(PauseCommand{});
    return std::unexpected(AudioFailure{AudioError::StartTimedOut, {}});
  }
  return std::unexpected(AudioFailure{AudioError::Channel, std::string(kThreadStoppedText)});
}

std::expected<AudioCapture, AudioFailure> launch_capture_thread(CaptureOpening opening, CaptureTarget target,
                                                                std::chrono::steady_clock::duration ready_wait) {
  auto [command_tx, command_rx] = make_channel<CaptureCommand>();
  auto [ready_tx, ready_rx] = make_oneshot<CaptureReply>();
  const std::uint32_t sample_rate = opening.config.sample_rate;
  // The values follow the field order of CaptureThreadSetup. The device pointer is copied, so the
  // thread keeps the device alive even if it is detached later.
  CaptureThreadSetup setup{std::move(ready_tx), std::move(command_rx),   opening.device, opening.config,
                           std::move(target),   opening.config.channels, opening.format};
  std::thread thread(run_audio_capture_thread, std::move(setup));
  auto ready = wait_for_reply(std::move(ready_rx), std::chrono::steady_clock::now() + ready_wait);
  if (ready && *ready) {
    return AudioCapture(std::move(command_tx), std::move(opening.device_name), std::move(opening.missing_device),
                        std::move(thread), sample_rate);
  }
  if (ready) {
    // The thread has answered with a failure and is about to end, so the join is short; destroying
    // it unjoined would terminate the program.
    thread.join();
    return std::unexpected(AudioFailure{AudioError::Stream, ready->error()});
  }
  // Not joined: the late thread finds its channel closed once command_tx is released below.
  thread.detach();
  return std::unexpected(AudioFailure{AudioError::OpenTimedOut, {}});
}

}  // namespace ferrowhistle::audio
