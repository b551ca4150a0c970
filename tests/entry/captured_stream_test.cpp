// The entry's side of its capture process, against a capture process the test plays: it answers
// each ask as the real one does and sends the pieces of sound the test stamps. A stop with a tail
// keeps what the microphone heard until the tail's end, whenever it arrives, and nothing after it,
// and stops the microphone itself once the tail has passed.
#include "entry/captured_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "entry/capture_link.h"
#include "support/eventually.h"
#include "support/sanitizer_slowdown.h"

namespace ferrowhistle::entry {
namespace {

using namespace std::chrono_literals;
namespace link = capture_link;

// The capture process as the entry sees it: a process to end, its link and its sound pipe. It
// answers every ask at once and notes when it was asked to stop.
class PlayedCaptureProcess {
 public:
  PlayedCaptureProcess() {
    int link_ends[2];
    int sound_ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, link_ends) != 0 || ::pipe2(sound_ends, O_CLOEXEC)) {
      return;
    }
    entry_link_ = link_ends[0];
    link_ = link_ends[1];
    entry_sound_ = sound_ends[0];
    sound_ = sound_ends[1];
    // As the stream's own pipe: it takes in what the pipe holds and never waits on it.
    (void)::fcntl(entry_sound_, F_SETFL, O_NONBLOCK);
    // The process the stream ends as it goes.
    process_ = ::fork();
    if (process_ == 0) {
      while (true) ::pause();
    }
    answering_ = std::thread([this] { answer(); });
  }
  ~PlayedCaptureProcess() {
    ::close(link_);
    if (answering_.joinable()) answering_.join();
    ::close(sound_);
  }
  PlayedCaptureProcess(const PlayedCaptureProcess&) = delete;
  PlayedCaptureProcess& operator=(const PlayedCaptureProcess&) = delete;

  std::unique_ptr<CapturedStream> stream() {
    auto set_up = std::make_shared<CaptureSetUp>();
    set_up->end(std::nullopt, "played by the test");
    return std::make_unique<CapturedStream>(platform::UniqueFd(entry_link_), platform::UniqueFd(entry_sound_), process_,
                                            set_up);
  }

  // A piece of `count` samples of `value`, stamped as read `from_now` from now.
  void send_sound(std::chrono::milliseconds from_now, std::size_t count, float value) {
    const link::SoundHeader header{
        std::chrono::duration_cast<std::chrono::nanoseconds>((link::Clock::now() + from_now).time_since_epoch())
            .count(),
        static_cast<std::uint32_t>(count)};
    std::vector<char> piece(sizeof header + count * sizeof(float));
    std::memcpy(piece.data(), &header, sizeof header);
    const std::vector<float> samples(count, value);
    std::memcpy(piece.data() + sizeof header, samples.data(), count * sizeof(float));
    ASSERT_EQ(::write(sound_, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
  }

  // When the microphone was last asked to stop, if it was.
  std::optional<link::Clock::time_point> stopped_at() const {
    const std::lock_guard lock(mutex_);
    return stopped_at_;
  }

 private:
  void answer() {
    char packet[link::kMostBytes];
    while (true) {
      const ssize_t got = ::recv(link_, packet, sizeof packet, 0);
      if (got <= 0) return;
      const auto message = link::read(packet, static_cast<std::size_t>(got));
      if (!message) continue;
      if (message->kind == link::Kind::Stop) {
        const std::lock_guard lock(mutex_);
        stopped_at_ = link::Clock::now();
      }
      (void)link::send(link_, link::Kind::Done, message->ask);
    }
  }

  int entry_link_ = -1;
  int link_ = -1;
  int entry_sound_ = -1;
  int sound_ = -1;
  pid_t process_ = -1;
  mutable std::mutex mutex_;
  std::optional<link::Clock::time_point> stopped_at_;
  std::thread answering_;
};

TEST(CapturedStreamTest, AStopWithATailKeepsWhatWasHeardUntilItsEndAndThenStopsTheMicrophone) {
  PlayedCaptureProcess process;
  auto stream = process.stream();
  ASSERT_TRUE(stream->play());
  process.send_sound(0ms, 480, 0.1f);
  ASSERT_TRUE(ferrowhistle::testing::eventually([&] { return stream->heard_any(); }));

  // A tail the test's pieces fall inside and after however busy the machine.
  const auto tail = 2000ms * test::kSanitizerSlowdown;
  const auto pressed = link::Clock::now();
  stream->stop_keeping(tail);
  EXPECT_EQ(stream->state(), platform::EntryTake::State::Stopped);
  EXPECT_FALSE(process.stopped_at()) << "stopped at the stop's press: the take's last words are lost";
  process.send_sound(tail / 2, 480, 0.2f);
  process.send_sound(tail + 1000ms, 480, 0.3f);

  stream->wait_tail_out();
  const auto stopped = process.stopped_at();
  ASSERT_TRUE(stopped) << "the microphone was not stopped once the tail had passed";
  EXPECT_GE(*stopped - pressed, tail);
  const std::vector<float> kept = stream->recorded_then([](std::span<const float>) {});
  ASSERT_EQ(kept.size(), 960u);
  EXPECT_EQ(kept.front(), 0.1f);
  EXPECT_EQ(kept.back(), 0.2f);
}

}  // namespace
}  // namespace ferrowhistle::entry
