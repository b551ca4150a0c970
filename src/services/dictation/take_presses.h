#pragma once
// What a press of the recording toggle does to the take, the one place for every route: the
// desktop's key (the recording shortcut forwards it), the command line through the running
// program's socket, the tray. A press starts a take, stops the one recording, or is told why it
// did neither; a take recorded by presses while the program started is taken over once the take
// path is ready. While it is not, the presses held at the start (StartupPresses) are the front:
// every press goes through them and runs here in turn.
#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/page_event.h"
#include "platform/request_outcome.h"
#include "services/dictation/early_take.h"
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
class DesktopApps;
}  // namespace platform

// The presses as the pages hear them: a take stops, a take started, or the sentence saying why it
// could not start.
inline constexpr pages::Event<void> kGlobalToggleRecordingEvent{"global-toggle-recording"};
inline constexpr pages::Event<void> kGlobalRecordingStartedEvent{"global-recording-started"};
inline constexpr pages::Event<std::string> kGlobalRecordingErrorEvent{"global-recording-error", pages::types::text};
// The microphone stopped by itself while a take recorded (its device was pulled out): the take
// ends with what it kept, and until a press or Check Again opens one, there is no microphone.
inline constexpr pages::Event<void> kMicrophoneStoppedEvent{"microphone-stopped"};

// What a press needs of dictation and of the overlay, filled in by their owners: every hook is
// required, so a press that could leave its take to the watchdog does not compile.
struct RecordingActions {
  // Starts a take for the system-wide path with automatic punctuation; the error is for the user.
  RequiredHook<std::expected<void, std::string>()> start_recording;
  // Releases the microphone if the take is still recording 10 seconds later.
  RequiredHook<void()> spawn_stop_watchdog;
  RequiredHook<std::expected<void, std::string>()> show_overlay;
  // Finishes a take a press started (stop, transcribe, paste, report) on the calling thread; a
  // take the window started is left to the window.
  RequiredHook<void()> finish_take;
  // Starts the take on what the microphone recorded since a press during the program's start (it
  // may record still); the error is for the user.
  RequiredHook<std::expected<void, std::string>()> adopt_recording;
  // At a stop: the sentence for whoever pressed when the take holds no sound at all.
  RequiredHook<std::optional<std::string>()> nothing_recorded;
};

// What a press did, for whoever pressed from the command line: as the socket answers it.
using PressOutcome = platform::InstanceAnswer;
// Whoever waits for a press's outcome: told once. A press nobody waits for any more is not run.
struct PressReply {
  std::function<bool()> still_wanted;
  std::function<void(const PressOutcome&)> tell;
};

// A press this soon after the last one taken is a bounce of the key.
inline constexpr std::chrono::milliseconds kToggleDebounce{100};

namespace dictation {

class StartupPresses;

class TakePresses {
 public:
  // `is_recording` and `stop_requested` are the dictation area's flags of the take being recorded.
  TakePresses(Guarded<bool>& is_recording, std::atomic<bool>& stop_requested, const engine::TakeProgress& takes,
              paste::PasteTargetState& targets, platform::Shell& shell, platform::DesktopApps& apps,
              TaskRuntime& runtime, RecordingActions actions);

  // The presses held while the program starts come first, until they hand the take path over.
  void front_with(std::weak_ptr<StartupPresses> front) { front_ = std::move(front); }

  // A press from any route, told its outcome through `reply`; returns at once. A press within
  // kToggleDebounce of the last one taken is a bounce.
  void press(std::optional<PressReply> reply = std::nullopt);
  // The same for a press the front let through (it asked already): on the runtime's threads.
  void press_past_front(std::optional<PressReply> reply);
  // One press on the calling thread, past the front, its stopped take finished before it returns.
  void press_here(const std::optional<PressReply>& reply = std::nullopt);
  // A press held while the program started, on the calling thread after the ones before it: a
  // press of its own (no bounce of another), whose stopped take is finished on a thread of its own
  // so that the presses after it are answered meanwhile.
  void press_in_turn(const std::optional<PressReply>& reply);
  // The take path is ready: a take recorded by presses during the start becomes the take (and is
  // finished when they stopped it already), on the calling thread. Taking it over is no press.
  void adopt(EarlyTake::Handed handed);
  // The microphone stopped by itself while the take recorded (its device was pulled out): the take
  // ends as a stop's press ends it, with what it kept; returns at once. No press: nothing is
  // started, and a take the start's presses hold is left to their next press.
  void microphone_stopped();

 private:
  using Tell = std::function<void(const PressOutcome&)>;
  enum class Finish { Here, Elsewhere };
  void run(bool debounce, const Tell& tell, Finish finish);
  // False for a bounce of the last press taken (told so).
  bool taken(bool debounce, const Tell& tell);
  void start(const Tell& tell);
  void stop(const Tell& tell, Finish finish);
  // What follows a start, the take's own or one taken over; false when it did not start.
  bool started(const std::expected<void, std::string>& started, std::unique_lock<std::mutex> start_turn,
               const Tell& tell);

  Guarded<bool>& is_recording_;
  std::atomic<bool>& stop_requested_;
  const engine::TakeProgress& takes_;
  paste::PasteTargetState& targets_;
  platform::Shell& shell_;
  platform::DesktopApps& apps_;
  TaskRuntime& runtime_;
  RecordingActions actions_;
  std::weak_ptr<StartupPresses> front_;
  // Presses arrive on the runtime's threads.
  Guarded<std::optional<std::chrono::steady_clock::time_point>> last_press_;
  // A take a press stopped is being finished: presses meanwhile are told so.
  std::atomic<bool> finishing_{false};
  // Held by a start from before the microphone starts until the program in front is known: a stop
  // pressed meanwhile waits for it, so that its take knows where its text goes.
  std::mutex start_turn_;
};

}  // namespace dictation
}  // namespace ferrowhistle
