#pragma once
// The recording shortcut: its registration with the global-shortcut facility, the start/stop
// toggle that runs on each press, and replacing the shortcut at run time.
#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/page_event.h"
#include "services/shortcuts/shortcut.h"
#include "util/guarded.h"
#include "util/required_hook.h"

namespace ferrowhistle::engine {
struct TakeProgress;
}
namespace ferrowhistle::paste {
struct PasteTargetState;
}

namespace ferrowhistle {
class TaskRuntime;
namespace platform {
class Shell;
class GlobalShortcuts;
class DesktopApps;
}  // namespace platform

// The recording shortcut's presses as the pages hear them: a take stops, a take started, or the
// sentence saying why it could not start.
inline constexpr pages::Event<void> kGlobalToggleRecordingEvent{"global-toggle-recording"};
inline constexpr pages::Event<void> kGlobalRecordingStartedEvent{"global-recording-started"};
inline constexpr pages::Event<std::string> kGlobalRecordingErrorEvent{"global-recording-error", pages::types::text};
// What runs the shortcuts, or the triggers the desktop assigned them, changed after start (a
// desktop portal that started after the program): the pages ask again.
inline constexpr pages::Event<void> kDesktopShortcutsChangedEvent{"desktop-shortcuts-changed"};

inline constexpr std::string_view kDefaultRecordingShortcut = "CommandOrControl+Shift+Space";
inline constexpr std::string_view kQuickRecallShortcut = "CommandOrControl+Shift+V";
inline constexpr std::string_view kDesktopRunsTheShortcut =
    "Your desktop runs this shortcut. To change it, use your desktop's keyboard settings.";

// What the toggle needs of dictation and of the overlay, filled in by their owners: every hook is
// required, so a toggle that could leave its take to the watchdog does not compile.
struct RecordingActions {
  // Starts a take for the system-wide path with automatic punctuation; the error is for the user.
  RequiredHook<std::expected<void, std::string>()> start_recording;
  // Releases the microphone if the take is still recording 10 seconds later.
  RequiredHook<void()> spawn_stop_watchdog;
  RequiredHook<std::expected<void, std::string>()> show_overlay;
  // Finishes a take the shortcut started (stop, transcribe, paste, report) on the calling thread;
  // a take the window started is left to the window.
  RequiredHook<void()> finish_take;
  // Starts the take on what the microphone recorded since a press during the program's start (it
  // may record still); the error is for the user.
  RequiredHook<std::expected<void, std::string>()> adopt_recording;
  // At a stop: the sentence for whoever pressed when the take holds no sound at all.
  RequiredHook<std::optional<std::string>()> nothing_recorded;
};

// What a press did, for whoever pressed from the command line.
struct PressOutcome {
  enum class Kind { Started, Stopped, NotDone };
  Kind kind = Kind::NotDone;
  std::string reason;  // why not

  bool operator==(const PressOutcome&) const = default;
};
// Whoever waits for a press's outcome: told once. A press nobody waits for any more is not run.
struct PressReply {
  std::function<bool()> still_wanted;
  std::function<void(const PressOutcome&)> tell;
};

// What presses during the program's start recorded before the take path was ready.
enum class EarlyRecording { Nothing, Recording, Stopped };

// A press this soon after the last one taken is a bounce of the key.
inline constexpr std::chrono::milliseconds kToggleDebounce{100};

class RecordingShortcut {
 public:
  // `is_recording` and `stop_requested` are the dictation area's flags of the take being recorded.
  RecordingShortcut(Guarded<bool>& is_recording, std::atomic<bool>& stop_requested, const engine::TakeProgress& takes,
                    paste::PasteTargetState& targets, platform::Shell& shell, platform::GlobalShortcuts& shortcuts,
                    platform::DesktopApps& apps, TaskRuntime& runtime, RecordingActions actions);

  // "Failed to register shortcut: {}" when the facility refuses.
  std::expected<void, std::string> register_shortcut(const shortcuts::Shortcut& shortcut);
  // Runs on the facility's thread: only hands a press on, to press() or to the route given.
  void on_recording_shortcut(const shortcuts::Shortcut& shortcut, platform::KeyState state);
  // Where the key's presses go instead of press(): the presses held while the program starts, which
  // hand them back. Set before the shortcut is registered.
  void route_key_presses(std::function<void()> route) { key_route_ = std::move(route); }
  // A press of the shortcut, from the desktop or from the command line (told its outcome through
  // `reply`): the toggle runs on the runtime.
  void press(std::optional<PressReply> reply = std::nullopt);
  // The take path is ready: a take recorded by presses during the start becomes the take (and is
  // finished when they stopped it already), on the calling thread. Taking it over is no press.
  void adopt_early_recording(EarlyRecording early);
  // A press held while the program started, run now on the calling thread, after the ones before
  // it: a press of its own (no bounce of another), whose stopped take is finished elsewhere so
  // that the presses after it are answered meanwhile.
  void press_in_turn(const std::optional<PressReply>& reply) { run_press(false, reply, true); }
  // One press: stop a running take, ignore the press while a take is processed, or start one. A
  // press within kToggleDebounce of the last one taken is ignored.
  void toggle_recording_from_hotkey() { toggle(true); }
  // The body of change_global_shortcut.
  std::expected<void, std::string> change_global_shortcut(std::string_view text);

  // The shortcut's text as last set (the default until a change); shared with the heartbeat
  // marker's thread, which outlives this object.
  std::string text() const { return text_->get(); }
  std::shared_ptr<Guarded<std::string>> shared_text() const { return text_; }

 private:
  using Tell = std::function<void(const PressOutcome&)>;
  // `finish_elsewhere`: a stop's take is finished on a thread of its own, so that the presses after
  // it are answered meanwhile.
  void toggle(bool debounce, const Tell& tell = {}, bool adopting = false, bool finish_elsewhere = false);
  void run_press(bool debounce, const std::optional<PressReply>& reply, bool finish_elsewhere = false);

  Guarded<bool>& is_recording_;
  std::atomic<bool>& stop_requested_;
  const engine::TakeProgress& takes_;
  paste::PasteTargetState& targets_;
  platform::Shell& shell_;
  platform::GlobalShortcuts& shortcuts_;
  platform::DesktopApps& apps_;
  TaskRuntime& runtime_;
  RecordingActions actions_;
  // Presses arrive on the runtime's threads.
  Guarded<std::optional<std::chrono::steady_clock::time_point>> last_toggle_;
  std::function<void()> key_route_;
  // A take this shortcut stopped is being finished: presses meanwhile are told so.
  std::atomic<bool> finishing_{false};
  // Held by a start from before the microphone starts until the program in front is known: a stop
  // pressed meanwhile waits for it, so that its take knows where its text goes.
  std::mutex start_turn_;
  std::shared_ptr<Guarded<std::string>> text_ =
      std::make_shared<Guarded<std::string>>(std::string(kDefaultRecordingShortcut));
};

}  // namespace ferrowhistle
