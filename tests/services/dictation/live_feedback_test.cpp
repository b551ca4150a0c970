// The microphone level and live typing while a take records, on a hand-driven clock.
#include "services/dictation/live_feedback.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/platform/memory_desktop_apps.h"
#include "support/platform/memory_clipboard.h"
#include "support/platform/memory_shell.h"
#include "support/platform/memory_text_input.h"

namespace ferrowhistle::dictation {
namespace {

using namespace std::chrono_literals;
using ferrowhistle::testing::LogCapture;
using ferrowhistle::testing::ManualClock;

TEST(AudioLevelTest, MeanOfTheNewestSixteenHundredSamples) {
  EXPECT_EQ(audio_level({}), 0.0f);
  EXPECT_EQ(audio_level(std::vector<float>(1600, 0.5f)), 0.0f) << "1600 samples or fewer give 0";

  std::vector<float> take(1601, -0.25f);
  take.front() = 1.0f;  // the oldest sample is outside the window
  EXPECT_FLOAT_EQ(audio_level(take), 0.25f);

  std::vector<float> mixed(4000, 0.0f);
  for (std::size_t i = mixed.size() - 800; i < mixed.size(); ++i) mixed[i] = (i % 2 == 0) ? 0.5f : -0.5f;
  EXPECT_FLOAT_EQ(audio_level(mixed), 0.25f);
}

class LevelEventsTest : public ::testing::Test {
 protected:
  LevelEventsTest() {
    is_recording_->set(true);
    emit_audio_levels(shell_, clock_, audio_buffer_, is_recording_);
  }

  std::vector<float> levels() {
    std::vector<float> out;
    for (const auto& event : shell_.events()) {
      EXPECT_EQ(event.name, "audio-level");
      EXPECT_EQ(event.window, "") << "every window";
      out.push_back(event.payload.get<float>());
    }
    return out;
  }

  platform::MemoryShell shell_;
  ManualClock clock_;
  Shared<std::vector<float>> audio_buffer_ = std::make_shared<Guarded<std::vector<float>>>();
  Shared<bool> is_recording_ = std::make_shared<Guarded<bool>>(false);
};

TEST_F(LevelEventsTest, TenLevelsASecondWhileRecording) {
  clock_.advance(99ms);
  EXPECT_TRUE(levels().empty()) << "the first level comes 100 ms after the start";
  clock_.advance(1ms);
  EXPECT_EQ(levels(), std::vector<float>{0.0f});

  audio_buffer_->set(std::vector<float>(4800, 0.5f));
  clock_.advance(900ms);
  EXPECT_EQ(levels().size(), 10u);
  EXPECT_EQ(levels().back(), 0.5f);

  is_recording_->set(false);
  clock_.advance(100ms);
  EXPECT_EQ(levels().size(), 10u) << "no level once the take stopped";
  EXPECT_EQ(clock_.pending(), 0u) << "the task ended";
}

TEST_F(LevelEventsTest, ATakeShorterThanATickEmitsNothing) {
  clock_.advance(60ms);
  is_recording_->set(false);
  clock_.advance(1s);
  EXPECT_TRUE(levels().empty());
  EXPECT_EQ(clock_.pending(), 0u);
}

class LiveTypingTest : public ::testing::Test {
 protected:
  LiveTypingTest() { take_.is_recording->set(true); }
  ~LiveTypingTest() override { runtime_.stop(); }

  void start(PartialTextReceiver receiver) { live_type_partial_text(runtime_, keys_, take_, std::move(receiver)); }
  // Typing runs on the one blocking thread, which takes its work in order: once an empty job has
  // run there, the typing handed over before it is done and the next wait for text is set up.
  void finish_typing() {
    runtime_.run_blocking([] {}).get();
  }

  std::atomic<std::uint64_t> typed_chars_{0};
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  TaskRuntime runtime_{1, 1, clock_};
  platform::MemoryDesktopApps apps_;
  platform::MemoryClipboard clipboard_;
  platform::MemoryFields fields_;
  platform::MemoryInputEvents input_;
  platform::MemoryKeyboard keys_{*clock_, apps_, clipboard_, fields_, input_};
  LiveTypingTake take_{std::make_shared<std::atomic<bool>>(false), std::make_shared<Guarded<bool>>(false),
                       std::make_shared<Guarded<std::string>>(), typed_chars_};
  LogCapture log_;
};

// What a take start does: nothing recognises during the take, so the channel closes at once.
TEST_F(LiveTypingTest, AClosedChannelTypesNothing) {
  auto [sender, receiver] = make_partial_text_channel();
  start(std::move(receiver));
  sender.close();
  clock_->advance(1s);
  EXPECT_TRUE(keys_.pieces().empty());
  EXPECT_EQ(typed_chars_.load(), 0u);
  EXPECT_EQ(clock_->pending(), 0u) << "the task ended after its first wait";
}

TEST_F(LiveTypingTest, TypesOnlyTheCharactersNotTypedYet) {
  apps_.launch({"Notes", 42});
  apps_.bring_to_front(42);
  fields_.set_field(42, "Dear ");
  auto [sender, receiver] = make_partial_text_channel();
  start(std::move(receiver));
  clock_->advance(300ms);
  sender.publish("Hello");
  clock_->advance(80ms);
  finish_typing();
  EXPECT_EQ(keys_.typed(), "Hello");
  EXPECT_EQ(typed_chars_.load(), 5u);

  // Values arriving within 80 ms of each other are typed together.
  sender.publish("Hello w\xC3\xB6");
  clock_->advance(40ms);
  sender.publish("Hello w\xC3\xB6rld");
  clock_->advance(40ms);
  finish_typing();
  EXPECT_EQ(typed_chars_.load(), 11u);
  EXPECT_EQ(keys_.pieces(), (std::vector<std::string>{"Hello", " w\xC3\xB6rld"}));
  EXPECT_EQ(take_.live_typed_text->get(), "Hello w\xC3\xB6rld");
  EXPECT_EQ(fields_.text(42), "Dear Hello w\xC3\xB6rld") << "typed into the front application's field";
  EXPECT_TRUE(log_.contains(spdlog::level::debug, "Live-typed 6 chars (total: 11)"));
}

TEST_F(LiveTypingTest, AFailedPartIsTypedAgainWithTheNextValue) {
  auto [sender, receiver] = make_partial_text_channel();
  start(std::move(receiver));
  clock_->advance(300ms);
  keys_.fail_with("no display");
  sender.publish("one");
  clock_->advance(80ms);
  finish_typing();
  EXPECT_TRUE(log_.contains(spdlog::level::warn, "Live typing skipped: the clipboard write failed"));
  EXPECT_EQ(typed_chars_.load(), 0u);
  keys_.fail_with(std::nullopt);
  sender.publish("one two");
  clock_->advance(80ms);
  finish_typing();
  EXPECT_EQ(typed_chars_.load(), 7u);
  EXPECT_EQ(keys_.typed(), "one two");
}

TEST_F(LiveTypingTest, NothingIsTypedOnceTheTakeStops) {
  auto [sender, receiver] = make_partial_text_channel();
  start(std::move(receiver));
  clock_->advance(300ms);
  take_.stop_requested->store(true);
  sender.publish("too late");
  clock_->advance(1s);
  finish_typing();
  EXPECT_TRUE(keys_.pieces().empty());

  // A take that stopped before the first wait ended never waits for text.
  auto [second_sender, second_receiver] = make_partial_text_channel();
  take_.stop_requested->store(false);
  take_.is_recording->set(false);
  start(std::move(second_receiver));
  clock_->advance(300ms);
  second_sender.publish("never");
  clock_->advance(1s);
  finish_typing();
  EXPECT_TRUE(keys_.pieces().empty());
}

}  // namespace
}  // namespace ferrowhistle::dictation
