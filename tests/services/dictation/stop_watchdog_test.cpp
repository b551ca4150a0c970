// The stop watchdog on a hand-driven clock: it keeps a take whose stop was never handled (and
// hides the pill and sets the tray back, with or without a window) and leaves alone a take that
// was stopped, is being processed, or was followed by a new one.
#include "services/dictation/stop_watchdog.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "services/audio/microphone.h"
#include "services/diarization/temp_audio.h"
#include "services/engine/cancel_state.h"
#include "services/engine_init/engine_init_state.h"
#include "services/engine_init/engine_lifecycle.h"
#include "services/tray/tray_menu.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/platform/memory_shell.h"
#include "support/platform/memory_tray.h"
#include "support/temp_folder.h"

namespace ferrowhistle::dictation {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Starts each test in the middle of a take whose stop has not been handled. The tests start the
// watchdog, move the clock by hand, and read the effects from the shell, the tray icon and the
// files on disk.
class StopWatchdogTest : public ::testing::Test {
 protected:
  // The data folder is redirected to the temporary one, so a kept take lands where kept_files()
  // looks. The variable belongs to the whole process, hence the unset in the destructor.
  StopWatchdogTest() {
    ::setenv("XDG_DATA_HOME", temp_.path().c_str(), 1);
    recording_.is_recording->set(true);
    recording_.sample_rate->set(48000);
    // 4800 samples at 48000 Hz are 100 ms of audio.
    recording_.audio_buffer->set(std::vector<float>(4800, 0.2f));
    tray_.set_icon(icon_);
  }
  ~StopWatchdogTest() override {
    // Members are destroyed in reverse order, so tray_ and shell_ go before runtime_. Stopping the
    // runtime first keeps a task from touching them after that.
    runtime_.stop();
    ::unsetenv("XDG_DATA_HOME");
  }

  // Searches the whole tree, so the tests do not depend on which subfolder the take is kept in.
  std::size_t kept_files() const {
    std::size_t count = 0;
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(temp_.path(), ignored); it != fs::recursive_directory_iterator();
         ++it) {
      count += it->path().extension() == ".wav";
    }
    return count;
  }
  std::vector<platform::MemoryShell::Event> force_stops() {
    std::vector<platform::MemoryShell::Event> found;
    for (auto& event : shell_.events()) {
      if (event.name == kRecordingForceStoppedEvent.name) found.push_back(event);
    }
    return found;
  }
  std::size_t pill_hides() {
    std::size_t count = 0;
    // Adds 1 for each hide of the overlay window; operations on other windows do not count.
    for (const auto& op : shell_.operations()) count += op.window == platform::kOverlayWindow && op.action == "hide";
    return count;
  }

  // The order of these members matters: dictation_ is built from the five services above it,
  // recording_ refers into dictation_, runtime_ needs clock_, and tray_ takes the recording flag
  // and auto_paste_.
  test::TempFolder temp_;
  engine::TakeProgress takes_;
  audio::Microphone microphone_;
  diarization::TempAudioFolder temp_audio_;
  engine_init::EngineInitState engine_start_;
  engine_init::EngineLifecycle engine_life_{false};
  engine::CancelState cancels_;
  DictationState dictation_{microphone_, temp_audio_, engine_start_, engine_life_, cancels_};
  Recording& recording_ = dictation_.recording;
  std::shared_ptr<ferrowhistle::testing::ManualClock> clock_ = std::make_shared<ferrowhistle::testing::ManualClock>();
  TaskRuntime runtime_{1, 1, clock_};
  platform::MemoryShell shell_;
  std::shared_ptr<platform::MemoryTrayIcon> icon_ = std::make_shared<platform::MemoryTrayIcon>();
  std::atomic<bool> auto_paste_{true};
  tray::Tray tray_{std::make_shared<DatabaseSlot::element_type>(), *recording_.is_recording, auto_paste_};
};

TEST_F(StopWatchdogTest, AnUnhandledStopReleasesTheMicrophoneAndKeepsTheTake) {
  // Created before the watchdog starts, so its warning is captured.
  ferrowhistle::testing::LogCapture log;
  spawn_stop_watchdog(runtime_, takes_, dictation_, shell_, tray_);
  // One millisecond short of the ten seconds; the next step lands exactly on the limit.
  clock_->advance(9999ms);
  EXPECT_TRUE(force_stops().empty());
  clock_->advance(1ms);

  EXPECT_FALSE(recording_.is_recording->get());
  EXPECT_TRUE(recording_.stop_requested->load());
  EXPECT_FALSE(takes_.processing.load());
  // The samples have left the buffer and exist only in the kept file counted below.
  EXPECT_TRUE(recording_.audio_buffer->get().empty());
  EXPECT_EQ(kept_files(), 1u);
  const auto events = force_stops();
  ASSERT_EQ(events.size(), 1u);
  const std::string message = events[0].payload.get<std::string>();
  EXPECT_TRUE(message.starts_with(std::string(kForceStoppedHeadline) + " Your recording was kept as \"Ferrowhistle "
                                                                       "recording "));
  EXPECT_TRUE(log.contains(spdlog::level::warn,
                           "Stop requested 10s ago was not handled and the microphone is still on; releasing it"));
  EXPECT_EQ(pill_hides(), 1u);
  EXPECT_EQ(icon_->last_text("status"), "Ready");
}

TEST_F(StopWatchdogTest, LeavesAloneATakeThatWasHandled) {
  struct Case {
    const char* name;
    // Runs after the watchdog has started and before its delay is over, as a real stop or a new
    // take would.
    std::function<void(Recording&)> meanwhile;
    // True only where the case sets the flag itself: the watchdog must not clear a flag that
    // belongs to a stop in progress, nor leave its own behind.
    bool processing_after;
  };
  const Case cases[] = {
      {"stopped by the window", [](Recording& r) { r.is_recording->set(false); }, false},
      {"a stop is processing it", [this](Recording&) { takes_.processing.store(true); }, true},
      {"a new take started", [this](Recording&) { takes_.sequence.fetch_add(1); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes what the previous case left: the first clears the recording flag and the second sets
    // processing.
    recording_.is_recording->set(true);
    takes_.processing.store(false);
    spawn_stop_watchdog(runtime_, takes_, dictation_, shell_, tray_);
    c.meanwhile(recording_);
    clock_->advance(kStopWatchdogDelay);
    EXPECT_TRUE(force_stops().empty());
    EXPECT_EQ(kept_files(), 0u);
    // The buffer is filled once, in the constructor, so a full one in each round shows that no
    // round has taken the samples.
    EXPECT_EQ(recording_.audio_buffer->get().size(), 4800u);
    EXPECT_EQ(takes_.processing.load(), c.processing_after);
    EXPECT_EQ(pill_hides(), 0u);
    // No status text was ever set, so the tray was not touched at all.
    EXPECT_EQ(icon_->last_text("status"), std::nullopt);
  }
}

}  // namespace
}  // namespace ferrowhistle::dictation
