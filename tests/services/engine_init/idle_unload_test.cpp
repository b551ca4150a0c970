// When the idle unload drops the main engine and when it must leave it alone, checked on a
// hand-driven clock.
#include "services/engine_init/idle_unload.h"

#include <gtest/gtest.h>

#include <memory>

#include "services/engine/cancel_state.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/stub_speech_engine.h"

namespace ferrowhistle::engine_init {
namespace {

using namespace std::chrono_literals;
using ferrowhistle::testing::LogCapture;
using ferrowhistle::testing::ManualClock;
using ferrowhistle::testing::StubSpeechEngine;

// With the fixture's last activity 300 s earlier, this is the first second at which a tick drops
// the engine.
constexpr std::uint64_t kUnloadNow = 1'700'000'000;

// The fixture starts with every condition for a drop met: unloading on, no recording, settings to
// reload from, an engine in the slot and last use exactly kIdleThresholdSecs ago. A test that
// expects the engine to stay changes one thing, so that thing must be the reason.
class IdleUnloadTest : public ::testing::Test {
 protected:
  IdleUnloadTest() {
    life_.engine_reload.set(EngineReloadConfig{"/models/ggml-base.en.bin", "general", "en"});
    *state_->engine->lock() = std::make_shared<StubSpeechEngine>();
    life_.last_activity.store(kUnloadNow - kIdleThresholdSecs);
  }

  bool engine_loaded() { return static_cast<bool>(*state_->engine->lock()); }

  std::unique_ptr<AppState> state_ = AppState::create();
  Shared<bool> is_recording_ = std::make_shared<Guarded<bool>>(false);
  EngineLifecycle life_{false};
  engine::TakeProgress takes_;
  engine::CancelState cancels_;
};

TEST_F(IdleUnloadTest, DropsTheEngineAfterThreeHundredIdleSeconds) {
  LogCapture log;
  // One second short of the threshold: 1'699'999'999 - 1'699'999'700 = 299.
  idle_unload_tick(state_->engine, life_, *is_recording_, takes_, cancels_, kUnloadNow - 1);
  EXPECT_TRUE(engine_loaded()) << "299 s idle";
  idle_unload_tick(state_->engine, life_, *is_recording_, takes_, cancels_, kUnloadNow);
  EXPECT_FALSE(engine_loaded()) << "300 s idle";
  EXPECT_TRUE(log.contains(spdlog::level::info, "idle-unload: main engine idle for 300s, dropping (~1.5 GB freed)"));
  EXPECT_TRUE(life_.engine_reload.get().model_path) << "the engine can be loaded again";
}

// Each case would otherwise drop the engine.
TEST_F(IdleUnloadTest, KeepsTheEngineWhileItMayBeNeeded) {
  struct Case {
    const char* what;
    std::function<void(AppState&)> arrange;
    std::function<void(AppState&)> undo;
  };
  // A last activity of 0 stands for no use yet. Taken as a time it would mean idle since 1970 and
  // drop the engine at the first check.
  const std::vector<Case> cases = {
      {"idle unloading is off", [this](AppState&) { life_.idle_unload_disabled.store(true); },
       [this](AppState&) { life_.idle_unload_disabled.store(false); }},
      {"a take is recording", [this](AppState&) { is_recording_->set(true); },
       [this](AppState&) { is_recording_->set(false); }},
      {"no use recorded since start-up", [this](AppState&) { life_.last_activity.store(0); },
       [this](AppState&) { life_.last_activity.store(kUnloadNow - kIdleThresholdSecs); }},
      {"nothing to reload it from", [this](AppState&) { life_.engine_reload.set(EngineReloadConfig{}); },
       [this](AppState&) {
         life_.engine_reload.set(EngineReloadConfig{"/models/ggml-base.en.bin", "general", "en"});
       }},
      {"a stopped take is being processed", [this](AppState&) { takes_.processing.store(true); },
       [this](AppState&) { takes_.processing.store(false); }},
      {"a file import runs", [this](AppState&) { cancels_.begin_file_import(); },
       [this](AppState&) { cancels_.end_file_import(); }},
  };
  // All cases share one engine and one state, so each undo must restore what its arrange changed;
  // otherwise a later case could pass for an earlier case's reason. The ticks run at 3900 s idle,
  // far past the threshold.
  for (const Case& c : cases) {
    c.arrange(*state_);
    idle_unload_tick(state_->engine, life_, *is_recording_, takes_, cancels_, kUnloadNow + 3600);
    EXPECT_TRUE(engine_loaded()) << c.what;
    c.undo(*state_);
  }
  // Shows that the undo steps worked and that the engine was kept by the conditions alone.
  idle_unload_tick(state_->engine, life_, *is_recording_, takes_, cancels_, kUnloadNow + 3600);
  EXPECT_FALSE(engine_loaded()) << "with every condition undone the engine goes";
}

// The engine is due to be dropped here, so only the held lock keeps it. The inner block ends
// before engine_loaded() takes the lock itself.
TEST_F(IdleUnloadTest, NeverWaitsForAnEngineInUse) {
  {
    auto busy = state_->engine->lock();
    idle_unload_tick(state_->engine, life_, *is_recording_, takes_, cancels_,
                     kUnloadNow);  // returns although the lock is held
  }
  EXPECT_TRUE(engine_loaded());
}

TEST_F(IdleUnloadTest, AWallClockBefore1970CountsAsNoIdleTime) {
  // The time 0 lies before the last activity. A plain unsigned subtraction would wrap round to a
  // huge idle time and drop the engine.
  idle_unload_tick(state_->engine, life_, *is_recording_, takes_, cancels_, 0);
  EXPECT_TRUE(engine_loaded());
}

// The task checks at once and then every 30 s; the engine goes at the first check that finds it
// idle for 300 s.
TEST_F(IdleUnloadTest, TheTaskChecksEveryThirtySeconds) {
  // The runtime and the test share this clock, so the periodic checks run only when the test
  // advances it.
  auto clock = std::make_shared<ManualClock>(static_cast<std::int64_t>(kUnloadNow));
  TaskRuntime runtime(1, 1, clock);
  // One second after the clock's start, so the check at +300 s finds 299 s idle and just misses
  // the threshold.
  life_.last_activity.store(kUnloadNow + 1);
  idle_unload_task(state_->engine, life_, is_recording_, takes_, cancels_, runtime);
  // Advancing by nothing lets the first check run, which is due at once.
  clock->advance(0s);
  EXPECT_TRUE(engine_loaded());
  clock->advance(300s);  // checks up to kNow + 300: at most 299 s idle
  EXPECT_TRUE(engine_loaded());
  // At +329 s the engine has been idle for 328 s, past the threshold, but the next check is due
  // only at +330 s.
  clock->advance(29s);
  EXPECT_TRUE(engine_loaded()) << "no check between two ticks";
  clock->advance(1s);  // the check at kNow + 330
  EXPECT_FALSE(engine_loaded());
  EXPECT_EQ(clock->pending(), 1u) << "the task keeps running";
}

}  // namespace
}  // namespace ferrowhistle::engine_init
