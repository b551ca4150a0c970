#include "services/paste/hotkey_paste.h"

#include <stdexcept>

#include "core/log.h"
#include "services/paste/held_modifiers.h"
#include "services/paste/paste_common.h"
#include "services/paste/paste_turn.h"
#include "services/paste/scratch_that.h"
#include "services/paste/take_delivery.h"
#include "services/paste/take_spacing.h"
#include "util/trim.h"
#include "util/utf8.h"

namespace ferrowhistle::paste {
namespace {

using namespace std::chrono_literals;

constexpr log::Logger kLog{"ferrowhistle::services::paste"};
constexpr std::chrono::milliseconds kAfterPasteFingerprint{350};
// Past the pill's time on screen after a paste.
constexpr int kAfterPasteReads = 8;
// How long typed keys wait, on a quiet machine, for a program to be named in front after the pill
// was hidden.
constexpr std::chrono::milliseconds kFocusBack{2000};
// How long, on a quiet machine, a field the last take could read is waited for: the program is
// named in front a moment before its field shows the focus again.
constexpr std::chrono::milliseconds kFieldBack{1000};

// What the part under the paste lock needs.
struct HotkeyPastePlan {
  TargetApp target;
  std::string text;
  bool auto_copy = false;
  // No program to bring forward: the text is typed into whatever has the focus (a native Wayland
  // window that only the desktop's own keyboard reaches); nothing typed leaves the text copied.
  bool into_focus = false;
  // The dictation before this one, which this one may go on from.
  std::optional<LastDictation> previous;
};

std::string stop_description(const StopTarget& stop) {
  if (std::holds_alternative<NotSeen>(stop)) return "not seen";
  if (std::holds_alternative<OwnOrNone>(stop)) return "Ferrowhistle or none";
  return std::get<TargetApp>(stop).name;
}

// The focused field of the program the take goes to. Where the last take read a field in the same
// program, an unreadable one is read again for a while rather than guessed from nothing: the focus
// comes back to the field after the program is in front, and a take spaced from nothing is glued
// to the one before.
std::optional<platform::FocusedField> field_of_target(PasteDesk& desk, const TargetApp& target,
                                                      const std::optional<LastDictation>& previous) {
  auto field = read_focused_field(desk.fields, target.pid);
  if (field || !previous || previous->target != target || !previous->fp_before) return field;
  const auto deadline = desk.clock.steady_now() + desk.bound(kFieldBack);
  while (!field && desk.clock.steady_now() < deadline) {
    desk.clock.sleep_for(kFocusPoll);
    field = read_focused_field(desk.fields, target.pid);
  }
  if (!field) kLog.info("[Paste target] the field of {} could not be read again", target.name);
  return field;
}

PasteFailure failure(PasteFailureKind kind, std::string message) { return {kind, std::move(message)}; }

PasteOutcome clipboard_refused() {
  return std::unexpected(failure(PasteFailureKind::ClipboardRefused, std::string(kClipboardRefused)));
}

// The text left on the clipboard for the user's own paste; the take's targets are forgotten.
PasteOutcome copy_without_pasting(PasteDesk& desk, const std::string& text, std::string_view why) {
  set_previous_app(std::nullopt, desk.targets);
  desk.targets.stop_target.set(NotSeen{});
  desk.targets.last_paste_app.set(std::nullopt);
  if (!set_clipboard(desk.clipboard, text, true)) return clipboard_refused();
  desk.dictation.report.set(PasteReport{.on_clipboard = true, .note = std::nullopt});
  kLog.info("system_paste: {}; text copied, not pasted", why);
  return PasteOutcome(false);
}

// A paste that failed with its text left on the clipboard: the pill says so.
PasteOutcome failed_but_copied(PasteDesk& desk, PasteFailure failed, std::string note) {
  desk.dictation.report.set(PasteReport{.on_clipboard = true, .note = std::move(note)});
  return std::unexpected(std::move(failed));
}

// The program in front for typed keys. Right after the pill was hidden the focus may be on its
// way back to the program the take was meant for, and the accessibility bus may not name it yet
// (nor while the desktop is busy): where a program is expected, or the bus names the focused one,
// it gets the paste's bound to be named.
std::optional<TargetApp> front_for_keys(PasteDesk& desk, const TargetApp& expected) {
  auto front = program_in_front(desk);
  if (expected.pid <= 0 && desk.focused_programs == nullptr) return front;
  const auto deadline = desk.clock.steady_now() + desk.bound(kFocusBack);
  while ((!front || front->pid <= 0) && desk.clock.steady_now() < deadline) {
    desk.clock.sleep_for(kFocusPoll);
    front = program_in_front(desk);
  }
  return front;
}

// Typed keys go to whatever has the focus: the field that takes them is the focused one of the
// program in front now (the pill has given the focus back), not a guess made before.
TargetApp program_taking_keys(PasteDesk& desk, const TargetApp& planned) {
  TargetApp target = planned;
  if (auto front = front_for_keys(desk, planned); front && front->pid > 0) target = std::move(*front);
  if (target != planned) kLog.info("[Paste target] typing into {} (pid {})", target.name, target.pid);
  return target;
}

// The field as the paste left it, read once the target had time to take the keys. Where the
// desktop counts no input (Wayland), a field that cannot be read yet is read again a few times:
// there the pill takes the focus while it shows, and gives it back when it goes.
void read_field_after_paste(Clock& clock, platform::FocusedFieldReader& fields, platform::InputEventCounters& counters,
                            DictationRecord& dictation, std::int64_t pid, std::uint64_t seq, int reads_left) {
  // The one-shot thread outlives this call: it keeps only what lives as long as the process.
  clock.run_after(kAfterPasteFingerprint, [&clock, &fields, &counters, &dictation, pid, seq, reads_left] {
    const auto fingerprint = focused_field_fingerprint(fields, pid);
    const auto total = input_event_total(counters);
    bool again = false;
    {
      auto last = dictation.last.lock();
      if (!last->has_value() || (*last)->seq != seq) return;
      const auto expected = (*last)->expected_events;
      // Counts known at one end only cannot prove that the user left the field alone; where the
      // desktop counts no input at all, the field is checked on its own when scratched.
      const bool input_since = total && expected ? *total > *expected : total.has_value() != expected.has_value();
      (*last)->fp_after = input_since ? std::nullopt : fingerprint;
      again = !fingerprint && !total && !expected && reads_left > 1;
    }
    if (again) read_field_after_paste(clock, fields, counters, dictation, pid, seq, reads_left - 1);
  });
}

// The take as it went in: its blank selected where it arrived, and the paste recorded for "scratch
// that" and the next take. False when it did not arrive.
bool record_take(PasteDesk& desk, const TakeInField& take, Delivery delivery) {
  const bool arrived = delivery.arrival != Arrival::NotArrived;
  const std::uint64_t blank_keys =
      arrived ? select_first_blank(desk.blank_selection(), take.text, take.target.pid, "hotkey") : 0;
  if (blank_keys > 0) delivery.fp_after.reset();
  const std::uint64_t seq = desk.dictation.sequence.fetch_add(1) + 1;
  const auto& counts = take.counts_before;
  desk.dictation.last_take_not_pasted = false;
  desk.dictation.last.set(LastDictation{
      .expected_events = counts ? std::optional(counts->total() + blank_keys + delivery.key_presses) : std::nullopt,
      .clicks = counts ? std::optional(counts->clicks()) : std::nullopt,
      .target = take.target,
      .fp_before = take.fp_before,
      .fp_after = delivery.fp_after,
      .pasted_at = desk.clock.steady_now(),
      .chars = utf8::scalar_count(take.text),
      .seq = seq,
      .ending = take_ending(take.text),
      .erase_keys = delivery.arrival == Arrival::Arrived && blank_keys == 0 ? erase_keys_for(take.text) : std::nullopt,
  });
  if (!delivery.fp_after) capture_post_paste_fingerprint(desk, take.target.pid, seq);
  return arrived;
}

// The user's clipboard after a paste that arrived: back a second later, or the text kept there with
// Auto-copy; what of it could not be saved is told of.
void settle_clipboard(PasteDesk& desk, const HotkeyPastePlan& plan, const PasteTicket& ticket) {
  if (!ticket.ok) return;  // nothing of ours on the clipboard to keep or restore
  if (plan.auto_copy) {
    kLog.info("paste #{} (hotkey): Auto-copy is on, keeping the text on the clipboard", ticket.number);
    cancel_clipboard_restore(desk.clipboard_access(), ticket.number);
    return;
  }
  delayed_paste_restore(desk.clipboard_access(), ticket.number, ticket.count_after_write);
  if (ticket.clipboard_loss) add_paste_note(desk.dictation, *ticket.clipboard_loss);
}

bool own_window_focused(platform::Shell& shell) {
  for (const auto window : {platform::kMainWindow, platform::kRecallWindow}) {
    // A hidden window may still count as active until the desktop moves the focus.
    if (shell.window_exists(window) && shell.is_window_visible(window) && shell.window_has_focus(window)) return true;
  }
  return false;
}

// The paste goes to whatever has the focus; the take's targets are forgotten, as no X11 window
// named them. The accessibility bus, where it runs, names the focused program.
HotkeyPastePlan focused_window_plan(PasteDesk& desk, const HotkeyPasteRequest& request,
                                    std::optional<LastDictation> previous) {
  const auto start = stored_previous_app(desk.targets);
  set_previous_app(std::nullopt, desk.targets);
  desk.targets.stop_target.set(NotSeen{});
  const auto focused = desk.focused_programs != nullptr ? frontmost_app(*desk.focused_programs) : std::nullopt;
  desk.targets.last_paste_app.set(focused ? std::optional<std::string>(focused->name) : std::nullopt);
  kLog.info("[Paste target] pasting into the focused window ({}) through the desktop's keyboard",
            focused ? focused->name : "not named");
  // The pill or the program's own window may still hold the focus: where the bus can name the
  // program in front, the one the take began in is expected back.
  const auto expected = focused ? focused : desk.focused_programs != nullptr ? start : std::nullopt;
  return HotkeyPastePlan{expected.value_or(TargetApp{}), request.text, request.auto_copy, true, std::move(previous)};
}

// The blocking part; true when the target came to the front and took the text, false when it did
// not come to the front (or the desktop took no keys at all), otherwise why it failed.
std::expected<bool, PasteFailure> run_hotkey_paste(PasteDesk& desk, const HotkeyPastePlan& plan,
                                                   const PasteTicket& written) {
  PasteTicket ticket = written;
  if (!plan.into_focus && !activate_target(desk.apps, plan.target, desk.clock, desk.bound(kActivationWait))) {
    kLog.info("paste #{} (hotkey): activated=false, no keystroke sent", ticket.number);
    cancel_clipboard_restore(desk.clipboard_access(), ticket.number);
    return false;
  }
  desk.clock.sleep_for(170ms);
  const bool typed = plan.into_focus || desk.paste_by_typing;
  if (const auto held = modifiers_held_past(desk.keyboard(), kModifierLetGo)) {
    const bool clipboard_reaches = ticket.ok && (!typed || desk.clipboard.reaches_unfocused_writes());
    return std::unexpected(held_back(desk, ticket, clipboard_reaches, *held));
  }
  TakeInField take;
  take.target = typed ? program_taking_keys(desk, plan.target) : plan.target;
  take.field_before = field_of_target(desk, take.target, plan.previous);
  if (take.field_before) take.fp_before = field_fingerprint(*take.field_before);
  take.counts_before = desk.input_events.read();
  // One space between this take and the text around the caret, on every route.
  take.text = spaced_take(plan.text, sides_of_take(take.field_before, plan.previous, take.target, take.counts_before));
  if (!typed) write_spaced_take(desk, ticket, plan.text, take.text);
  log_before_keystroke(desk, fmt::format("paste #{} (hotkey)", ticket.number), take.target, ticket.count_after_write);
  const Delivered delivered =
      typed ? deliver_typed(desk, ticket, take, plan.text, plan.into_focus) : deliver_by_clipboard(desk, take);
  if (!delivered) return std::unexpected(delivered.error());
  if (!*delivered) {
    // Keys the desktop no longer takes leave the text on the clipboard.
    kLog.warn("paste #{} (typed): the desktop took no keys; text left on the clipboard", ticket.number);
    cancel_clipboard_restore(desk.clipboard_access(), ticket.number);
    if (plan.into_focus) return false;
    return std::unexpected(failure(PasteFailureKind::KeysRefused, "the desktop took no keys"));
  }
  if (!record_take(desk, take, **delivered)) return std::unexpected(leave_on_clipboard(desk, ticket, take.target.name));
  settle_clipboard(desk, plan, ticket);
  return true;
}

// The steps before the paste lock: an outcome, or the plan to carry out under the lock.
std::variant<PasteOutcome, HotkeyPastePlan> begin_system_paste(PasteDesk& desk, const HotkeyPasteRequest& request) {
  if (desk.shell.window_exists(platform::kOverlayWindow)) desk.shell.hide_window(platform::kOverlayWindow);
  if (text::trim_white_space(request.text).empty()) return PasteOutcome(false);
  std::optional<LastDictation> previous = desk.dictation.last.get();
  forget_last_dictation(desk.dictation);
  // Until it is recorded as pasted.
  desk.dictation.last_take_not_pasted = true;
  desk.dictation.report.set(PasteReport{});

  if (!request.auto_paste) {
    return copy_without_pasting(desk, request.text, "Auto-paste is off");
  }

  // The program in front at the stop is no X11 window: unless the desktop types for the program,
  // keys sent now would type nothing, so the text waits on the clipboard for the user's own Ctrl+V.
  if (desk.keys_reach_x11_only && !std::holds_alternative<TargetApp>(desk.targets.stop_target.get())) {
    if (!desk.keys.reaches_wayland_windows()) {
      return copy_without_pasting(desk, request.text,
                                  "the program in front takes no keys from Ferrowhistle on this Wayland session");
    }
    if (own_window_focused(desk.shell)) {
      return copy_without_pasting(desk, request.text, "Ferrowhistle's own window has the focus");
    }
    return focused_window_plan(desk, request, std::move(previous));
  }

  // The take is not lost for want of keys: its text waits on the clipboard.
  if (!desk.accessibility.can_reach_other_programs()) {
    kLog.error("system_paste: synthetic keys are not available (no X display with XTEST); text left on the clipboard");
    if (!set_clipboard(desk.clipboard, request.text, true)) return clipboard_refused();
    return failed_but_copied(
        desk,
        failure(PasteFailureKind::TypingUnavailable,
                fmt::format("{} {}", kAccessibilityRequired, where_the_text_is(true))),
        fmt::format("Copied: this session cannot type into other apps, press {} to paste", kPasteShortcut));
  }

  const auto start = stored_previous_app(desk.targets);
  StopTarget stop = NotSeen{};
  std::swap(stop, *desk.targets.stop_target.lock());
  const auto last = desk.targets.last_external_app.get();
  kLog.info("[Paste target] paste: start={} stop={}", start ? start->name : "none", stop_description(stop));

  const PasteTargetChoice choice = choose_paste_target(start, stop, last);
  kLog.info("[Paste target] pasting into {} ({})", choice.target ? choice.target->name : "nothing", choice.reason);
  desk.targets.last_paste_app.set(choice.target ? std::optional<std::string>(choice.target->name) : std::nullopt);
  set_previous_app(std::nullopt, desk.targets);
  kLog.info("System paste: {} final chars, target app known={}, keys reach other programs={}", request.text.size(),
            choice.target.has_value(), desk.accessibility.can_reach_other_programs());

  if (!choice.target) {
    if (!set_clipboard(desk.clipboard, request.text, true)) return clipboard_refused();
    kLog.warn("system_paste: no paste target captured; text left on the clipboard");
    return failed_but_copied(desk, failure(PasteFailureKind::NoTarget, no_target_message()),
                             fmt::format("Copied: no app to paste into, press {} where you want it", kPasteShortcut));
  }
  return HotkeyPastePlan{*choice.target, request.text, request.auto_copy, false, std::move(previous)};
}

// Under the paste lock, on a thread that may block: writes the clipboard and pastes.
PasteOutcome finish_system_paste(PasteDesk& desk, const HotkeyPastePlan& plan) {
  const PasteTicket ticket = save_clipboard_and_write(desk.clipboard_access(), plan.text);
  // Typed text needs no clipboard (on Wayland a program without the focus may be refused it):
  // the copy only stands by in case the keys fail.
  const bool typed = plan.into_focus || desk.paste_by_typing;
  if (!ticket.ok && !typed) return clipboard_refused();
  if (!ticket.ok) kLog.warn("paste (typed): the clipboard refused the text; typing it all the same");
  std::expected<bool, PasteFailure> activated;
  try {
    activated = run_hotkey_paste(desk, plan, ticket);
  } catch (const std::exception& failed) {
    return std::unexpected(failure(PasteFailureKind::TaskFailed, fmt::format("Paste task failed: {}", failed.what())));
  }
  if (!activated) return std::unexpected(activated.error());
  if (!*activated) {
    // Neither typed nor copied: never "Copied".
    if (plan.into_focus) {
      if (!ticket.ok) return clipboard_refused();
      desk.dictation.report.set(PasteReport{.on_clipboard = true, .note = std::nullopt});
      return PasteOutcome(false);
    }
    return failed_but_copied(desk, failure(PasteFailureKind::SwitchBackFailed, switch_back_message(plan.target.name)),
                             fmt::format("Copied: could not switch back to {}, press {} where you want it",
                                         plan.target.name, kPasteShortcut));
  }
  return true;
}

}  // namespace

std::optional<TargetApp> program_in_front(PasteDesk& desk) {
  if (auto front = frontmost_app(desk.apps)) return front;
  return desk.focused_programs != nullptr ? frontmost_app(*desk.focused_programs) : std::nullopt;
}

std::optional<std::uint64_t> input_event_total(platform::InputEventCounters& counters) {
  const auto counts = counters.read();
  if (!counts) return std::nullopt;
  return counts->total();
}

std::string no_target_message() {
  return fmt::format("No app to paste into. The text is on your clipboard: click where you want it and press {}.",
                     kPasteShortcut);
}

std::string switch_back_message(std::string_view app_name) {
  return fmt::format(
      "Could not switch back to {}. The text is on your clipboard: click where you want it and press {}.", app_name,
      kPasteShortcut);
}

std::string not_arrived_message(std::string_view app_name) {
  return fmt::format("The text did not arrive in {}. It is on your clipboard: click where you want it and press {}.",
                     app_name, kPasteShortcut);
}

Arrival paste_and_confirm(PasteDesk& desk, std::int64_t pid, const std::optional<FieldFingerprint>& field_before,
                          bool ours_on_clipboard) {
  const ArrivalWitness witness{pid, field_before, ours_on_clipboard ? desk.clipboard.text_handovers() : std::nullopt};
  send_paste_keystroke(desk.keyboard());
  return wait_for_arrival(desk.fields, desk.clipboard, desk.clock, witness, desk.bound(kQuietArrival));
}

void log_before_keystroke(PasteDesk& desk, std::string_view what, const TargetApp& target,
                          std::int64_t count_after_write) {
  // Both counts are read only for this line.
  if (!log::enabled(log::Level::info)) return;
  const auto front = desk.apps.frontmost();
  kLog.info("{}: activated=true frontmost_matches={} count after write={} before keystroke={}", what,
            front && front->pid == target.pid, count_after_write, desk.clipboard.change_count());
}

void forget_last_dictation(DictationRecord& record) {
  record.last.set(std::nullopt);
  record.last_take_not_pasted = false;
}

PasteOutcome system_paste_transcription(PasteDesk& desk, const HotkeyPasteRequest& request) {
  auto begun = begin_system_paste(desk, request);
  if (auto* outcome = std::get_if<PasteOutcome>(&begun)) return std::move(*outcome);
  const AsyncMutex::Lease held = desk.lock.lock_blocking();
  return finish_system_paste(desk, std::get<HotkeyPastePlan>(begun));
}

void system_paste_transcription(PasteDesk& desk, TaskRuntime& runtime, const HotkeyPasteRequest& request,
                                std::function<void(PasteOutcome)> done) {
  auto begun = begin_system_paste(desk, request);
  if (auto* outcome = std::get_if<PasteOutcome>(&begun)) {
    done(std::move(*outcome));
    return;
  }
  in_paste_turn(desk.lock, runtime,
                [&desk, plan = std::get<HotkeyPastePlan>(std::move(begun)), done](AsyncMutex::Lease& lease) {
                  const auto outcome = finish_system_paste(desk, plan);
                  lease.reset();
                  done(outcome);
                });
}

void capture_post_paste_fingerprint(PasteDesk& desk, std::int64_t pid, std::uint64_t seq) {
  read_field_after_paste(desk.clock, desk.fields, desk.input_events, desk.dictation, pid, seq, kAfterPasteReads);
}

}  // namespace ferrowhistle::paste
