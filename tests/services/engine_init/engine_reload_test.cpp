// Loading the main engine again after an idle unload, on the real whisper.cpp with the generated
// tiny model.
#include "services/engine_init/engine_reload.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

#include "services/storage/open_database.h"
#include "services/whisper/gpu_probe.h"
#include "services/whisper/whisper_engine.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/stub_speech_engine.h"
#include "support/temp_folder.h"

namespace ferrowhistle::engine_init {
namespace {

using ferrowhistle::testing::LogCapture;
using ferrowhistle::testing::ManualClock;

constexpr std::int64_t kNow = 1'700'000'000;
// Start of the log line that goes with a real load, so counting it tells how many loads a test
// caused.
constexpr std::string_view kReloading = "idle-unload: reloading main engine from";

// Each test gets a fresh fixture: an empty engine slot, no remembered settings and a clock
// standing at kNow. A test fills in what its case needs and then calls reload().
class EngineReloadTest : public ::testing::Test {
 protected:
  // Members are built before this body runs, so temp_ already has its path here. The variables
  // belong to the process and stay set after the test.
  EngineReloadTest() {
    // The GPU probe keeps its files in the application data folder: a temporary one here.
    ::setenv("XDG_DATA_HOME", temp_.path().c_str(), 1);
    ::setenv(whisper::kDisableGpuVariable, "1", 1);
  }

  void remember_model(std::optional<std::string> language) {
    life_.engine_reload.set(EngineReloadConfig{FW_TINY_MODEL_PATH, "general", std::move(language)});
  }
  std::shared_ptr<engine::SpeechEngine> engine() { return *state_->engine->lock(); }
  // The lock is released on return, so the raw pointer is good only while the slot keeps that
  // engine. It is null when the slot is empty or holds another kind of engine, such as the stub.
  const whisper::WhisperEngine* whisper_engine() {
    auto slot = state_->engine->lock();
    return dynamic_cast<const whisper::WhisperEngine*>(slot->get());
  }
  std::expected<void, std::string> reload() {
    return reload_engine_after_idle_unload(state_->engine, state_->db, life_, gpu_start_, clock_);
  }

  test::TempFolder temp_;
  std::unique_ptr<AppState> state_ = AppState::create();
  EngineLifecycle life_{false};
  ManualClock clock_{kNow};
  whisper::GpuStartWatch gpu_start_;
  LogCapture log_;
};

// No reload settings are set here, so the success also shows that a filled slot is noticed before
// the settings are needed.
TEST_F(EngineReloadTest, ALoadedEngineIsOnlyMarkedAsUsed) {
  auto loaded = std::make_shared<ferrowhistle::testing::StubSpeechEngine>();
  *state_->engine->lock() = loaded;
  ASSERT_TRUE(reload());
  EXPECT_EQ(engine(), loaded);
  EXPECT_EQ(life_.last_activity.load(), static_cast<std::uint64_t>(kNow));
  EXPECT_EQ(log_.count_containing(std::string(kReloading)), 0u);
}

// Covers three failures in turn: no settings at all, settings without a model path, and a path to
// a file that does not exist. None of them may count as use, so last_activity stays 0.
TEST_F(EngineReloadTest, FailuresLeaveTheSlotEmptyAndTheSettingsInPlace) {
  EXPECT_EQ(reload().error(), "Engine not initialized (no reload config captured)");
  life_.engine_reload.set(EngineReloadConfig{std::nullopt, "general", "fr"});
  EXPECT_EQ(reload().error(), "Engine not initialized (no reload config captured)") << "a language alone loads nothing";

  const std::string missing = (temp_.path() / "gone.bin").string();
  life_.engine_reload.set(EngineReloadConfig{missing, "general", "en"});
  EXPECT_EQ(reload().error(), "Engine reload failed: Failed to load model: Model file not found: " + missing);
  EXPECT_FALSE(engine());
  // The path has to survive the failure, or a later call would have nothing to load from.
  EXPECT_EQ(life_.engine_reload.get().model_path, missing);
  EXPECT_EQ(life_.last_activity.load(), 0u);
}

TEST_F(EngineReloadTest, ReloadsWithTheRememberedLanguage) {
  remember_model("de");
  ASSERT_TRUE(reload());
  // A fatal check, because the lines below dereference the pointer.
  ASSERT_NE(whisper_engine(), nullptr);
  EXPECT_EQ(whisper_engine()->language(), "de");
  EXPECT_EQ(life_.last_activity.load(), static_cast<std::uint64_t>(kNow));
  EXPECT_TRUE(log_.contains(spdlog::level::info, "idle-unload: reloading main engine from " +
                                                     std::string(FW_TINY_MODEL_PATH) + " (lang=de)"));
  EXPECT_EQ(log_.count_containing("idle-unload: engine reloaded in "), 1u);
  EXPECT_FALSE(whisper_engine()->prompt_terms()) << "no database: no prompt terms";

  *state_->engine->lock() = nullptr;
  // The slot was emptied just before: with an engine still in it, reload() would only mark it as
  // used and the new settings would not be tried.
  remember_model(std::nullopt);
  ASSERT_TRUE(reload());
  EXPECT_EQ(whisper_engine()->language(), "en") << "no language remembered";
}

TEST_F(EngineReloadTest, TheDictionaryGivesThePromptTerms) {
  // The database has to be open before the reload, since the prompt terms are given to the engine
  // while it loads. The test adds no terms itself.
  ASSERT_TRUE(storage::LibraryOpener(state_->db).ensure(temp_.path()));
  remember_model("en");
  ASSERT_TRUE(reload());
  ASSERT_TRUE(whisper_engine()->prompt_terms());
  EXPECT_TRUE(whisper_engine()->prompt_terms()->starts_with("Ferrowhistle, "));
}

// Several callers at once (a start and a file transcription, say) load the model once; the others
// find it loaded after waiting for the load lock.
TEST_F(EngineReloadTest, ConcurrentCallersLoadTheModelOnce) {
  remember_model("en");
  constexpr int kCallers = 4;
  std::promise<void> go;
  // A shared future can be copied into every caller, so all of them wait on the same signal and
  // start close together.
  std::shared_future<void> ready = go.get_future().share();
  std::vector<std::future<std::expected<void, std::string>>> callers;
  for (int i = 0; i < kCallers; ++i) {
    // The async policy gives each caller its own thread; a deferred one would run only inside
    // get(), one after the other, and nothing would compete.
    callers.push_back(std::async(std::launch::async, [this, ready] {
      ready.wait();
      return reload();
    }));
  }
  go.set_value();
  // Callers that loaded nothing must report success too.
  for (auto& caller : callers) EXPECT_TRUE(caller.get());
  EXPECT_EQ(log_.count_containing(std::string(kReloading)), 1u);
  EXPECT_NE(whisper_engine(), nullptr);
}

}  // namespace
}  // namespace ferrowhistle::engine_init
