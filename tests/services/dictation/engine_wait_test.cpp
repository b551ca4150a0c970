// Waiting for a busy main engine on a hand-driven clock: the waiting messages, the limit, the
// cancel and the lock that arrives.
#include "services/dictation/engine_wait.h"

#include <gtest/gtest.h>

#include "services/engine/cancel_state.h"
#include "support/manual_clock.h"
#include "support/stub_speech_engine.h"

namespace ferrowhistle::dictation {
namespace {

using namespace std::chrono_literals;

// Runs the wait for a busy engine without real delays, because the manual clock supplies the time.
// A test makes the engine busy by holding its lock, and the waiting callback either records the
// time or changes the situation during the wait. The fixture puts a stub engine in place first, so
// the slot is filled in every test.
class EngineWaitTest : public ::testing::Test {
 protected:
  EngineWaitTest() { *state_->engine->lock() = std::make_shared<testing::StubSpeechEngine>(); }

  std::unique_ptr<AppState> state_ = AppState::create();
  testing::ManualClock clock_;
  engine::CancelState cancels_;
  std::vector<std::int64_t> messages_at_;
  std::function<void()> on_waiting_ = [this] { messages_at_.push_back(clock_.elapsed().count()); };
};

TEST_F(EngineWaitTest, AFreeEngineIsTakenAtOnce) {
  const EngineWait wait = wait_for_engine(state_->engine, clock_, cancels_, on_waiting_);
  EXPECT_TRUE(wait.lock.has_value());
  EXPECT_EQ(wait.waited_ms, 0u);
  EXPECT_TRUE(messages_at_.empty());
}

TEST_F(EngineWaitTest, GivesUpAfterTheLimitWithAMessageAtOneSecondAndEveryFive) {
  auto held = state_->engine->lock();
  const EngineWait wait = wait_for_engine(state_->engine, clock_, cancels_, on_waiting_);
  EXPECT_FALSE(wait.lock.has_value());
  EXPECT_EQ(wait.waited_ms, kEngineWaitLimitMs);
  // One message comes at 1 s and 179 at the multiples of 5 s up to 895 s. The multiple at 900 s is
  // the limit itself and brings none, hence the minus one.
  ASSERT_EQ(messages_at_.size(), 1u + 900'000u / 5000u - 1u);
  EXPECT_EQ(messages_at_[0], 1000);
  EXPECT_EQ(messages_at_[1], 5000);
  EXPECT_EQ(messages_at_[2], 10000);
  EXPECT_EQ(messages_at_.back(), 895'000);
}

TEST_F(EngineWaitTest, ACancelEndsTheWaitAtTheNextPoll) {
  auto held = state_->engine->lock();
  on_waiting_ = [this] { cancels_.cancel_transcription(); };
  const EngineWait wait = wait_for_engine(state_->engine, clock_, cancels_, on_waiting_);
  EXPECT_FALSE(wait.lock.has_value());
  // The cancel arrives with the message at 1,000 ms and is noticed one poll of 10 ms later.
  EXPECT_EQ(wait.waited_ms, 1010u);
}

TEST_F(EngineWaitTest, TheLockArrivesWhenTheOtherHolderLetsGo) {
  std::optional<EngineLock> held(state_->engine->lock());
  // Releasing the lock inside the callback frees the engine in the middle of the wait, without a
  // second thread.
  on_waiting_ = [&] { held.reset(); };
  const EngineWait wait = wait_for_engine(state_->engine, clock_, cancels_, on_waiting_);
  EXPECT_TRUE(wait.lock.has_value());
  EXPECT_EQ(wait.waited_ms, 1010u);
}

}  // namespace
}  // namespace ferrowhistle::dictation
