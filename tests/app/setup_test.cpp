/*
 * Runs the program's setup against in-memory desktop services and a temporary folder, then judges
 * it by the log, by what the fakes recorded and by a list of step names. The fixture builds the
 * environment setup takes; several of its callbacks append their name to that one list, so a test
 * can compare a whole run's order at once. Results the callbacks hand back are read when setup
 * calls them, so a test sets them beforehand. The last tests need no desktop: they cover the
 * removal of a retired model's files, the recognition of a wake from clock readings, and a
 * periodic timer.
 */
#include "app/setup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/periodic.h"
#include "core/task_runtime.h"
#include "platform/desktop.h"
#include "platform/desktop_facilities.h"
#include "platform/process.h"
#include "services/app_state/app_state.h"
#include "services/cleanup/cleanup_caches.h"
#include "services/diarization/temp_audio.h"
#include "services/dictionary/edition_terms.h"
#include "services/engine/take_progress.h"
#include "services/paste/paste_targets.h"
#include "services/shortcuts/recording_shortcut.h"
#include "support/log_capture.h"
#include "support/platform/memory_desktop_apps.h"
#include "support/platform/memory_desktop_services.h"
#include "support/platform/memory_global_shortcuts.h"
#include "support/platform/memory_shell.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using namespace ferrowhistle;

namespace {

// Each test gets fresh fakes and its own folder, so registrations, dialogs and steps start empty.
class SetupTest : public ::testing::Test {
 protected:
  // desktop_ and recording_ are built over the same shortcuts_, so a test can ask that one fake
  // what was registered. TMPDIR then points at the test's folder, where the fatal error test looks
  // for the crash log.
  SetupTest()
      : state_(AppState::create()),
        runtime_(1, 1),
        desktop_(shell_, facilities(shortcuts_)),
        recording_(shortcuts_, [] {}) {
    // The value is copied before setenv, which may invalidate the pointer getenv returned. An
    // unset variable is kept apart from an empty one, so the destructor can unset it again.
    saved_tmpdir_ = std::getenv("TMPDIR") ? std::optional<std::string>(std::getenv("TMPDIR")) : std::nullopt;
    ::setenv("TMPDIR", folder_.c_str(), 1);
    ::unsetenv("TEMP");
  }
  ~SetupTest() override {
    // Stopped before anything else goes: members declared after runtime_, such as caches_ and
    // first_ready_, are destroyed before it, and a task still running could reach them. It also
    // keeps setenv below from racing with a getenv on a worker.
    runtime_.stop();
    if (saved_tmpdir_) {
      ::setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

  // The fixture's desktop pieces, with `shortcuts` and `launcher`.
  platform::DesktopFacilities facilities(platform::GlobalShortcuts& shortcuts,
                                         platform::ProgramLauncher* launcher = nullptr) {
    // Hands out addresses of fixture members, so a Desktop built from them must not outlive the
    // fixture. A second Desktop made this way shares the dialogs and the other fakes, and differs
    // only in shortcuts and launcher.
    return {.shortcuts = &shortcuts,
            .apps = &apps_,
            .dialogs = &dialogs_,
            .launch_at_login = &launch_at_login_,
            .accessibility = &accessibility_,
            .launcher = launcher};
  }

  // A null pointer selects the fixture's own object. A test with its own shortcuts passes both the
  // recording shortcut and the desktop, since each is tied to the shortcuts it was built over.
  SetupEnvironment environment(platform::StartArguments::Window window = platform::StartArguments::Window::Shown,
                               RecordingShortcut* recording = nullptr, platform::Desktop* desktop = nullptr) {
    return SetupEnvironment{
        .state = *state_,
        .runtime = runtime_,
        .desktop = desktop != nullptr ? *desktop : desktop_,
        .recording_shortcut = recording != nullptr ? *recording : recording_,
        .temp_audio = temp_audio_,
        .cleanup_caches = caches_,
        .engine_first_ready = first_ready_,
        .window = window,
        .app_data_folder = folder_ / "data",
        .build_tray_menu = [this]() -> std::expected<platform::TrayMenu, std::string> {
          steps_.push_back("tray-menu");
          platform::TrayMenuItem quit;
          quit.id = "quit";
          quit.text = "Quit";
          return platform::TrayMenu{{quit}};
        },
        .has_window_icon = [this] { return has_window_icon_; },
        .create_tray_icon = [this](platform::TrayMenu menu) -> std::expected<void, std::string> {
          // The first item's id goes into the step name, which shows that the menu built above is
          // the one that reached the icon: "tray-icon:quit".
          steps_.push_back("tray-icon:" + menu.items.at(0).id);
          return {};
        },
        .show_quick_recall = [](const platform::KeyChord&, platform::KeyState) {},
        .start_paste_target_tracker = [this] { steps_.push_back("tracker"); },
        .ensure_database = [this]() -> std::expected<void, std::string> {
          // Noted before the result is returned, so a failing database still appears in the list
          // as the last step reached.
          steps_.push_back("database");
          return database_result_;
        },
        .start_idle_unload = [this] { steps_.push_back("idle-unload"); },
        .run_automatic_backup = [] {},
        .auto_backup_enabled = [] { return false; },
        .remove_stale_backup_files = [] {},
    };
  }

  std::unique_ptr<AppState> state_;
  // Members are initialised in declaration order, whatever the constructor's list says. The fakes
  // therefore stand above desktop_ and recording_, which take them in their constructors.
  platform::MemoryShell shell_;
  platform::MemoryGlobalShortcuts shortcuts_;
  platform::MemoryDesktopApps apps_;
  platform::MemoryDialogs dialogs_;
  platform::MemoryLaunchAtLogin launch_at_login_;
  platform::MemoryAccessibility accessibility_;
  TaskRuntime runtime_;
  platform::Desktop desktop_;
  RecordingShortcut recording_;
  diarization::TempAudioFolder temp_audio_;
  cleanup::CleanupCaches caches_{dictionary::load_preloaded_term_texts};
  // Stands for the first engine becoming ready; it happens only when a test calls happen().
  OnceEvent first_ready_;
  ferrowhistle::test::TempFolder temp_;
  // Initialised from temp_, so it has to stay below it.
  const fs::path folder_ = temp_.path();
  std::optional<std::string> saved_tmpdir_;
  std::vector<std::string> steps_;
  // A default-constructed expected<void> holds success, so the database step succeeds unless a
  // test assigns an error.
  std::expected<void, std::string> database_result_;
  bool has_window_icon_ = true;
};

TEST_F(SetupTest, RunsItsStepsInOrderAndShowsTheMainWindow) {
  ferrowhistle::testing::LogCapture log;
  // Switched on beforehand: setup then enables the item once more, as counted below. The
  // launched-at-login test leaves it off and expects no call.
  launch_at_login_.enabled = true;
  auto env = environment();
  ASSERT_TRUE(setup_app(env));
  EXPECT_EQ(steps_, (std::vector<std::string>{"tray-menu", "tray-icon:quit", "tracker", "database", "idle-unload"}));
  EXPECT_TRUE(shortcuts_.is_registered(*shortcuts::parse_shortcut("CommandOrControl+Shift+Space")));
  EXPECT_TRUE(shortcuts_.is_registered(*shortcuts::parse_shortcut("CommandOrControl+Shift+V")));
  EXPECT_TRUE(shell_.is_window_visible(platform::kMainWindow));
  EXPECT_FALSE(shell_.is_window_visible(platform::kOverlayWindow));
  EXPECT_EQ(launch_at_login_.enable_calls, 1);
  EXPECT_TRUE(fs::is_directory(folder_ / "data" / "tmp-audio"));
  EXPECT_EQ(temp_audio_.get(), folder_ / "data" / "tmp-audio");
  const std::string text = log.text();
  // Gives the place where a line first stands in the log. A line on the left of a comparison has
  // to be present, because find returns npos, the largest value, for a missing one.
  const auto at = [&](std::string_view line) { return text.find(line); };
  EXPECT_LT(at("[SETUP] Starting setup hook..."), at("[SETUP] Creating system tray..."));
  EXPECT_LT(at("[SETUP] Creating system tray..."), at("[SETUP] Tray menu built, creating tray icon..."));
  EXPECT_LT(at("[SETUP] Tray menu built, creating tray icon..."), at("[SETUP] Global recording shortcut registered"));
  EXPECT_LT(at("[SETUP] Quick Recall shortcut registered"), at("[SETUP] Initializing database..."));
  EXPECT_LT(at("[SETUP] Database initialized"), at("[SETUP] Showing main window..."));
  EXPECT_LT(at("Synthetic keys: available"), at("[SETUP] Setup complete!"));
}

// Building the clean-up tables would compete with the model load for the processors; no take can
// use them before an engine is there.
TEST_F(SetupTest, TheCleanUpTablesAreLoadedOnceTheFirstEngineIsReady) {
  ferrowhistle::testing::LogCapture log;
  auto env = environment();
  ASSERT_TRUE(setup_app(env));
  EXPECT_EQ(log.count_containing("Clean-up tables loaded"), 0U) << "nothing is built before an engine";
  // Releases the load that setup left waiting for this event.
  first_ready_.happen();
  // The loading runs on another thread, so the log is polled. The long limit only bounds a run
  // that never loads; the loop ends at the first matching line, and the count after it decides the
  // test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (log.count_containing("Clean-up tables loaded") == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(log.count_containing("Clean-up tables loaded"), 1U);
}

TEST_F(SetupTest, LaunchedAtLoginKeepsTheMainWindowHidden) {
  auto env = environment(platform::StartArguments::Window::HiddenAtLogin);
  ASSERT_TRUE(setup_app(env));
  EXPECT_FALSE(shell_.is_window_visible(platform::kMainWindow));
  EXPECT_EQ(launch_at_login_.enable_calls, 0) << "an item that is off stays off";
}

TEST_F(SetupTest, HeldShortcutAndMissingRecallWindowOnlyWarn) {
  ferrowhistle::testing::LogCapture log;
  // The refusal has to be in place before setup asks for the chord; setup must still return
  // success with the chord missing.
  shortcuts_.refuse(*shortcuts::parse_shortcut("CommandOrControl+Shift+Space"));
  shell_.remove_window(platform::kRecallWindow);
  auto env = environment();
  ASSERT_TRUE(setup_app(env));
  EXPECT_NE(log.text().find("[SETUP] Could not register the recording shortcut (may be in use by another app): "),
            std::string::npos);
  EXPECT_NE(log.text().find("[SETUP] No recall window in this build; Quick Recall shortcut not registered"),
            std::string::npos);
  // Third, after the menu and the icon, just as in a run without warnings.
  EXPECT_EQ(steps_.at(2), "tracker");
}

// The program as it would be installed.
class InstalledLauncher final : public platform::ProgramLauncher {
 public:
  // The command the log tells the user to bind is derived from this path:
  // /opt/ferrowhistle/bin/ferrowhistle gives /opt/ferrowhistle/bin/ferrowhistle-ctl, followed by
  // --toggle-recording.
  std::expected<std::filesystem::path, std::string> current_executable() const override {
    return std::filesystem::path("/opt/ferrowhistle/bin/ferrowhistle");
  }
  std::expected<void, std::string> relaunch(const std::filesystem::path&) const override { return {}; }
};

// The "in use by another app" warning only where a chord the program grabs itself was refused;
// where the session passes the program no shortcut keys, the log says where to bind the command.
TEST_F(SetupTest, TheLogSaysWhatBecameOfTheShortcutInTheSessionsWords) {
  InstalledLauncher launcher;
  const std::string in_use = "[SETUP] Could not register the recording shortcut (may be in use by another app): ";
  const std::string bind = "[SETUP] This session passes no shortcut keys to programs: bind `";
  struct Case {
    const char* name;
    // The runner and the refusal set the scene; the three flags after them are what setup must
    // then log and register.
    platform::ShortcutRunner runner;
    bool refused;
    bool warns_in_use;
    bool says_bind;
    bool registered;
  };
  // Only the first row expects the warning about another app, as it needs both the program as
  // runner and a refusal. A refusal by the portal logs neither sentence, and with nobody running
  // shortcuts the chord stays unregistered though nothing refused it.
  const Case cases[] = {
      {"the program's own chord, held by another program", platform::ShortcutRunner::Program, true, true, false, false},
      {"the program's own chord", platform::ShortcutRunner::Program, false, false, false, true},
      {"the desktop's portal refuses it", platform::ShortcutRunner::DesktopPortal, true, false, false, false},
      {"nothing passes the program keys", platform::ShortcutRunner::Nobody, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ferrowhistle::testing::LogCapture log;
    // Made anew for each case, as the log capture is, so that a refusal, a registration or a line
    // of one case cannot satisfy the checks of the next. The shell, the dialogs and the state are
    // still the fixture's and shared by the four setups.
    platform::MemoryGlobalShortcuts shortcuts;
    shortcuts.run_by(c.runner);
    if (c.refused) shortcuts.refuse(*shortcuts::parse_shortcut("CommandOrControl+Shift+Space"));
    platform::Desktop desktop(shell_, facilities(shortcuts, &launcher));
    // Built over the same local shortcuts as the desktop above; with the fixture's one, setup
    // would register the chord on an object this case does not examine.
    RecordingShortcut recording(shortcuts, [] {});
    auto env = environment({}, &recording, &desktop);
    ASSERT_TRUE(setup_app(env));
    EXPECT_EQ(log.text().find(in_use) != std::string::npos, c.warns_in_use);
    EXPECT_EQ(log.text().find(bind) != std::string::npos, c.says_bind);
    if (c.says_bind) {
      EXPECT_NE(
          log.text().find(bind + "/opt/ferrowhistle/bin/ferrowhistle-ctl --toggle-recording` in the desktop's keyboard "
                                 "settings"),
          std::string::npos);
    }
    EXPECT_EQ(shortcuts.is_registered(*shortcuts::parse_shortcut("CommandOrControl+Shift+Space")), c.registered);
    EXPECT_EQ(log.text().find("X11"), std::string::npos);
  }
}

// A desktop portal that starts after setup: the shortcuts are registered with it then (once, and
// not again for a change of triggers only), and the pages are told each time.
TEST_F(SetupTest, ShortcutsAreRegisteredWhenTheDesktopStartsRunningThemAfterSetup) {
  const auto recording = *shortcuts::parse_shortcut(kDefaultRecordingShortcut);
  const auto recall = *shortcuts::parse_shortcut(kQuickRecallShortcut);
  // Counts over all events since the fixture was made, so the expected number grows: 1 after the
  // first announcement, 2 after the second.
  const auto told = [&] {
    int count = 0;
    for (const auto& event : shell_.events()) count += event.name == "desktop-shortcuts-changed" ? 1 : 0;
    return count;
  };
  ferrowhistle::testing::LogCapture log;
  shortcuts_.run_by(platform::ShortcutRunner::Nobody);
  auto env = environment();
  ASSERT_TRUE(setup_app(env));
  EXPECT_FALSE(shortcuts_.is_registered(recording));
  EXPECT_NE(log.text().find("This session passes no shortcut keys to programs"), std::string::npos);

  // Changing the runner tells nobody by itself; setup's listener hears of it through
  // announce_change.
  shortcuts_.run_by(platform::ShortcutRunner::DesktopPortal);
  // Announced from a thread other than the one that ran setup. The join ends that thread before
  // the checks, which do not wait further, so the chords must be registered by the time
  // announce_change returns.
  std::thread([&] { shortcuts_.announce_change(); }).join();
  EXPECT_TRUE(shortcuts_.is_registered(recording));
  EXPECT_TRUE(shortcuts_.is_registered(recall));
  EXPECT_EQ(told(), 1);
  EXPECT_NE(log.text().find("[SETUP] The desktop runs the shortcuts another way now: registering them again"),
            std::string::npos);

  // Taken after the portal's registrations, as the base for the next check: the runner stays the
  // same, so new triggers must leave this number alone while the pages still get their event.
  const int registrations = shortcuts_.registrations();
  shortcuts_.assign_triggers("Alt+D");
  shortcuts_.announce_change();
  EXPECT_EQ(shortcuts_.registrations(), registrations);
  EXPECT_EQ(told(), 2);
}

TEST_F(SetupTest, FatalErrorIsRecordedShownAndTheProgramKeepsRunning) {
  database_result_ = std::unexpected(std::string("Failed to initialize database: disk full"));
  auto env = environment();
  // Unlike setup_app it returns nothing to check: the failure shows in the dialog and the crash
  // log.
  run_setup_guarded(env);
  // Ends at the step that failed; "idle-unload", which follows the database in a full run, is
  // missing.
  EXPECT_EQ(steps_, (std::vector<std::string>{"tray-menu", "tray-icon:quit", "tracker", "database"}));
  EXPECT_FALSE(shortcuts_.is_registered(*shortcuts::parse_shortcut("CommandOrControl+Shift+Space")));
  ASSERT_EQ(dialogs_.shown().size(), 1u);
  EXPECT_EQ(dialogs_.shown()[0].title, "Ferrowhistle could not start");
  EXPECT_TRUE(dialogs_.shown()[0].message.ends_with("\n\nDetails: Failed to initialize database: disk full"));
  // Lies directly in the folder TMPDIR names, not in the data folder. If it were missing, the line
  // would stay empty and the comparison would fail.
  std::ifstream crash(folder_ / "ferrowhistle-crash.log");
  std::string line;
  std::getline(crash, line);
  EXPECT_EQ(line, "SETUP ERROR: Failed to initialize database: disk full");
}

TEST_F(SetupTest, NoWindowIconStopsSetupBeforeTheTrayIconAndTheShortcuts) {
  ferrowhistle::testing::LogCapture log;
  has_window_icon_ = false;
  auto env = environment();
  run_setup_guarded(env);
  // The icon is looked for after the menu is built but before the tray icon is made, so one step
  // remains.
  EXPECT_EQ(steps_, (std::vector<std::string>{"tray-menu"}));
  EXPECT_NE(log.text().find("[SETUP] Tray menu built, creating tray icon..."), std::string::npos);
  EXPECT_NE(log.text().find("[SETUP] FATAL ERROR: No default window icon found"), std::string::npos);
  EXPECT_FALSE(shortcuts_.is_registered(*shortcuts::parse_shortcut("CommandOrControl+Shift+Space")));
  ASSERT_EQ(dialogs_.shown().size(), 1u);
}

TEST(RetiredPolishModelTest, DeletesPartialDownloadsAndReportsTheSize) {
  const ferrowhistle::test::TempFolder temp;
  const fs::path data = temp.path();
  fs::create_directories(data / "models");
  // The temporary stream closes at the end of the statement, so the full size is on disk before
  // the deletion measures it. The 1,250,000 bytes are logged as 1.2 MB, and as 0.00 GB in the
  // total.
  std::ofstream(data / "models" / "qwen2.5-3b-instruct-q4_k_m.gguf.part") << std::string(1'250'000, 'x');
  // Another model in the same folder, which must survive.
  std::ofstream(data / "models" / "ggml-base.bin") << "keep";
  ferrowhistle::testing::LogCapture log;
  delete_retired_polish_model(data);
  EXPECT_FALSE(fs::exists(data / "models" / "qwen2.5-3b-instruct-q4_k_m.gguf.part"));
  EXPECT_TRUE(fs::exists(data / "models" / "ggml-base.bin"));
  EXPECT_EQ(log.text(),
            "AI polish was removed: deleted its model file qwen2.5-3b-instruct-q4_k_m.gguf.part (1.2 MB freed)\n"
            "AI polish model cleanup freed 0.00 GB");
  log.clear();
  // With nothing left to delete, not even the total is logged.
  delete_retired_polish_model(data);
  EXPECT_EQ(log.text(), "");
}

// Each reading is compared with the one before it, not with the start: 75 s after the start is
// only 60 s after the reading at 15 s, and exactly 60 s does not count. One nanosecond more does.
// A step back is no wake, and after a wake the next reading, 15 s on, is ordinary again.
TEST(WakeDetectorTest, OnlyAForwardJumpOfMoreThanAMinuteCounts) {
  using namespace std::chrono;
  const system_clock::time_point start{seconds(1'000'000)};
  WakeDetector detector(start);
  EXPECT_FALSE(detector.woke(start + seconds(15)));
  EXPECT_FALSE(detector.woke(start + seconds(75))) << "exactly 60 s";
  EXPECT_TRUE(detector.woke(start + seconds(135) + nanoseconds(1)));
  EXPECT_FALSE(detector.woke(start + seconds(100))) << "clock set back";
  EXPECT_TRUE(detector.woke(start + minutes(6)));
  EXPECT_FALSE(detector.woke(start + minutes(6) + seconds(15)));
}

TEST(PeriodicTest, FirstTickAfterTheDelayThenEveryPeriod) {
  asio::io_context io;
  std::vector<std::chrono::steady_clock::time_point> ticks;
  const auto start = std::chrono::steady_clock::now();
  run_periodic(io, std::chrono::milliseconds(30), std::chrono::milliseconds(10), [&] {
    ticks.push_back(std::chrono::steady_clock::now());
    // The timer keeps setting itself again, so without this stop io.run() would not return.
    if (ticks.size() == 3) io.stop();
  });
  io.run();
  ASSERT_EQ(ticks.size(), 3u);
  // Only lower bounds are checked: a busy machine can delay a tick, but not bring it forward.
  EXPECT_GE(ticks[0] - start, std::chrono::milliseconds(30));
  EXPECT_GE(ticks[2] - ticks[1], std::chrono::milliseconds(10));
}

}  // namespace
