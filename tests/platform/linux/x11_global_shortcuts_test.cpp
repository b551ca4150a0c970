#include <gtest/gtest.h>
// X11's macros (None, Status, ...) must come after GoogleTest's headers.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "platform/linux/x11/x11_global_shortcuts.h"
#include "platform/linux/x11/x11_input_events.h"
#include "platform/linux/x11/x11_input_monitor.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "services/shortcuts/hotkey_markers.h"
#include "services/shortcuts/shortcut.h"
#include "support/eventually.h"
#include "xvfb.h"

using namespace ferrowhistle::platform;

namespace {

// Types a chord through XTest on its own connection, as a user's keyboard would.
void type_chord(const std::string& display_name, const std::vector<const char*>& keys) {
  Display* display = XOpenDisplay(display_name.c_str());
  ASSERT_NE(display, nullptr);
  std::vector<KeyCode> codes;
  for (const char* key : keys) codes.push_back(XKeysymToKeycode(display, XStringToKeysym(key)));
  for (KeyCode code : codes) XTestFakeKeyEvent(display, code, True, CurrentTime);
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) XTestFakeKeyEvent(display, *it, False, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
}

TEST(X11GlobalShortcutsTest, GrabbedChordReceivesSyntheticPressAndRelease) {
  ferrowhistle::testing::Xvfb server;
  ASSERT_TRUE(server.running()) << "Xvfb did not start";
  auto shortcuts = X11GlobalShortcuts::open(server.display().c_str());
  ASSERT_NE(shortcuts, nullptr);

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<KeyState> seen;
  int markers = 0;
  const KeyChord chord{kControl | kShift, "space"};
  ASSERT_TRUE(shortcuts->register_chord(chord, [&](const KeyChord& fired, KeyState state) {
    EXPECT_EQ(fired, chord);
    std::lock_guard lock(mutex);
    seen.push_back(state);
    changed.notify_all();
  }));
  EXPECT_TRUE(shortcuts->is_registered(chord));
  EXPECT_FALSE(shortcuts->register_chord(chord, {})) << "a chord is registered once";

  // Keys typed before the marker chord have been handled once the marker's press arrives: the
  // typing connection syncs with the server before it closes, the server delivers the events in
  // that order, and the listener handles them in order.
  const KeyChord marker{kControl, "f2"};
  ASSERT_TRUE(shortcuts->register_chord(marker, [&](const KeyChord&, KeyState state) {
    if (state != KeyState::Pressed) return;
    std::lock_guard lock(mutex);
    ++markers;
    changed.notify_all();
  }));
  const auto seen_after_a_marker = [&] {
    int expected = 0;
    {
      std::lock_guard lock(mutex);
      expected = markers + 1;
    }
    type_chord(server.display(), {"Control_L", "F2"});
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return markers == expected; }));
    return seen;
  };

  type_chord(server.display(), {"Control_L", "Shift_L", "space"});
  EXPECT_EQ(seen_after_a_marker(), (std::vector<KeyState>{KeyState::Pressed, KeyState::Released}));

  // A chord without Shift is not ours.
  type_chord(server.display(), {"Control_L", "space"});
  EXPECT_EQ(seen_after_a_marker().size(), 2u);

  // Nor is one that was unregistered.
  ASSERT_TRUE(shortcuts->unregister_chord(chord));
  EXPECT_FALSE(shortcuts->is_registered(chord));
  type_chord(server.display(), {"Control_L", "Shift_L", "space"});
  EXPECT_EQ(seen_after_a_marker().size(), 2u);
}

// A chord held down: the keyboard repeats it (quickly here) as further presses, which the display
// shows, and the program takes them all for one press; after its release the chord is pressed
// again as usual.
TEST(X11GlobalShortcutsTest, AChordHeldDownIsOnePressHoweverLongTheKeyboardRepeatsIt) {
  ferrowhistle::testing::Xvfb server;
  ASSERT_TRUE(server.running());
  auto shortcuts = X11GlobalShortcuts::open(server.display().c_str());
  ASSERT_NE(shortcuts, nullptr);
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<KeyState> seen;
  int markers = 0;
  ASSERT_TRUE(shortcuts->register_chord({kControl | kShift, "space"}, [&](const KeyChord&, KeyState state) {
    std::lock_guard lock(mutex);
    seen.push_back(state);
  }));
  ASSERT_TRUE(shortcuts->register_chord({kControl, "f2"}, [&](const KeyChord&, KeyState state) {
    if (state != KeyState::Pressed) return;
    std::lock_guard lock(mutex);
    ++markers;
    changed.notify_all();
  }));
  const auto seen_after_a_marker = [&] {
    int expected = 0;
    {
      std::lock_guard lock(mutex);
      expected = markers + 1;
    }
    type_chord(server.display(), {"Control_L", "F2"});
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return markers == expected; }));
    return seen;
  };

  X11InputMonitor display_keys(server.display().c_str());
  std::atomic<int> keys_down{0};
  InputNotices notices;
  notices.key_down = [&](const MonitoredKeyDown&) { ++keys_down; };
  ASSERT_TRUE(display_keys.open(std::move(notices)));
  std::thread watching([&] { display_keys.run(); });

  Display* keyboard = XOpenDisplay(server.display().c_str());
  ASSERT_NE(keyboard, nullptr);
  XAutoRepeatOn(keyboard);
  ASSERT_TRUE(XkbSetAutoRepeatRate(keyboard, XkbUseCoreKbd, 30, 10));
  std::vector<KeyCode> chord;
  for (const char* key : {"Control_L", "Shift_L", "space"})
    chord.push_back(XKeysymToKeycode(keyboard, XStringToKeysym(key)));
  for (const KeyCode code : chord) XTestFakeKeyEvent(keyboard, code, True, CurrentTime);
  XSync(keyboard, False);
  // The three keys' presses, then the space bar's repeats.
  EXPECT_TRUE(ferrowhistle::testing::eventually([&] { return keys_down.load() >= 3 + 20; }));
  for (auto it = chord.rbegin(); it != chord.rend(); ++it) XTestFakeKeyEvent(keyboard, *it, False, CurrentTime);
  XSync(keyboard, False);
  XCloseDisplay(keyboard);
  EXPECT_EQ(seen_after_a_marker(), (std::vector<KeyState>{KeyState::Pressed, KeyState::Released}));

  type_chord(server.display(), {"Control_L", "Shift_L", "space"});
  EXPECT_EQ(seen_after_a_marker(),
            (std::vector<KeyState>{KeyState::Pressed, KeyState::Released, KeyState::Pressed, KeyState::Released}));
  display_keys.stop();
  watching.join();
}

TEST(X11GlobalShortcutsTest, SuperIsGrabbedAsSuperAndNotAsCtrl) {
  ferrowhistle::testing::Xvfb server;
  ASSERT_TRUE(server.running());
  auto shortcuts = X11GlobalShortcuts::open(server.display().c_str());
  ASSERT_NE(shortcuts, nullptr);
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> presses;
  const auto record = [&](const KeyChord& chord, KeyState state) {
    if (state != KeyState::Pressed) return;
    std::lock_guard lock(mutex);
    presses.push_back(chord.modifiers == kSuper ? "super" : "marker");
    changed.notify_all();
  };
  ASSERT_TRUE(shortcuts->register_chord({kSuper, "k"}, record));
  ASSERT_TRUE(shortcuts->register_chord({kShift | kOption, "f2"}, record));

  // Ctrl+K first, then a marker chord: by the time the marker arrives, Ctrl+K has been handled.
  type_chord(server.display(), {"Control_L", "k"});
  type_chord(server.display(), {"Shift_L", "Alt_L", "F2"});
  type_chord(server.display(), {"Super_L", "k"});
  std::unique_lock lock(mutex);
  ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return presses.size() == 2; }));
  EXPECT_EQ(presses, (std::vector<std::string>{"marker", "super"}));
}

TEST(X11GlobalShortcutsTest, ChordHeldByAnotherClientIsRefused) {
  ferrowhistle::testing::Xvfb server;
  ASSERT_TRUE(server.running());
  auto first = X11GlobalShortcuts::open(server.display().c_str());
  auto second = X11GlobalShortcuts::open(server.display().c_str());
  ASSERT_TRUE(first && second);
  const KeyChord chord{kControl | kOption, "f12"};
  ASSERT_TRUE(first->register_chord(chord, [](const KeyChord&, KeyState) {}));
  const auto refused = second->register_chord(chord, [](const KeyChord&, KeyState) {});
  ASSERT_FALSE(refused);
  EXPECT_FALSE(second->is_registered(chord));
}

// Two editions' shortcut texts conflict exactly when the second edition's grab is refused because
// the first holds the same keys: the marker comparison must agree with the server.
TEST(X11GlobalShortcutsTest, MarkerComparisonAgreesWithWhatTheServerGrabs) {
  ferrowhistle::testing::Xvfb server;
  ASSERT_TRUE(server.running());
  auto first = X11GlobalShortcuts::open(server.display().c_str());
  auto second = X11GlobalShortcuts::open(server.display().c_str());
  ASSERT_TRUE(first && second);
  const struct {
    const char* first;
    const char* second;
  } pairs[] = {
      {"CommandOrControl+Shift+Space", "Ctrl+Shift+Space"},
      {"CommandOrControl+Shift+Space", "control+shift+space"},
      {"CommandOrControl+Shift+Space", "Super+Shift+Space"},
      {"CommandOrControl+Shift+Space", "Cmd+Shift+Space"},
      {"CmdOrCtrl+Shift+Space", "Shift+CommandOrControl+Space"},
      {"Cmd+Shift+Return", "Meta+Shift+Enter"},
      {"Alt+Shift+K", "Option+Shift+K"},
      {"Alt+Shift+K", "Ctrl+Alt+Shift+K"},
      {"CommandOrControl+Shift+V", "CommandOrControl+Shift+Space"},
  };
  for (const auto& pair : pairs) {
    const auto chord = *ferrowhistle::shortcuts::parse_shortcut(pair.first);
    const auto other = *ferrowhistle::shortcuts::parse_shortcut(pair.second);
    ASSERT_TRUE(first->register_chord(chord, [](const KeyChord&, KeyState) {})) << pair.first;
    const bool server_refused = !second->register_chord(other, [](const KeyChord&, KeyState) {});
    const bool markers_conflict = ferrowhistle::hotkeys::parse_marker_hotkey(pair.first) ==
                                  ferrowhistle::hotkeys::parse_marker_hotkey(pair.second);
    EXPECT_EQ(markers_conflict, server_refused) << pair.first << " against " << pair.second;
    (void)first->unregister_chord(chord);
    (void)second->unregister_chord(other);
  }
}

// The presses of the program's own chords reach no other program: the input counters leave them
// out, so that after a take started and stopped with the shortcut "scratch that" still sees that
// nothing was typed since the dictation, while any other key, a chord held down aside, counts.
TEST(X11GlobalShortcutsTest, TheInputCountersLeaveOutThePressesOfTheProgramsOwnChords) {
  ferrowhistle::testing::Xvfb server;
  ASSERT_TRUE(server.running());
  auto shortcuts = X11GlobalShortcuts::open(server.display().c_str());
  ASSERT_NE(shortcuts, nullptr);
  std::mutex mutex;
  std::condition_variable changed;
  int presses = 0;
  ASSERT_TRUE(shortcuts->register_chord({kControl | kShift, "space"}, [&](const KeyChord&, KeyState state) {
    if (state != KeyState::Pressed) return;
    std::lock_guard lock(mutex);
    ++presses;
    changed.notify_all();
  }));
  auto counters = X11InputEventCounters::open(server.display().c_str(), shortcuts->chord_presses());
  ASSERT_NE(counters, nullptr);
  const auto before = counters->read();
  ASSERT_TRUE(before);

  type_chord(server.display(), {"Control_L", "Shift_L", "space"});
  type_chord(server.display(), {"Control_L", "Shift_L", "space"});
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return presses == 2; }));
  }
  EXPECT_EQ(counters->read()->total(), before->total()) << "the take's start and stop are the program's own";

  for (const char* key : {"Left", "Home", "BackSpace", "s"}) type_chord(server.display(), {key});
  type_chord(server.display(), {"Control_L", "space"});  // not one of the program's chords
  EXPECT_EQ(counters->read()->total(), before->total() + 5);
}

}  // namespace

#include "core/task_runtime.h"
#include "services/dictation/take_presses.h"
#include "services/engine/take_progress.h"
#include "services/paste/paste_targets.h"
#include "services/shortcuts/recording_shortcut.h"
#include "services/shortcuts/shortcut.h"
#include "support/eventually.h"
#include "support/idle_recording_actions.h"
#include "support/manual_clock.h"
#include "support/platform/memory_desktop_apps.h"
#include "support/platform/memory_shell.h"
#include "util/guarded.h"

namespace {

TEST(X11RecordingShortcutTest, ARealKeyPressTogglesATake) {
  ferrowhistle::testing::Xvfb server;
  ASSERT_TRUE(server.running());
  auto shortcuts = X11GlobalShortcuts::open(server.display().c_str());
  ASSERT_NE(shortcuts, nullptr);
  ferrowhistle::Guarded<bool> is_recording{false};
  MemoryShell shell;
  MemoryDesktopApps apps;
  auto clock = std::make_shared<ferrowhistle::testing::ManualClock>();
  ferrowhistle::TaskRuntime runtime(1, 1, clock);
  std::mutex mutex;
  std::condition_variable changed;
  int starts = 0;
  ferrowhistle::RecordingActions actions = ferrowhistle::testing::idle_recording_actions();
  actions.start_recording = [&]() -> std::expected<void, std::string> {
    is_recording.set(true);
    std::lock_guard lock(mutex);
    ++starts;
    changed.notify_all();
    return {};
  };
  const ferrowhistle::engine::TakeProgress takes;
  ferrowhistle::paste::PasteTargetState targets;
  std::atomic<bool> stop_requested = false;
  ferrowhistle::dictation::TakePresses presses(is_recording, stop_requested, takes, targets, shell, apps, runtime,
                                               actions);
  ferrowhistle::RecordingShortcut recording(*shortcuts, [&presses] { presses.press(); });
  ASSERT_TRUE(recording.register_shortcut(*ferrowhistle::shortcuts::parse_shortcut("CommandOrControl+Shift+Space")));

  type_chord(server.display(), {"Control_L", "Shift_L", "space"});
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return starts == 1; }));
  }
  // The second press stops the take; one at once would count as a bounce of the key.
  clock->advance(ferrowhistle::kToggleDebounce);
  type_chord(server.display(), {"Control_L", "Shift_L", "space"});
  ferrowhistle::testing::eventually([&] { return stop_requested.load(); });
  shortcuts->unregister_all();  // as the program does: no press reaches what is torn down below
  runtime.stop();
  EXPECT_TRUE(stop_requested.load());
  EXPECT_EQ(starts, 1);
}

}  // namespace
