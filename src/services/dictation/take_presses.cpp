#include "services/dictation/take_presses.h"

#include "core/log.h"
#include "core/task_runtime.h"
#include "platform/shell.h"
#include "services/dictation/press_rule.h"
#include "services/dictation/press_texts.h"
#include "services/dictation/startup_presses.h"
#include "services/engine/take_progress.h"
#include "services/paste/paste_targets.h"

namespace ferrowhistle::dictation {
namespace {

constexpr log::Logger kLog{"ferrowhistle::app::recording_shortcut"};

template <class Event, class... Payload>
void emit_to_every_window(platform::Shell& shell, const Event& event, const Payload&... payload) {
  try {
    shell.emit_all(event, payload...);
  } catch (const std::exception&) {
    // A window that cannot be reached changes nothing about the take.
  }
}

void told(const std::function<void(const PressOutcome&)>& tell, platform::Outcome outcome, std::string reason = {}) {
  if (tell) tell(PressOutcome{outcome, std::move(reason)});
}

}  // namespace

TakePresses::TakePresses(Guarded<bool>& is_recording, std::atomic<bool>& stop_requested,
                         const engine::TakeProgress& takes, paste::PasteTargetState& targets, platform::Shell& shell,
                         platform::DesktopApps& apps, TaskRuntime& runtime, RecordingActions actions)
    : is_recording_(is_recording),
      stop_requested_(stop_requested),
      takes_(takes),
      targets_(targets),
      shell_(shell),
      apps_(apps),
      runtime_(runtime),
      actions_(std::move(actions)) {}

void TakePresses::press(std::optional<PressReply> reply) {
  if (auto front = front_.lock(); front && front->hold(reply)) return;
  press_past_front(std::move(reply));
}

void TakePresses::press_past_front(std::optional<PressReply> reply) {
  runtime_.spawn([this, reply = std::move(reply)] { press_here(reply); });
}

void TakePresses::press_here(const std::optional<PressReply>& reply) {
  // Its client gave up while the press waited for a thread: it is not run late.
  if (reply && reply->still_wanted && !reply->still_wanted()) {
    kLog.warn("[Hotkey] Dropped a press from the command line: nobody waits for it any more");
    return;
  }
  run(true, reply ? reply->tell : Tell{}, Finish::Here);
}

void TakePresses::press_in_turn(const std::optional<PressReply>& reply) {
  if (reply && reply->still_wanted && !reply->still_wanted()) {
    kLog.warn("[Hotkey] Dropped a press from the command line: nobody waits for it any more");
    return;
  }
  run(false, reply ? reply->tell : Tell{}, Finish::Elsewhere);
}

void TakePresses::run(bool debounce, const Tell& tell, Finish finish) {
  if (!taken(debounce, tell)) return;
  switch (press_action({.stopped_take_finishing = finishing_.load(std::memory_order_acquire),
                        .recording = is_recording_.get(),
                        .transcribing = takes_.processing.load(std::memory_order_acquire)})) {
    case PressAction::TellStillFinishing:
      kLog.info("[Hotkey] Ignored: previous take is still processing");
      told(tell, platform::Outcome::NotDone, std::string(kStillProcessingText));
      return;
    case PressAction::Stop:
      stop(tell, finish);
      return;
    case PressAction::Start:
      start(tell);
      return;
  }
}

bool TakePresses::taken(bool debounce, const Tell& tell) {
  const auto now = runtime_.clock().steady_now();
  auto last = last_press_.lock();
  if (debounce && *last && now - **last < kToggleDebounce) {
    kLog.info("[Hotkey] Ignored: pressed again within {} ms", kToggleDebounce.count());
    told(tell, platform::Outcome::NotDone, "Pressed again too soon: the press was taken for a bounce of the key.");
    return false;
  }
  *last = now;
  return true;
}

void TakePresses::stop(const Tell& tell, Finish finish) {
  { const std::lock_guard started(start_turn_); }
  const auto front = paste::frontmost_app(apps_);
  const auto start = paste::stored_previous_app(targets_);
  kLog.info("[Paste target] stop: front={} start={}", front ? front->name : "Ferrowhistle or none",
            start ? start->name : "none");
  targets_.stop_target.set(front ? paste::StopTarget(*front) : paste::StopTarget(paste::OwnOrNone{}));
  kLog.info("[Hotkey] Stopping recording...");
  stop_requested_.store(true, std::memory_order_release);
  if (auto nothing = actions_.nothing_recorded()) {
    told(tell, platform::Outcome::NotDone, std::move(*nothing));
  } else {
    told(tell, platform::Outcome::RecordingStopped);
  }
  emit_to_every_window(shell_, kGlobalToggleRecordingEvent);
  // Only a guard: the take is finished here, unless the window started it and stops it itself.
  actions_.spawn_stop_watchdog();
  finishing_.store(true, std::memory_order_release);
  const auto finish_take = [this] {
    actions_.finish_take();
    finishing_.store(false, std::memory_order_release);
  };
  if (finish == Finish::Elsewhere) {
    runtime_.spawn(finish_take);
    return;
  }
  finish_take();
}

void TakePresses::start(const Tell& tell) {
  targets_.stop_target.set(paste::NotSeen{});
  kLog.info("[Hotkey] Starting recording natively from the shortcut");
  // The microphone first: asking the desktop which program is in front may take it a while, and
  // the speech must not wait for that. Nothing of ours is shown before the question, so the answer
  // is still the program the user pressed in.
  std::unique_lock start_turn(start_turn_);
  (void)started(actions_.start_recording(), std::move(start_turn), tell);
}

void TakePresses::adopt(EarlyTake::Handed handed) {
  if (handed == EarlyTake::Handed::Nothing) return;
  kLog.info("[Hotkey] The take recorded since a press during the start becomes the take");
  // No press: it neither counts as one nor makes the next one a bounce.
  targets_.stop_target.set(paste::NotSeen{});
  std::unique_lock start_turn(start_turn_);
  if (!started(actions_.adopt_recording(), std::move(start_turn), {})) return;
  if (handed == EarlyTake::Handed::Stopped) stop({}, Finish::Elsewhere);
}

void TakePresses::microphone_stopped() {
  runtime_.spawn([this] {
    emit_to_every_window(shell_, kMicrophoneStoppedEvent);
    if (auto front = front_.lock(); front && front->holds_presses()) {
      kLog.warn(
          "[Hotkey] The microphone stopped during the take recorded while Ferrowhistle starts: its stop "
          "keeps what it recorded");
      return;
    }
    // Only a stop: a take stopped or finished meanwhile is left as it is.
    if (press_action({.stopped_take_finishing = finishing_.load(std::memory_order_acquire),
                      .recording = is_recording_.get(),
                      .transcribing = takes_.processing.load(std::memory_order_acquire)}) != PressAction::Stop) {
      return;
    }
    kLog.warn("[Hotkey] The microphone stopped during the take: the take ends with what it recorded");
    stop({}, Finish::Here);
  });
}

bool TakePresses::started(const std::expected<void, std::string>& started, std::unique_lock<std::mutex> start_turn,
                          const Tell& tell) {
  if (!started) {
    start_turn.unlock();
    kLog.error("[Hotkey] Failed to start recording: {}", started.error());
    told(tell, platform::Outcome::NotDone, started.error());
    emit_to_every_window(shell_, kGlobalRecordingErrorEvent, started.error());
    return false;
  }
  // The microphone records: whoever pressed hears so now, not after the desktop has said which
  // program is in front (a stop waits for that answer).
  told(tell, platform::Outcome::RecordingStarted);
  if (const auto name = paste::remember_previous_app(apps_, targets_)) {
    kLog.info("[Paste target] start: {}", *name);
  } else {
    kLog.info("[Paste target] start: none known");
  }
  start_turn.unlock();
  kLog.info("[Hotkey] Recording started successfully");
  (void)actions_.show_overlay();
  emit_to_every_window(shell_, kGlobalRecordingStartedEvent);
  return true;
}

}  // namespace ferrowhistle::dictation
