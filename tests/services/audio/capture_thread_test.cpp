/*
 * Exercises the thread that owns an input stream, from opening the device to joining the thread.
 * Opening builds the stream on that thread and leaves it paused; start, pause and shutdown then
 * reach it as commands over a channel, and a start carries a reply channel on which the caller
 * waits for a limited time. The fixture shares the recording flag and the take with the stream's
 * callback, and a scripted device supplies delays and failures. The later tests replace either the
 * thread or the caller by hand, to fix what each side does when the other is late or gone.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "services/audio/audio_capture.h"
#include "services/audio/microphone.h"
#include "support/log_capture.h"
#include "support/platform/memory_audio_input.h"

namespace ferrowhistle::audio {
namespace {

using namespace std::chrono_literals;
using platform::MemoryAudioDevice;
using platform::MemoryAudioDeviceScript;
using platform::MemoryStreamSnapshot;
using platform::SampleFormat;
using spdlog::level::err;
using spdlog::level::info;
using spdlog::level::warn;

// An upper limit for waits that are expected to succeed. Tests of a time-out pass their own short
// wait instead.
constexpr auto kPatience = 5000ms;

// Holds what a capture shares with its test. A capture opened in a test body is a local there, so
// it is gone before these members are destroyed.
class CaptureThreadTest : public ::testing::Test {
 protected:
  std::shared_ptr<MemoryAudioDevice> add_device(MemoryAudioDeviceScript script = {}) {
    return host_.add_device(std::move(script));
  }

  // Opens the device at 48 kHz mono float through the real capture thread. The result is an error
  // when the stream cannot be built or paused, or is not ready within ready_wait.
  std::expected<AudioCapture, AudioFailure> open(const std::shared_ptr<MemoryAudioDevice>& device,
                                                 std::chrono::milliseconds ready_wait = kPatience) {
    return launch_capture_thread(CaptureOpening{device, {48000, 1}, SampleFormat::F32, "Memory Microphone", {}},
                                 CaptureTarget{audio_buffer_, is_recording_, rate_, stops_}, ready_wait);
  }

  // Tells whether the stream took the buffer, not whether it was recorded: a running stream
  // returns true even when the callback drops the samples because the recording flag is off.
  static bool deliver(platform::MemoryAudioStreamControl& stream, const std::vector<float>& samples) {
    return stream.deliver(std::span<const float>(samples));
  }

  static bool wait(platform::MemoryAudioStreamControl& stream,
                   const std::function<bool(const MemoryStreamSnapshot&)>& condition) {
    return stream.wait_until(condition, kPatience);
  }

  ferrowhistle::testing::LogCapture logs_;
  platform::MemoryAudioHost host_;
  // Off at first, so a test has to set it before delivered samples reach the take.
  Shared<bool> is_recording_ = std::make_shared<Guarded<bool>>(false);
  Shared<std::vector<float>> audio_buffer_ = std::make_shared<Guarded<std::vector<float>>>();
  Shared<std::uint32_t> rate_ = std::make_shared<Guarded<std::uint32_t>>(48000u);
  std::shared_ptr<StreamStops> stops_ = std::make_shared<StreamStops>();
};

// Kinds with a detail put it after their prefix, while the two time-outs have a fixed text of
// their own under the "Stream error" prefix.
TEST(AudioErrorTest, DisplayTexts) {
  EXPECT_EQ(AudioFailure(AudioError::NoInputDevice, "").display(), "No input device available");
  EXPECT_EQ(AudioFailure(AudioError::DeviceConfig, "x").display(), "Failed to get device config: x");
  EXPECT_EQ(AudioFailure(AudioError::Stream, "x").display(), "Stream error: x");
  EXPECT_EQ(AudioFailure(AudioError::Resampling, "x").display(), "Resampling error: x");
  EXPECT_EQ(AudioFailure(AudioError::RecordingNotActive, "").display(), "Recording not active");
  EXPECT_EQ(AudioFailure(AudioError::Channel, "x").display(), "Channel error: x");
  EXPECT_EQ(AudioFailure(AudioError::OpenTimedOut, "").display(),
            "Stream error: the input device did not open in time");
  EXPECT_EQ(AudioFailure(AudioError::StartTimedOut, "").display(),
            "Stream error: the microphone did not start in time");
}

// The microphone must stay closed between opening the device and the first take, whether the
// layer hands the stream back running or not.
TEST_F(CaptureThreadTest, MicrophoneStaysClosedUntilTheFirstStart) {
  for (const bool starts_running : {false, true}) {
    SCOPED_TRACE(starts_running);
    auto device = add_device({.starts_running = starts_running});
    auto capture = open(device);
    ASSERT_TRUE(capture.has_value()) << capture.error().display();
    auto stream = device->wait_for_stream(kPatience);
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(stream->snapshot().running);
    *is_recording_->lock() = true;
    // The recording flag is already on here, so the refusal can only come from the closed stream
    // and not from the callback's own check.
    EXPECT_FALSE(deliver(*stream, {0.5f}));

    // Returns after the thread has answered, so the running state can be read at once without
    // another wait.
    ASSERT_TRUE(start_capture_and_wait(*capture->command_tx, kPatience).has_value());
    EXPECT_TRUE(stream->snapshot().running);
    EXPECT_TRUE(deliver(*stream, {0.5f}));
    *is_recording_->lock() = false;
  }
  EXPECT_TRUE(logs_.contains(info, "Audio capture thread started"));
  EXPECT_TRUE(logs_.contains(info, "Audio stream started"));
}

// Of five deliveries three are kept: 0.1 is dropped as recording is off, 0.9 is refused by the
// paused stream, and 0.4 is appended behind 0.2 and 0.3 because a pause does not clear the take.
TEST_F(CaptureThreadTest, PauseAndResumeBetweenTakes) {
  auto device = add_device();
  auto capture = open(device);
  ASSERT_TRUE(capture.has_value());
  auto stream = device->wait_for_stream(kPatience);

  ASSERT_TRUE(start_capture_and_wait(*capture->command_tx).has_value());
  EXPECT_TRUE(deliver(*stream, {0.1f}));  // not recording yet: dropped by the callback
  *is_recording_->lock() = true;
  EXPECT_TRUE(deliver(*stream, {0.2f, 0.3f}));

  *is_recording_->lock() = false;
  // A pause has no reply, unlike a start, so the test waits for the stream to stop before it goes
  // on.
  ASSERT_TRUE(capture->command_tx->send(PauseCommand{}));
  ASSERT_TRUE(wait(*stream, [](const MemoryStreamSnapshot& s) { return !s.running; }));
  EXPECT_TRUE(logs_.wait_for(info, "Audio stream paused"));
  EXPECT_FALSE(deliver(*stream, {0.9f}));

  *is_recording_->lock() = true;
  ASSERT_TRUE(start_capture_and_wait(*capture->command_tx).has_value());
  EXPECT_TRUE(deliver(*stream, {0.4f}));
  EXPECT_THAT(audio_buffer_->get(), ::testing::ElementsAre(0.2f, 0.3f, 0.4f));
}

TEST_F(CaptureThreadTest, StartTimesOutAndTheLateStartIsPausedAgain) {
  auto device = add_device();
  auto capture = open(device);
  ASSERT_TRUE(capture.has_value());
  auto stream = device->wait_for_stream(kPatience);
  // Opening already pauses the stream, so this count is the base. The late start adds two: one by
  // the thread when its reply finds no one waiting, and one for the Pause that the timed-out
  // caller queued.
  const int pauses_after_open = stream->snapshot().pause_calls;

  // Blocks the device's play call, which makes the 20 ms wait run out regardless of how fast the
  // machine is.
  device->hold_play();
  auto started = start_capture_and_wait(*capture->command_tx, 20ms);
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error().display(), "Stream error: the microphone did not start in time");

  // The device comes up late: the thread finds nobody waiting, pauses, then serves the queued Pause.
  device->release_play();
  EXPECT_TRUE(logs_.wait_for(warn, "Audio stream started after the caller timed out; pausing it"));
  EXPECT_TRUE(logs_.wait_for(info, "Audio stream paused"));
  EXPECT_TRUE(wait(*stream, [&](const MemoryStreamSnapshot& s) { return s.pause_calls == pauses_after_open + 2; }));
  EXPECT_FALSE(stream->snapshot().running);

  // The next take starts normally.
  ASSERT_TRUE(start_capture_and_wait(*capture->command_tx).has_value());
  EXPECT_TRUE(stream->snapshot().running);
}

// A start that takes 30 ms is well inside the wait, so it must not be treated as late and paused
// again.
TEST_F(CaptureThreadTest, SlowStartWithinTheWaitSucceeds) {
  auto device = add_device({.play_delay = 30ms});
  auto capture = open(device);
  ASSERT_TRUE(capture.has_value());
  EXPECT_TRUE(start_capture_and_wait(*capture->command_tx, kPatience).has_value());
  EXPECT_FALSE(logs_.contains(warn, "Audio stream started after the caller timed out; pausing it"));
}

TEST_F(CaptureThreadTest, LayerFailuresReachTheCaller) {
  {
    // A failing play does not affect the opening, which leaves the stream paused; the error comes
    // back as the answer to the start.
    auto device = add_device({.play_error = "device busy"});
    auto capture = open(device);
    ASSERT_TRUE(capture.has_value());
    auto started = start_capture_and_wait(*capture->command_tx);
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error(), AudioFailure(AudioError::Stream, "device busy"));
    EXPECT_TRUE(logs_.contains(err, "Failed to start stream: device busy"));
  }
  {
    // A failing build is reported by the opening itself, so there is no capture to start.
    auto device = add_device({.build_error = "format rejected"});
    auto capture = open(device);
    ASSERT_FALSE(capture.has_value());
    EXPECT_EQ(capture.error(), AudioFailure(AudioError::Stream, "format rejected"));
    EXPECT_TRUE(logs_.contains(err, "Failed to build stream: format rejected"));
  }
  {
    // A stream that cannot be paused after the build would keep the microphone open.
    auto device = add_device({.pause_error = "cannot stop", .starts_running = true});
    auto capture = open(device);
    ASSERT_FALSE(capture.has_value());
    EXPECT_EQ(capture.error(), AudioFailure(AudioError::Stream, "cannot stop"));
    // The stream has to be gone by the time the failed opening returns, as the caller gets no
    // capture through which to close it.
    EXPECT_TRUE(device->streams().front()->snapshot().destroyed);
  }
}

TEST_F(CaptureThreadTest, PauseFailureKeepsTheThreadServing) {
  auto device = add_device();
  auto capture = open(device);
  ASSERT_TRUE(capture.has_value());
  // Set after the opening, because the opening pauses the stream too and would fail with this
  // error.
  device->update_script([](MemoryAudioDeviceScript& s) { s.pause_error = "stuck"; });
  ASSERT_TRUE(capture->command_tx->send(PauseCommand{}));
  EXPECT_TRUE(logs_.wait_for(err, "Failed to pause stream: stuck"));
  // An answered start shows that the thread still reads its commands after the failed pause.
  EXPECT_TRUE(start_capture_and_wait(*capture->command_tx).has_value());
}

// An error raised by the stream is written to the log, but the recording flag, the running stream
// and the samples taken so far stay as they were.
TEST_F(CaptureThreadTest, StreamErrorIsLoggedAndChangesNothing) {
  auto device = add_device();
  auto capture = open(device);
  ASSERT_TRUE(capture.has_value());
  auto stream = device->wait_for_stream(kPatience);
  ASSERT_TRUE(start_capture_and_wait(*capture->command_tx).has_value());
  *is_recording_->lock() = true;
  deliver(*stream, {0.25f});
  stream->raise_error("device unplugged");
  EXPECT_TRUE(logs_.contains(err, "Audio stream error: device unplugged"));
  EXPECT_TRUE(is_recording_->get());
  EXPECT_TRUE(stream->snapshot().running);
  EXPECT_THAT(audio_buffer_->get(), ::testing::ElementsAre(0.25f));
}

TEST_F(CaptureThreadTest, ShutdownWhileRecordingDestroysTheStream) {
  auto device = add_device();
  auto capture = open(device);
  ASSERT_TRUE(capture.has_value());
  auto stream = device->wait_for_stream(kPatience);
  *is_recording_->lock() = true;
  ASSERT_TRUE(start_capture_and_wait(*capture->command_tx).has_value());
  deliver(*stream, {0.5f, -0.5f});

  drop_audio_capture(std::move(*capture));  // returns once the thread has been joined
  EXPECT_TRUE(stream->snapshot().destroyed);
  EXPECT_FALSE(deliver(*stream, {0.7f}));
  EXPECT_TRUE(logs_.contains(info, "Audio capture thread shutting down"));
  // The take belongs to the shared buffer and not to the thread, so what was recorded outlives the
  // shutdown.
  EXPECT_THAT(audio_buffer_->get(), ::testing::ElementsAre(0.5f, -0.5f));
}

TEST_F(CaptureThreadTest, OpenTimesOutAndTheLateThreadEndsByItself) {
  // The build takes 300 ms against a wait of 5 ms. The caller gives up and its end of the command
  // channel goes away, so the thread later finds the channel closed, drops its stream and ends
  // without being told to.
  auto device = add_device({.build_delay = 300ms});
  auto capture = open(device, 5ms);
  ASSERT_FALSE(capture.has_value());
  EXPECT_EQ(capture.error().display(), "Stream error: the input device did not open in time");
  auto stream = device->wait_for_stream(kPatience);
  ASSERT_NE(stream, nullptr);
  // Waiting here also keeps the test from ending while the late thread still has a stream on the
  // device.
  EXPECT_TRUE(wait(*stream, [](const MemoryStreamSnapshot& s) { return s.destroyed; }));
  EXPECT_TRUE(logs_.wait_for(info, "Audio command channel closed"));
}

// Both assigning over a filled slot and resetting it must shut the old thread down before they
// return, which is why the destroyed state is checked right after them without a wait.
TEST_F(CaptureThreadTest, ReplacingTheSlotShutsTheOldThreadDown) {
  auto first_device = add_device();
  auto second_device = add_device();
  Microphone microphone;
  {
    auto slot = microphone.lock_capture();
    EXPECT_FALSE(slot->has_value());
    auto first = open(first_device);
    ASSERT_TRUE(first.has_value());
    *slot = std::move(*first);
  }
  // The second device is opened while the first capture is still in the slot, so for a moment both
  // threads exist.
  auto second = open(second_device);
  ASSERT_TRUE(second.has_value());
  {
    auto slot = microphone.lock_capture();
    *slot = std::move(*second);
    EXPECT_TRUE(first_device->streams().front()->snapshot().destroyed);
    EXPECT_FALSE(second_device->streams().front()->snapshot().destroyed);
    EXPECT_TRUE(start_capture_and_wait(*(*slot)->command_tx).has_value());
    slot->reset();
  }
  EXPECT_TRUE(second_device->streams().front()->snapshot().destroyed);
}

// start_capture_and_wait against a hand-driven command channel.
TEST(StartCaptureAndWaitTest, AnswersOfTheThread) {
  {
    auto [tx, rx] = make_channel<CaptureCommand>();
    // Plays the capture thread: it takes the Start from the channel and answers with an error,
    // which the caller must get as a stream failure with the same text.
    std::thread fake([&rx] {
      auto command = rx.recv();
      std::get<StartCommand>(*command).reply.send(std::unexpected(std::string("no permission")));
    });
    EXPECT_EQ(start_capture_and_wait(tx).error(), AudioFailure(AudioError::Stream, "no permission"));
    fake.join();
  }
  {
    // The thread ends while the start waits: its reply channel closes unanswered.
    auto [tx, rx] = make_channel<CaptureCommand>();
    // The received command is a temporary, so its reply sender is destroyed at once without an
    // answer. The caller must see the closed channel instead of waiting for the time-out.
    std::thread fake([rx = std::move(rx)]() mutable { (void)rx.recv(); });
    EXPECT_EQ(start_capture_and_wait(tx).error(), AudioFailure(AudioError::Channel, "audio capture thread stopped"));
    fake.join();
  }
  {
    auto tx = make_channel<CaptureCommand>().first;  // receiver already gone
    EXPECT_EQ(start_capture_and_wait(tx).error(), AudioFailure(AudioError::Channel, "sending on a closed channel"));
  }
  {
    // Time-out: a Pause follows the Start, and the thread's late reply is refused.
    auto [tx, rx] = make_channel<CaptureCommand>();
    // Its own kind: a start that did not answer is not a device that refused, which is opened anew.
    EXPECT_EQ(start_capture_and_wait(tx, 1ms).error(), AudioFailure(AudioError::StartTimedOut, {}));
    // No thread reads this channel, so after the time-out both commands are still queued and can
    // be taken out in the order they were sent.
    auto start = rx.recv();
    ASSERT_TRUE(std::holds_alternative<StartCommand>(*start));
    // The caller no longer holds the receiving end, so the send fails. The capture thread relies
    // on this to notice that a start came too late.
    EXPECT_FALSE(std::get<StartCommand>(*start).reply.send({}));
    EXPECT_TRUE(std::holds_alternative<PauseCommand>(*rx.recv()));
  }
}

// The thread's own records are read after the drop without a lock: only the join makes that safe.
TEST(DropAudioCaptureTest, ServingThreadIsToldToShutDownAndJoined) {
  auto [tx, rx] = make_channel<CaptureCommand>();
  std::vector<std::string> served;
  std::thread serving([rx = std::move(rx), &served]() mutable {
    // The loop would also end if the channel were closed, but that leaves "channel closed" in the
    // list. The test can thus tell an explicit shutdown from a sender that was merely dropped.
    while (auto command = rx.recv()) {
      const bool shutdown = std::holds_alternative<ShutdownCommand>(*command);
      served.push_back(shutdown ? "shutdown" : "pause");
      if (shutdown) return;
    }
    served.push_back("channel closed");
  });
  ASSERT_TRUE(tx.send(PauseCommand{}));
  drop_audio_capture(AudioCapture(std::move(tx), "serving", std::nullopt, std::move(serving), 48000));
  // The Pause sent earlier is served before the shutdown, so dropping a capture does not skip
  // commands already queued.
  EXPECT_EQ(served, (std::vector<std::string>{"pause", "shutdown"}));
}

// Here the shutdown command can no longer be delivered, and the drop must still join the thread:
// destroying a std::thread that is joinable ends the program.
TEST(DropAudioCaptureTest, ThreadThatAlreadyEndedIsJoinedAtOnce) {
  auto [tx, rx] = make_channel<CaptureCommand>();
  std::promise<void> channel_closed;
  bool finished = false;
  std::thread ending([rx = std::move(rx), &channel_closed, &finished]() mutable {
    { auto receiver = std::move(rx); }
    channel_closed.set_value();
    // Written after the promise is fulfilled and without a lock, so the test may read it only once
    // the thread has been joined.
    finished = true;
  });
  // Makes sure the receiver is gone, so that the send below is certain to be refused.
  channel_closed.get_future().wait();
  ASSERT_FALSE(tx.send(PauseCommand{})) << "the thread's receiver is gone";
  drop_audio_capture(AudioCapture(std::move(tx), "gone", std::nullopt, std::move(ending), 48000));
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace ferrowhistle::audio
