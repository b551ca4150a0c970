#include "services/paste/hotkey_paste.h"

#include <stdexcept>

#include "core/log.h"
#include "services/paste/paste_common.h"
#include "services/paste/paste_turn.h"
#include "services/paste/scratch_that.h"
#include "services/paste/take_spacing.h"
#include "services/paste/typing.h"
#include "util/number_text.h"
#include "util/trim.h"
#include "util/utf16.h"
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
// Longer texts go through the clipboard and one paste where the clipboard reaches the program:
// typing them a key at a time would keep the user waiting.
constexpr std::uint64_t kLongestTypedText = 2000;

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

// The text left on the clipboard for the user's own paste; the take's targets are forgotten.
PasteOutcome copy_without_pasting(PasteDesk& desk, const std::string& text, std::string_view why) {
  set_previous_app(std::nullopt, desk.targets);
  desk.targets.stop_target.set(NotSeen{});
  desk.targets.last_paste_app.set(std::nullopt);
  if (!set_clipboard(desk.clipboard, text, true)) return PasteOutcome(std::unexpected(std::string(kClipboardRefused)));
  desk.dictation.report.set(PasteReport{.on_clipboard = true, .note = std::nullopt});
  kLog.info("system_paste: {}; text copied, not pasted", why);
  return PasteOutcome(false);
}

// A paste that failed with its text left on the clipboard: the pill says so.
PasteOutcome failed_but_copied(PasteDesk& desk, std::string error, std::string note) {
  desk.dictation.report.set(PasteReport{.on_clipboard = true, .note = std::move(note)});
  return std::unexpected(std::move(error));
}

// Where the text is once the keys could not carry it.
std::string where_the_text_is(bool on_clipboard) {
  return on_clipboard
             ? fmt::format("The whole text is on your clipboard: click where you want it and press {}.", kPasteShortcut)
             : std::string("Your text is in Ferrowhistle.");
}

// A paste whose text did not arrive: the text stays on the clipboard and the pill says so. The
// sentence for the page.
std::string leave_on_clipboard(PasteDesk& desk, const PasteTicket& ticket, const std::string& app_name) {
  const std::string_view where = app_name.empty() ? std::string_view("the program in front") : app_name;
  kLog.warn("paste #{}: the text did not arrive in {}; left on the clipboard", ticket.number, where);
  cancel_clipboard_restore(desk.clipboard_access(), ticket.number);
  desk.dictation.report.set(PasteReport{
      .on_clipboard = true,
      .note = fmt::format("Copied: the text did not arrive in {}, press {} where you want it", where, kPasteShortcut)});
  return not_arrived_message(where);
}

// The clipboard holds the take as it was written before the field was looked at: the take with its
// spaces goes there in its place.
void write_spaced_take(PasteDesk& desk, PasteTicket& ticket, std::string_view take, std::string_view spaced) {
  if (spaced == take || !ticket.ok) return;
  if (!write_paste_again(desk.clipboard_access(), ticket, spaced)) {
    kLog.warn("paste #{}: the clipboard did not take the spaced text; pasting the take as it was", ticket.number);
  }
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

// How a typed route delivered the text: false when the keys were refused before anything went.
struct TypedDelivery {
  bool delivered = false;
  std::optional<platform::FocusedField> field;  // the field once it took the text, where readable
  std::uint64_t key_presses = 0;                // as the input counters count them
  bool as_keys = false;                         // every character went as a key, none through the clipboard
};

// The routes that type into whatever has the focus. The text goes in as keys, in rounds the field
// takes in; a long text, or one with characters the keys cannot make, goes through the clipboard
// and one paste where the clipboard reaches the program, and is never typed with characters
// missing. The error is the sentence for the page.
std::expected<TypedDelivery, std::string> deliver_typed(PasteDesk& desk, const HotkeyPastePlan& plan,
                                                        std::string_view text, PasteTicket& ticket,
                                                        const TargetApp& owner,
                                                        const std::optional<FieldFingerprint>& before) {
  const KeyText keys = text_for_keys(text);
  const bool all_typeable = desk.keys.types_all_of(keys.text);
  // Whether the text waits on a clipboard the user can paste from, should the keys not carry it.
  const bool clipboard_reaches = ticket.ok && desk.clipboard.reaches_unfocused_writes();
  const std::optional<std::int64_t> pid = owner.pid > 0 ? std::optional(owner.pid) : std::nullopt;
  if (clipboard_reaches && (!all_typeable || utf8::scalar_count(keys.text) > kLongestTypedText)) {
    kLog.info("paste #{} (typed route): {}; pasting it from the clipboard", ticket.number,
              all_typeable ? "a long text" : "characters the keys cannot make");
    write_spaced_take(desk, ticket, plan.text, text);
    const ArrivalWitness witness{owner.pid, before, desk.clipboard.text_handovers()};
    if (!send_paste_keystroke(desk.keyboard())) return TypedDelivery{};
    if (wait_for_arrival(desk.fields, desk.clipboard, desk.clock, witness, desk.bound(kQuietArrival)) ==
        Arrival::NotArrived) {
      return std::unexpected(leave_on_clipboard(desk, ticket, owner.name));
    }
    const std::int64_t wanted = (before ? before->chars : 0) + static_cast<std::int64_t>(utf16::from_utf8(text).size());
    return TypedDelivery{true, pid ? field_once_taken(desk.fields, desk.clock, *pid, wanted) : std::nullopt, 1};
  }
  if (!all_typeable) {
    kLog.warn("paste #{} (typed route): the desktop's keys cannot make every character; nothing typed", ticket.number);
    const std::string error =
        "Not typed: some characters are not on this desktop's keyboard layout, and typing would "
        "leave them out. " +
        where_the_text_is(clipboard_reaches);
    if (ticket.ok) cancel_clipboard_restore(desk.clipboard_access(), ticket.number);
    if (!clipboard_reaches) return std::unexpected(error);
    desk.dictation.report.set(PasteReport{
        .on_clipboard = true,
        .note =
            fmt::format("Copied: some characters are not on this keyboard layout, press {} to paste", kPasteShortcut)});
    return std::unexpected(error);
  }
  auto typed = type_in_rounds(desk.keys, desk.fields, desk.clock, pid, keys.text);
  if (!typed) {
    if (typed.error().typed == 0 && plan.into_focus) return TypedDelivery{};
    kLog.warn("paste #{} (typed route): typing stopped after {} of {} characters: {}", ticket.number,
              typed.error().typed, typed.error().total, typed.error().reason);
    if (ticket.ok) cancel_clipboard_restore(desk.clipboard_access(), ticket.number);
    const std::string error = typing_stopped_sentence(typed.error()) + " " + where_the_text_is(clipboard_reaches);
    if (!clipboard_reaches) return std::unexpected(error);
    desk.dictation.report.set(PasteReport{
        .on_clipboard = true,
        .note = fmt::format("Typing stopped after {} of {} characters: the whole text is on your clipboard",
                            text::group_thousands(typed.error().typed), text::group_thousands(typed.error().total))});
    return std::unexpected(error);
  }
  if (keys.left_out > 0)
    desk.dictation.report.set(PasteReport{.on_clipboard = false, .note = left_out_sentence(keys.left_out)});
  return TypedDelivery{true, std::move(*typed), utf8::scalar_count(keys.text), true};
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
// not come to the front (or the desktop took no keys at all), otherwise the sentence for the page.
std::expected<bool, std::string> run_hotkey_paste(PasteDesk& desk, const HotkeyPastePlan& plan,
                                                  const PasteTicket& written) {
  PasteTicket ticket = written;
  if (!plan.into_focus && !activate_target(desk.apps, plan.target, desk.clock, desk.bound(kActivationWait))) {
    kLog.info("paste #{} (hotkey): activated=false, no keystroke sent", ticket.number);
    cancel_clipboard_restore(desk.clipboard_access(), ticket.number);
    return false;
  }
  desk.clock.sleep_for(170ms);
  const bool typed = plan.into_focus || desk.paste_by_typing;
  // Typed keys go to whatever has the focus: the field that takes them is the focused one of the
  // program in front now (the pill has given the focus back), not a guess made before.
  TargetApp target = plan.target;
  if (typed) {
    if (auto front = front_for_keys(desk, plan.target); front && front->pid > 0) target = std::move(*front);
    if (target != plan.target) kLog.info("[Paste target] typing into {} (pid {})", target.name, target.pid);
  }
  const auto field_before = field_of_target(desk, target, plan.previous);
  const auto fp_before = field_before ? std::optional(field_fingerprint(*field_before)) : std::nullopt;
  const auto counts_before = desk.input_events.read();
  const auto events_before = counts_before ? std::optional(counts_before->total()) : std::nullopt;
  // One space between this take and the text around the caret, on every route.
  const std::string text = spaced_take(plan.text, sides_of_take(field_before, plan.previous, target, counts_before));
  if (!typed) write_spaced_take(desk, ticket, plan.text, text);
  log_before_keystroke(desk, fmt::format("paste #{} (hotkey)", ticket.number), target, ticket.count_after_write);
  std::optional<FieldFingerprint> fp_after;
  std::uint64_t key_presses = 1;  // the paste key
  Arrival arrival = Arrival::Arrived;
  if (typed) {
    auto delivered = deliver_typed(desk, plan, text, ticket, target, fp_before);
    if (!delivered) return std::unexpected(delivered.error());
    if (!delivered->delivered) {
      // Keys the desktop no longer takes leave the text on the clipboard.
      kLog.warn("paste #{} (typed): the desktop took no keys; text left on the clipboard", ticket.number);
      cancel_clipboard_restore(desk.clipboard_access(), ticket.number);
      if (!plan.into_focus) return std::unexpected(std::string("the desktop took no keys"));
      return false;
    }
    // The field as it stood once it had taken the last key proves what the paste left there.
    if (delivered->field && fp_before) fp_after = field_fingerprint(*delivered->field);
    key_presses = delivered->key_presses;
    if (!delivered->as_keys && !fp_after) arrival = Arrival::Unknown;
    if (!target.name.empty()) desk.targets.last_paste_app.set(target.name);
  } else {
    // The user's clipboard goes back only once the target has the text: a busy program reads the
    // clipboard late.
    arrival = paste_and_confirm(desk, target.pid, fp_before, true);
  }
  const bool not_arrived = arrival == Arrival::NotArrived;
  const std::uint64_t blank_keys =
      not_arrived ? 0 : select_first_blank(desk.blank_selection(), text, target.pid, "hotkey");
  if (blank_keys > 0) fp_after.reset();

  const std::uint64_t seq = desk.dictation.sequence.fetch_add(1) + 1;
  LastDictation record{
      .expected_events = events_before ? std::optional(*events_before + blank_keys + key_presses) : std::nullopt,
      .clicks = counts_before ? std::optional(counts_before->clicks()) : std::nullopt,
      .target = target,
      .fp_before = fp_before,
      .fp_after = fp_after,
      .pasted_at = desk.clock.steady_now(),
      .chars = utf8::scalar_count(text),
      .seq = seq,
      .ending = take_ending(text),
      .erase_keys = arrival == Arrival::Arrived && blank_keys == 0 ? erase_keys_for(text) : std::nullopt,
  };
  desk.dictation.last.set(std::move(record));
  if (!fp_after) capture_post_paste_fingerprint(desk, target.pid, seq);

  if (not_arrived) return std::unexpected(leave_on_clipboard(desk, ticket, target.name));
  if (!ticket.ok) {
    // Nothing of ours on the clipboard to keep or restore.
  } else if (plan.auto_copy) {
    kLog.info("paste #{} (hotkey): Auto-copy is on, keeping the text on the clipboard", ticket.number);
    cancel_clipboard_restore(desk.clipboard_access(), ticket.number);
  } else {
    delayed_paste_restore(desk.clipboard_access(), ticket.number, ticket.count_after_write);
  }
  return true;
}

// The steps before the paste lock: an outcome, or the plan to carry out under the lock.
std::variant<PasteOutcome, HotkeyPastePlan> begin_system_paste(PasteDesk& desk, const HotkeyPasteRequest& request) {
  if (desk.shell.window_exists(platform::kOverlayWindow)) desk.shell.hide_window(platform::kOverlayWindow);
  if (text::trim_white_space(request.text).empty()) return PasteOutcome(false);
  std::optional<LastDictation> previous = desk.dictation.last.get();
  forget_last_dictation(desk.dictation);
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
    if (!set_clipboard(desk.clipboard, request.text, true)) {
      return PasteOutcome(std::unexpected(std::string(kClipboardRefused)));
    }
    return failed_but_copied(
        desk, fmt::format("{} {}", kAccessibilityRequired, where_the_text_is(true)),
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
  kLog.info("System paste: {} final chars, target app known={}, accessibility={}", request.text.size(),
            choice.target.has_value(), desk.accessibility.can_reach_other_programs());

  if (!choice.target) {
    if (!set_clipboard(desk.clipboard, request.text, true)) {
      return PasteOutcome(std::unexpected(std::string(kClipboardRefused)));
    }
    kLog.warn("system_paste: no paste target captured; text left on the clipboard");
    return failed_but_copied(desk, no_target_message(),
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
  if (!ticket.ok && !typed) return std::unexpected(std::string(kClipboardRefused));
  if (!ticket.ok) kLog.warn("paste (typed): the clipboard refused the text; typing it all the same");
  std::expected<bool, std::string> activated;
  try {
    activated = run_hotkey_paste(desk, plan, ticket);
  } catch (const std::exception& failure) {
    return std::unexpected(fmt::format("Paste task failed: {}", failure.what()));
  }
  if (!activated) return std::unexpected(activated.error());
  if (!*activated) {
    // Neither typed nor copied: never "Copied".
    if (plan.into_focus) {
      if (!ticket.ok) return std::unexpected(std::string(kClipboardRefused));
      desk.dictation.report.set(PasteReport{.on_clipboard = true, .note = std::nullopt});
      return PasteOutcome(false);
    }
    return failed_but_copied(desk, switch_back_message(plan.target.name),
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

void forget_last_dictation(DictationRecord& record) { record.last.set(std::nullopt); }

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
