#include "services/shortcuts/recording_shortcut.h"

#include "core/log.h"
#include "core/task_runtime.h"
#include "platform/global_shortcuts.h"
#include "platform/shell.h"
#include "services/engine/take_progress.h"
#include "services/paste/paste_targets.h"

namespace ferrowhistle {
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

}  // namespace

RecordingShortcut::RecordingShortcut(Guarded<bool>& is_recording, std::atomic<bool>& stop_requested,
                                     const engine::TakeProgress& takes, paste::PasteTargetState& targets,
                                     platform::Shell& shell, platform::GlobalShortcuts& shortcuts,
                                     platform::DesktopApps& apps, TaskRuntime& runtime, RecordingActions actions)
    : is_recording_(is_recording),
      stop_requested_(stop_requested),
      takes_(takes),
      targets_(targets),
      shell_(shell),
      shortcuts_(shortcuts),
      apps_(apps),
      runtime_(runtime),
      actions_(std::move(actions)) {}

std::expected<void, std::string> RecordingShortcut::register_shortcut(const shortcuts::Shortcut& shortcut) {
  auto registered =
      shortcuts_.register_chord(shortcut, [this](const platform::KeyChord& chord, platform::KeyState key_state) {
        on_recording_shortcut(chord, key_state);
      });
  if (!registered) return std::unexpected("Failed to register shortcut: " + registered.error());
  return {};
}

void RecordingShortcut::on_recording_shortcut(const shortcuts::Shortcut&, platform::KeyState key_state) {
  if (key_state != platform::KeyState::Pressed) return;
  if (key_route_) {
    key_route_();
    return;
  }
  press();
}

void RecordingShortcut::press(std::optional<PressReply> reply) {
  runtime_.spawn([this, reply = std::move(reply)] { run_press(true, reply); });
}

void RecordingShortcut::run_press(bool debounce, const std::optional<PressReply>& reply, bool finish_elsewhere) {
  if (!reply) {
    toggle(debounce, {}, false, finish_elsewhere);
    return;
  }
  // Its client gave up while the press waited for a thread: it is not run late.
  if (reply->still_wanted && !reply->still_wanted()) {
    kLog.warn("[Hotkey] Dropped a press from the command line: nobody waits for it any more");
    return;
  }
  toggle(debounce, reply->tell, false, finish_elsewhere);
}

void RecordingShortcut::adopt_early_recording(EarlyRecording early) {
  if (early == EarlyRecording::Nothing) return;
  kLog.info("[Hotkey] The take recorded since a press during the start becomes the take");
  toggle(false, {}, true);
  if (early == EarlyRecording::Stopped) toggle(false, {}, false, true);
}

void RecordingShortcut::toggle(bool debounce, const Tell& tell, bool adopting, bool finish_elsewhere) {
  const auto told = [&tell](PressOutcome::Kind kind, std::string reason = {}) {
    if (tell) tell(PressOutcome{kind, std::move(reason)});
  };
  // Taking over a take pressed for during the start is no press: it neither counts as one nor
  // makes the next one a bounce.
  if (!adopting) {
    const auto now = runtime_.clock().steady_now();
    auto last = last_toggle_.lock();
    if (debounce && *last && now - **last < kToggleDebounce) {
      kLog.info("[Hotkey] Ignored: pressed again within {} ms", kToggleDebounce.count());
      told(PressOutcome::Kind::NotDone, "Pressed again too soon: the press was taken for a bounce of the key.");
      return;
    }
    *last = now;
  }
  if (!adopting && finishing_.load(std::memory_order_acquire)) {
    kLog.info("[Hotkey] Ignored: previous take is still processing");
    told(PressOutcome::Kind::NotDone, "Still finishing the last dictation. Try again in a moment.");
    return;
  }
  if (!adopting && is_recording_.get()) {
    { const std::lock_guard started(start_turn_); }
    const auto front = paste::frontmost_app(apps_);
    const auto start = paste::stored_previous_app(targets_);
    kLog.info("[Paste target] stop: front={} start={}", front ? front->name : "Ferrowhistle or none",
              start ? start->name : "none");
    targets_.stop_target.set(front ? paste::StopTarget(*front) : paste::StopTarget(paste::OwnOrNone{}));
    kLog.info("[Hotkey] Stopping recording...");
    stop_requested_.store(true, std::memory_order_release);
    if (auto nothing = actions_.nothing_recorded()) {
      told(PressOutcome::Kind::NotDone, std::move(*nothing));
    } else {
      told(PressOutcome::Kind::Stopped);
    }
    emit_to_every_window(shell_, kGlobalToggleRecordingEvent);
    // Only a guard: the take is finished here, unless the window started it and stops it itself.
    actions_.spawn_stop_watchdog();
    finishing_.store(true, std::memory_order_release);
    if (finish_elsewhere) {
      runtime_.spawn([this] {
        actions_.finish_take();
        finishing_.store(false, std::memory_order_release);
      });
      return;
    }
    actions_.finish_take();
    finishing_.store(false, std::memory_order_release);
    return;
  }
  if (takes_.processing.load(std::memory_order_acquire)) {
    kLog.info("[Hotkey] Ignored: previous take is still processing");
    told(PressOutcome::Kind::NotDone, "Still finishing the last dictation. Try again in a moment.");
    return;
  }
  targets_.stop_target.set(paste::NotSeen{});
  kLog.info("[Hotkey] Starting recording natively from the shortcut");
  // The microphone first: asking the desktop which program is in front may take it a while, and
  // the speech must not wait for that. Nothing of ours is shown before the question, so the answer
  // is still the program the user pressed in.
  std::unique_lock start_turn(start_turn_);
  const auto started = adopting ? actions_.adopt_recording() : actions_.start_recording();
  if (!started) {
    start_turn.unlock();
    kLog.error("[Hotkey] Failed to start recording: {}", started.error());
    told(PressOutcome::Kind::NotDone, started.error());
    emit_to_every_window(shell_, kGlobalRecordingErrorEvent, started.error());
    return;
  }
  if (const auto name = paste::remember_previous_app(apps_, targets_)) {
    kLog.info("[Paste target] start: {}", *name);
  } else {
    kLog.info("[Paste target] start: none known");
  }
  start_turn.unlock();
  kLog.info("[Hotkey] Recording started successfully");
  told(PressOutcome::Kind::Started);
  (void)actions_.show_overlay();
  emit_to_every_window(shell_, kGlobalRecordingStartedEvent);
}

std::expected<void, std::string> RecordingShortcut::change_global_shortcut(std::string_view text) {
  const auto wanted = shortcuts::parse_shortcut(text);
  if (!wanted) return std::unexpected(wanted.error());
  const std::string old_text = text_->get();
  const auto old = shortcuts::parse_shortcut(old_text);
  // Where the desktop runs the shortcut, its trigger is the desktop's to change.
  if (old && *old != *wanted && shortcuts_.assigned_trigger(*old)) {
    return std::unexpected(std::string(kDesktopRunsTheShortcut));
  }
  if (old && *old == *wanted && shortcuts_.is_registered(*old)) {
    text_->set(std::string(text));
    return {};
  }
  if (old) (void)shortcuts_.unregister_chord(*old);
  const auto registered = register_shortcut(*wanted);
  if (registered) {
    text_->set(std::string(text));
    kLog.info("Global shortcut changed to: {}", text);
    return {};
  }
  kLog.warn("Shortcut change to {} failed: {}", text, registered.error());
  if (old) {
    if (const auto restored = register_shortcut(*old)) {
      kLog.info("Restored previous shortcut: {}", old_text);
    } else {
      kLog.error("Could not restore previous shortcut {}: {}", old_text, restored.error());
    }
  }
  return std::unexpected("That shortcut could not be registered. It may be in use by another app. " +
                         shortcuts::display_shortcut(old_text) + " is still active.");
}

}  // namespace ferrowhistle
