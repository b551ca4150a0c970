/*
 * Pastes text from the program's own windows into another application, in a main-window flow and a
 * Quick Recall flow. Both check the permission before taking the paste lock. Under the lock they
 * put the text on the clipboard, bring the target to the front and send the keystroke, and the
 * outcome is handed over once the lock is let go. The main-window flow relies on a clipboard
 * snapshot the page saved beforehand, while the recall flow saves and restores the clipboard
 * through a numbered ticket. Each flow has a blocking form and a task form built on the same
 * helpers.
 */
#include "services/paste/app_pastes.h"

#include <variant>

#include "core/log.h"
#include "services/paste/hotkey_paste.h"
#include "services/paste/paste_common.h"
#include "services/paste/paste_turn.h"
#include "util/trim.h"

namespace ferrowhistle::paste {
namespace {

using namespace std::chrono_literals;

constexpr log::Logger kLog{"ferrowhistle::services::paste"};
constexpr std::string_view kRecallClipboardRefused = "Could not put the text on the clipboard. Please try again.";

// Takes the remembered target of a main-window paste, or else the tracker's; clears it either way.
std::optional<TargetApp> take_main_window_target(PasteDesk& desk) {
  // The remembered target is copied out before the record is cleared, and the tracker's
  // application is asked only when none was remembered. Because the record is cleared even if the
  // paste then fails, a second attempt falls back to the tracker unless a target is remembered
  // anew.
  auto target = stored_previous_app(desk.targets);
  if (!target) target = desk.targets.last_external_app.get();
  set_previous_app(std::nullopt, desk.targets);
  return target;
}

// The main-window paste's permission check, before the paste lock.
PasteDone check_main_window_paste_permission(PasteDesk& desk) {
  // Without the permission the keystroke would do nothing: say so rather than report success.
  if (desk.accessibility.can_reach_other_programs()) return {};
  kLog.error("paste_to_previous_app: synthetic keys are not available");
  return std::unexpected(std::string(kAccessibilityRequired));
}

// True when the target came to the front and took the text, false when it did not come to the
// front, otherwise the sentence for the page (the text is left on the clipboard).
std::expected<bool, std::string> run_in_app_paste(PasteDesk& desk, const TargetApp& target,
                                                  const std::optional<std::string>& text) {
  desk.clock.sleep_for(100ms);
  if (!activate_target(desk.apps, target, desk.clock, desk.bound(kActivationWait))) {
    kLog.info("in-app paste: activated=false, no keystroke sent");
    // False is a value, not an error: the caller turns it into the switch-back sentence. The
    // in-app snapshot stays armed here, so the user's clipboard can still be put back.
    return false;
  }
  kLog.debug("Pasting to app: {}", target.name);
  desk.clock.sleep_for(150ms);
  log_before_keystroke(desk, "in-app paste", target, desk.clipboard.change_count());
  // The page puts the user's clipboard back once this answers: not before the target has the text.
  if (paste_and_confirm(desk, target.pid, focused_field_fingerprint(desk.fields, target.pid), text.has_value()) ==
      Arrival::NotArrived) {
    kLog.warn("in-app paste: the text did not arrive in {}; left on the clipboard", target.name);
    // With the snapshot gone, a later restore_in_app_clipboard finds nothing and returns false, so
    // the text stays on the clipboard for the user to paste by hand.
    drop_in_app_snapshot(desk.clipboard_access());
    return std::unexpected(not_arrived_message(target.name));
  }
  // Runs only after the text arrived, and only when the caller gave the text; without it the paste
  // used whatever the clipboard already held.
  if (text) select_first_blank(desk.blank_selection(), *text, target.pid, "in-app");
  // The paste lock is still held during this wait. With the 100 ms and 150 ms above, a successful
  // paste takes at least 1250 ms before the caller gets its answer.
  desk.clock.sleep_for(1000ms);
  return true;
}

// The rest of the main-window paste, under the paste lock.
PasteDone locked_paste_to_previous_app(PasteDesk& desk, const std::optional<std::string>& text, bool system_recording,
                                       const AppWindows& windows) {
  forget_last_dictation(desk.dictation);
  const ClipboardAccess clipboard = desk.clipboard_access();
  if (text) {
    if (!set_clipboard(desk.clipboard, *text, true)) {
      const std::int64_t count = desk.clipboard.change_count();
      // The page's saved clipboard still has to go back although nothing was pasted. Arming
      // succeeds only for a snapshot in the Saved state, so no timer is started when the page
      // saved nothing.
      if (arm_in_app_snapshot(clipboard, count)) delayed_in_app_restore(clipboard, count);
      return std::unexpected(std::string(kClipboardRefused));
    }
    // A restore still waiting from an earlier paste belongs to a clipboard this text has just
    // replaced, so its saved contents are dropped and its timer becomes outdated.
    cancel_any_clipboard_restore(clipboard);
  }
  // The count is read after the write, so it stands for our own text and a copy the user makes
  // later shows as a change. This comes before the early returns below, so that the page's restore
  // also works when there is no target.
  arm_in_app_snapshot(clipboard, desk.clipboard.change_count());

  const auto target = take_main_window_target(desk);
  if (!target) {
    kLog.warn("paste_to_previous_app: no paste target; leaving text on the clipboard");
    return std::unexpected(no_target_message());
  }
  if (is_own_app_name(target->name)) {
    kLog.info("paste_to_previous_app: skipping (target is Ferrowhistle)");
    // Reported as success although no keystroke was sent; the text stays on the clipboard and the
    // remembered target is already used up.
    return {};
  }
  if (desk.shell.window_exists(platform::kOverlayWindow)) desk.shell.hide_window(platform::kOverlayWindow);
  bool hid_main = false;
  if (system_recording && desk.shell.window_exists(platform::kMainWindow) &&
      desk.shell.is_window_visible(platform::kMainWindow)) {
    // Read while the window is still on screen, before it is hidden. An unknown position leaves
    // the earlier stored one alone.
    if (const auto position = desk.shell.window_position(platform::kMainWindow))
      desk.main_window_position.set(position);
    desk.shell.hide_window(platform::kMainWindow);
    hid_main = true;
  }
  // Brings the window back only if this call hid it, so a window the user had closed stays closed.
  // Both the failure path and the normal path must call it.
  const auto show_main_again = [&] {
    if (hid_main && windows.show_main_window) windows.show_main_window();
  };

  std::expected<bool, std::string> activated;
  try {
    activated = run_in_app_paste(desk, *target, text);
  } catch (const std::exception& failure) {
    // Turned into an ordinary failure so that the main window comes back and the task form still
    // reaches its `done` callback.
    kLog.error("Paste task failed: {}", failure.what());
    show_main_again();
    return std::unexpected(fmt::format("Paste failed: {}", failure.what()));
  }
  show_main_again();
  // The first test is for a failure sentence, the second for a held false, meaning the target did
  // not come to the front.
  if (!activated) return std::unexpected(activated.error());
  if (!*activated) return std::unexpected(switch_back_message(target->name));
  return {};
}

// The Quick Recall paste in its three stretches: before, under and after the paste lock.
struct RecallPastePlan {
  TargetApp target;
  // An owned copy, since the caller's view may no longer be valid when the task form gets its
  // turn.
  std::string text;
};

// As run_in_app_paste.
std::expected<bool, std::string> run_recall_paste(PasteDesk& desk, const TargetApp& target, const PasteTicket& ticket) {
  if (!activate_target(desk.apps, target, desk.clock, desk.bound(kActivationWait))) {
    kLog.info("paste #{} (recall): activated=false, no keystroke sent", ticket.number);
    // Forgets the saved clipboard, so the recalled text stays available for pasting by hand.
    cancel_clipboard_restore(desk.clipboard_access(), ticket.number);
    return false;
  }
  desk.clock.sleep_for(200ms);
  desk.clock.sleep_for(50ms);
  log_before_keystroke(desk, fmt::format("paste #{} (recall)", ticket.number), target, ticket.count_after_write);
  // The user's clipboard goes back only once the target has the text.
  if (paste_and_confirm(desk, target.pid, focused_field_fingerprint(desk.fields, target.pid), true) ==
      Arrival::NotArrived) {
    kLog.warn("paste #{} (recall): the text did not arrive in {}; left on the clipboard", ticket.number, target.name);
    cancel_clipboard_restore(desk.clipboard_access(), ticket.number);
    return std::unexpected(not_arrived_message(target.name));
  }
  // Passing the count from our own write lets the restore notice a copy the user makes during the
  // delay and leave it alone.
  delayed_paste_restore(desk.clipboard_access(), ticket.number, ticket.count_after_write);
  return true;
}

// A PasteDone in the answer means the paste is already over, be it success or failure; a
// RecallPastePlan means it goes on under the lock. Blank text is tested first, so it succeeds even
// when the permission is missing.
std::variant<PasteDone, RecallPastePlan> begin_paste_text_to_app(PasteDesk& desk, std::string_view text) {
  if (text::trim_white_space(text).empty()) return PasteDone{};
  if (!desk.accessibility.can_reach_other_programs()) {
    kLog.error("paste_text_to_app: synthetic keys are not available");
    return PasteDone(std::unexpected(std::string(kAccessibilityRequired)));
  }
  // Only read here, not cleared: end_paste_text_to_app clears it after success, so a failed paste
  // can be tried again on the same target. Unlike the main-window flow, there is no fallback to
  // the tracker.
  const auto target = stored_previous_app(desk.targets);
  kLog.info("paste_text_to_app: {} chars, target app known={}", text.size(), target.has_value());
  if (!target) {
    if (!set_clipboard(desk.clipboard, text, true)) {
      return PasteDone(std::unexpected(std::string(kRecallClipboardRefused)));
    }
    // Still a failure for the page, even though the text is now on the clipboard.
    return PasteDone(std::unexpected(no_target_message()));
  }
  return RecallPastePlan{*target, std::string(text)};
}

// Under the lock: true when the target came to the front, or the failure sentence.
std::expected<bool, std::string> locked_paste_text_to_app(PasteDesk& desk, const RecallPastePlan& plan) {
  forget_last_dictation(desk.dictation);
  const PasteTicket ticket = save_clipboard_and_write(desk.clipboard_access(), plan.text);
  if (!ticket.ok) return std::unexpected(std::string(kRecallClipboardRefused));
  // Hidden only after the clipboard took the text, so a refused write leaves Quick Recall on
  // screen.
  if (desk.shell.window_exists(platform::kRecallWindow)) desk.shell.hide_window(platform::kRecallWindow);
  try {
    return run_recall_paste(desk, plan.target, ticket);
  } catch (const std::exception& failure) {
    return std::unexpected(fmt::format("Paste task failed: {}", failure.what()));
  }
}

// Runs after the lock is let go, and only when no failure sentence came back. Text that did not
// arrive, for instance, is answered by the callers directly and does not bring Quick Recall back.
PasteDone end_paste_text_to_app(PasteDesk& desk, const RecallPastePlan& plan, bool activated,
                                const AppWindows& windows) {
  if (activated) {
    set_previous_app(std::nullopt, desk.targets);
    return {};
  }
  if (windows.show_recall_again) windows.show_recall_again();
  return std::unexpected(switch_back_message(plan.target.name));
}

}  // namespace

PasteDone paste_to_previous_app(PasteDesk& desk, const std::optional<std::string>& text, bool system_recording,
                                const AppWindows& windows) {
  if (auto allowed = check_main_window_paste_permission(desk); !allowed) return allowed;
  // Held until the outcome has been computed and the function returns.
  const AsyncMutex::Lease held = desk.lock.lock_blocking();
  return locked_paste_to_previous_app(desk, text, system_recording, windows);
}

void paste_to_previous_app(PasteDesk& desk, TaskRuntime& runtime, std::optional<std::string> text,
                           bool system_recording, AppWindows windows, std::function<void(PasteDone)> done) {
  if (auto allowed = check_main_window_paste_permission(desk); !allowed) {
    done(allowed);
    return;
  }
  // The desk is captured by reference and must outlive the queued turn, while the text and window
  // callbacks are moved in. The lease is reset before `done`, so a callback that starts another
  // paste does not wait for this one.
  in_paste_turn(
      desk.lock, runtime,
      [&desk, text = std::move(text), system_recording, windows = std::move(windows), done](AsyncMutex::Lease& lease) {
        const auto outcome = locked_paste_to_previous_app(desk, text, system_recording, windows);
        lease.reset();
        done(outcome);
      });
}

PasteDone paste_text_to_app(PasteDesk& desk, std::string_view text, const AppWindows& windows) {
  auto begun = begin_paste_text_to_app(desk, text);
  if (auto* done = std::get_if<PasteDone>(&begun)) return std::move(*done);
  // Refers into `begun`, which therefore has to stay alive and unchanged to the end of the
  // function.
  const auto& plan = std::get<RecallPastePlan>(begun);
  std::expected<bool, std::string> activated;
  {
    // The inner scope ends the lease before end_paste_text_to_app runs, so the window callback is
    // not called with the paste lock held.
    const AsyncMutex::Lease held = desk.lock.lock_blocking();
    activated = locked_paste_text_to_app(desk, plan);
  }
  if (!activated) return std::unexpected(activated.error());
  return end_paste_text_to_app(desk, plan, *activated, windows);
}

void paste_text_to_app(PasteDesk& desk, TaskRuntime& runtime, std::string_view text, AppWindows windows,
                       std::function<void(PasteDone)> done) {
  auto begun = begin_paste_text_to_app(desk, text);
  if (auto* outcome = std::get_if<PasteDone>(&begun)) {
    done(*outcome);
    return;
  }
  in_paste_turn(desk.lock, runtime,
                [&desk, plan = std::get<RecallPastePlan>(std::move(begun)), windows = std::move(windows),
                 done](AsyncMutex::Lease& lease) {
                  const auto activated = locked_paste_text_to_app(desk, plan);
                  // Let go before either outcome is reported, as in the blocking form.
                  lease.reset();
                  if (!activated) {
                    done(std::unexpected(activated.error()));
                    return;
                  }
                  done(end_paste_text_to_app(desk, plan, *activated, windows));
                });
}

}  // namespace ferrowhistle::paste
