#include "services/paste/scratch_that.h"

#include <array>

#include "core/log.h"
#include "services/paste/held_modifiers.h"
#include "services/paste/paste_common.h"
#include "services/paste/paste_turn.h"
#include "util/text_case.h"
#include "util/trim.h"
#include "util/utf16.h"
#include "util/utf8.h"

namespace ferrowhistle::paste {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::paste"};

constexpr std::array<std::string_view, 22> kTerminals{
    "cmd",      "wsl",       "warp",       "pwsh",        "bash",        "iterm",          "kitty",   "hyper",
    "tabby",    "putty",     "iterm2",     "mintty",      "ubuntu",      "wezterm",        "ghostty", "conhost",
    "terminal", "alacritty", "powershell", "wezterm-gui", "openconsole", "windowsterminal"};

// The refusals that need no reading of the field, checked in order; Removed when the paste may
// still be undone.
ScratchReason check_paste(const std::optional<LastDictation>& record, bool not_pasted,
                          std::chrono::steady_clock::time_point now, const std::optional<TargetApp>& front) {
  if (!record) return not_pasted ? ScratchReason::NotPasted : ScratchReason::WentElsewhere;
  // A clock reading before the paste counts as no time at all.
  if (now > record->pasted_at && now - record->pasted_at > kScratchWindow) return ScratchReason::TimePassed;
  if (!front || front->pid != record->target.pid || front->name != record->target.name) {
    return ScratchReason::WentElsewhere;
  }
  if (is_terminal_app(record->target.name)) return ScratchReason::Terminal;
  if (!record->fp_before || !record->fp_after) return ScratchReason::FieldUnreadable;
  if (*record->fp_before == *record->fp_after) return ScratchReason::DidNotReach;
  return ScratchReason::Removed;
}

// The field's text as the paste left it, whatever its cursor: the cursor alone moved.
bool same_text(const FieldFingerprint& now, const FieldFingerprint& after_paste) {
  return now.chars == after_paste.chars && now.text_hash == after_paste.text_hash;
}

// The code of a refusal, checked in order; Removed when the paste may be undone.
ScratchReason check_record(const std::optional<LastDictation>& record, std::chrono::steady_clock::time_point now,
                           const std::optional<TargetApp>& front, const std::optional<FieldFingerprint>& fp_now,
                           const std::optional<std::uint64_t>& events_now) {
  if (const ScratchReason refused = check_paste(record, false, now, front); refused != ScratchReason::Removed) {
    return refused;
  }
  if (!fp_now) return ScratchReason::TextChanged;
  const FieldFingerprint& after_paste = *record->fp_after;
  // A desktop that counts no input at all (Wayland) leaves the field as the only witness: it must
  // hold exactly the dictation more than before, and nothing since.
  if (!events_now && !record->expected_events) {
    const bool only_the_dictation =
        after_paste.chars - record->fp_before->chars == static_cast<std::int64_t>(record->chars);
    if (!only_the_dictation || !same_text(*fp_now, after_paste)) return ScratchReason::TextChanged;
    return *fp_now == after_paste ? ScratchReason::Removed : ScratchReason::CursorMoved;
  }
  // Counts that went missing since cannot prove that nothing was typed since.
  if (!events_now || !record->expected_events) return ScratchReason::TextChanged;
  const std::uint64_t extra = *events_now > *record->expected_events ? *events_now - *record->expected_events : 0;
  if (extra > kScratchInputTolerance || !same_text(*fp_now, after_paste)) return ScratchReason::TextChanged;
  // A click or an arrow key that changed no text: the Undo would still find the dictation, but
  // nothing proves what the cursor is next to.
  if (*fp_now != after_paste) return ScratchReason::CursorMoved;
  return ScratchReason::Removed;
}

// The range of the field (UTF-16 units) that the paste added: the text just before the caret
// whose removal gives back exactly the text the field had before. Nothing when no such range is
// there (the paste replaced a selection, or the field is not as the paste left it).
std::optional<std::pair<std::int64_t, std::int64_t>> dictated_range(const platform::FocusedField& field,
                                                                    const FieldFingerprint& before) {
  const std::int64_t length = field.chars - before.chars;
  const std::int64_t start = field.selection_location - length;
  if (field.selection_length != 0 || length <= 0 || start < 0) return std::nullopt;
  std::u16string units = utf16::from_utf8(field.text);
  if (static_cast<std::uint64_t>(field.selection_location) > units.size()) return std::nullopt;
  units.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(length));
  const auto remaining = utf16::to_utf8(units);
  if (!remaining || field_text_hash(*remaining) != before.text_hash) return std::nullopt;
  return std::pair{start, length};
}

// Where the desktop counts no input (Wayland) the focus may be on its way back to the program the
// dictation went to, from the pill or from the window the command came from: that program, once it
// is in front again, within a moment; else whatever is in front then.
std::optional<TargetApp> front_once_back(PasteDesk& desk) {
  const auto record = desk.dictation.last.get();
  auto front = program_in_front(desk);
  if (!record) return front;
  const auto deadline = desk.clock.steady_now() + desk.bound(kFocusReturn);
  while ((!front || *front != record->target) && desk.clock.steady_now() < deadline) {
    desk.clock.sleep_for(kFocusPoll);
    front = program_in_front(desk);
  }
  return front;
}

// The text the field had before the paste: same characters, same content.
bool changed_back(const std::optional<FieldFingerprint>& now, const FieldFingerprint& before) {
  return now && now->chars == before.chars && now->text_hash == before.text_hash;
}

// The caret right after the take, the field otherwise as before the paste: the take's characters
// alone are removed, through the field's editing interface, else with Backspace, one per character.
// True once the field reads as before the paste.
bool remove_take_alone(PasteDesk& desk, const LastDictation& taken) {
  const auto field = read_focused_field(desk.fields, taken.target.pid);
  if (!field) return false;
  const auto range = dictated_range(*field, *taken.fp_before);
  if (!range) return false;
  if (desk.fields.delete_text(taken.target.pid, range->first, range->second)) {
    return changed_back(focused_field_fingerprint(desk.fields, taken.target.pid), *taken.fp_before);
  }
  const auto take =
      utf16::to_utf8(std::u16string_view(utf16::from_utf8(field->text)).substr(range->first, range->second));
  if (!take) return false;
  press_backspace(desk.keyboard(), utf8::scalar_count(*take));
  desk.clock.sleep_for(kUndoSettle);
  return changed_back(focused_field_fingerprint(desk.fields, taken.target.pid), *taken.fp_before);
}

// The field once the Undo shows in it: a busy program applies it late, and may leave a look at its
// field unanswered meanwhile, so a field still as the paste left it, or not read, is read again
// until the bound (a field without an Undo of its own stays as it was).
std::optional<platform::FocusedField> field_after_undo(PasteDesk& desk, const LastDictation& taken) {
  const auto deadline = desk.clock.steady_now() + desk.bound(kUndoWait);
  for (;;) {
    desk.clock.sleep_for(kUndoSettle);
    auto field = read_focused_field(desk.fields, taken.target.pid);
    const bool as_pasted = !field || field_fingerprint(*field) == *taken.fp_after;
    if (!as_pasted || desk.clock.steady_now() >= deadline) return field;
  }
}

// The text `now` lacks against `wanted`: one piece, missing right at the caret; nothing when the
// field differs in any other way.
std::optional<std::string> piece_missing_at_caret(const platform::FocusedField& now,
                                                  const platform::FocusedField& wanted) {
  const std::u16string have = utf16::from_utf8(now.text);
  const std::u16string want = utf16::from_utf8(wanted.text);
  const auto caret = static_cast<std::size_t>(now.selection_location);
  if (now.selection_length != 0 || caret > have.size() || have.size() >= want.size()) return std::nullopt;
  const std::size_t missing = want.size() - have.size();
  if (want.compare(0, caret, have, 0, caret) != 0 ||
      want.compare(caret + missing, std::u16string::npos, have, caret) != 0) {
    return std::nullopt;
  }
  auto piece = utf16::to_utf8(std::u16string_view(want).substr(caret, missing));
  return piece ? std::optional<std::string>(std::move(*piece)) : std::nullopt;
}

// Undo took more than the take (the field's undo step held earlier text as well) or something
// else: the field is brought back to how the paste left it, with the editor's Redo, else by typing
// back what Undo took. How, once it reads so; nothing otherwise.
std::optional<std::string_view> put_back_after_undo(PasteDesk& desk, const LastDictation& taken,
                                                    const platform::FocusedField& as_pasted) {
  const auto as_left = [&] {
    const auto now = focused_field_fingerprint(desk.fields, taken.target.pid);
    return now && *now == *taken.fp_after;
  };
  send_redo_keystroke(desk.keyboard());
  desk.clock.sleep_for(kUndoSettle);
  if (as_left()) return "with the app's Redo";
  const auto now = read_focused_field(desk.fields, taken.target.pid);
  const auto piece = now ? piece_missing_at_caret(*now, as_pasted) : std::nullopt;
  if (!piece || !desk.keys.types_all_of(*piece) || !desk.keys.type_unicode(*piece)) return std::nullopt;
  desk.clock.sleep_for(kUndoSettle);
  if (as_left()) return "by typing it back";
  return std::nullopt;
}

// A field that cannot be read, where the take provably arrived with the caret after it and nothing
// since can have moved the caret (no click and no key at all; the shortcut of the take that said
// "scratch that" is the program's own and not counted): the take's characters are pressed out with
// Backspace rather than by an Undo that may take more. Removed once they were, KeysHeld when a
// modifier held down would have changed the keys; nothing where the take cannot be pressed out.
std::optional<ScratchReason> erase_unread(PasteDesk& desk) {
  // The take as it stands, taken out of the record when `take` is set.
  const auto erasable = [&desk](bool take) -> std::optional<LastDictation> {
    const auto counts = desk.input_events.read();
    if (!counts) return std::nullopt;
    auto last = desk.dictation.last.lock();
    if (!last->has_value() || !(*last)->erase_keys || !no_input_since(**last, *counts)) return std::nullopt;
    if (!take) return **last;
    LastDictation taken = std::move(**last);
    last->reset();
    return taken;
  };
  if (!erasable(false)) return std::nullopt;
  // A modifier held down turns Backspace into another key (Ctrl+Backspace takes a word).
  if (modifiers_held_past(desk.keyboard(), kModifierLetGo)) return ScratchReason::KeysHeld;
  // Anything typed during that wait moved the caret.
  const auto taken = erasable(true);
  if (!taken) return std::nullopt;
  press_backspace(desk.keyboard(), *taken->erase_keys);
  kLog.info("scratch that: removed the last dictation ({} chars) with Backspace; the app's field cannot be read",
            taken->chars);
  return ScratchReason::Removed;
}

// The steps before the paste lock: the permission check and clearing the paste targets.
std::expected<void, std::string> begin_scratch(PasteDesk& desk) {
  if (!desk.accessibility.can_reach_other_programs()) {
    kLog.warn("scratch that: nothing removed. {}", kAccessibilityRequired);
    return std::unexpected(std::string(kAccessibilityRequired));
  }
  set_previous_app(std::nullopt, desk.targets);
  desk.targets.stop_target.set(NotSeen{});
  // The pill of the last take goes now: where it holds the focus (sway gives it to every new
  // window) the program the dictation went to has to get it back before its Undo is pressed.
  if (desk.shell.window_exists(platform::kOverlayWindow)) desk.shell.hide_window(platform::kOverlayWindow);
  return {};
}

}  // namespace

bool input_unchanged_since(const LastDictation& last, const platform::InputEventCounts& now) {
  return last.expected_events && last.clicks && now.clicks() == *last.clicks &&
         now.total() <= *last.expected_events + kScratchInputTolerance;
}

bool no_input_since(const LastDictation& last, const platform::InputEventCounts& now) {
  return last.expected_events && last.clicks && now.clicks() == *last.clicks && now.total() == *last.expected_events;
}

std::optional<std::uint64_t> erase_keys_for(std::string_view text) {
  std::uint64_t keys = 0;
  for (const char32_t c : utf8::decode_all(text)) {
    const bool one_step = (c >= 0x20 && c <= 0x2FF) || (c >= 0x2010 && c <= 0x2027) || (c >= 0x2030 && c <= 0x205E) ||
                          (c >= 0x20A0 && c <= 0x20C0);
    if (!one_step) return std::nullopt;
    ++keys;
  }
  return keys > 0 ? std::optional(keys) : std::nullopt;
}

bool is_terminal_app(std::string_view name) {
  std::string lower = text::ascii_lowercase(text::trim_white_space(name));
  if (lower.size() >= 4 && lower.ends_with(".exe")) lower.resize(lower.size() - 4);
  for (std::string_view terminal : kTerminals) {
    if (lower == terminal) return true;
  }
  return false;
}

ScratchResult scratch_result(ScratchReason reason) {
  switch (reason) {
    case ScratchReason::WentElsewhere:
      return {false, "Nothing to remove: the last dictation went somewhere else."};
    case ScratchReason::TextChanged:
      return {false, "Nothing removed: the text changed after the last dictation."};
    case ScratchReason::FieldUnreadable:
      return {false, "Nothing removed: this app does not let Ferrowhistle check its text."};
    case ScratchReason::DidNotReach:
      return {false, "Nothing to remove: the last dictation did not reach that app."};
    case ScratchReason::Terminal:
      return {false, "Nothing removed: a terminal cannot undo a paste."};
    case ScratchReason::NotConfirmed:
      return {false, "Sent Undo, but could not confirm that the last dictation was removed."};
    case ScratchReason::TimePassed:
      return {false, "Nothing removed: more than 2 minutes have passed since the last dictation."};
    case ScratchReason::CursorMoved:
      return {false, "Nothing removed: the cursor was moved after the last dictation."};
    case ScratchReason::NotPasted:
      return {false, "Nothing to remove: the last dictation was not pasted."};
    case ScratchReason::KeysHeld:
      return {false, "Nothing removed: a key such as Shift or Ctrl was held down. Let go of it and try again."};
    case ScratchReason::UndoTookMore:
      return {false, fmt::format("Undo removed more than the last dictation and it could not be put back: press {} "
                                 "there to get your text back.",
                                 kRedoShortcut)};
    case ScratchReason::Removed:
      break;
  }
  return {true, "Removed the last dictation"};
}

ScratchReason run_scratch_that(PasteDesk& desk) {
  auto events_now = input_event_total(desk.input_events);
  // Where input is counted the program in front answers at once, unless nothing is named there yet
  // (the pill of this very take may still hold the focus).
  auto front = events_now ? program_in_front(desk) : std::nullopt;
  if (!front) front = front_once_back(desk);
  // Nothing is asked of the other program when there is nothing to scratch there.
  const ScratchReason early = check_paste(*desk.dictation.last.lock(), desk.dictation.last_take_not_pasted.load(),
                                          desk.clock.steady_now(), front);
  if (early == ScratchReason::FieldUnreadable) {
    if (const auto erased = erase_unread(desk)) return *erased;
  }
  if (early != ScratchReason::Removed) {
    kLog.info("scratch that: nothing removed ({})", static_cast<int>(early));
    return early;
  }
  // A modifier held down would join the Undo (Ctrl+Shift+Z is Redo): the record stays for a later try.
  if (modifiers_held_past(desk.keyboard(), kModifierLetGo)) {
    kLog.info("scratch that: a modifier key was held down; nothing removed");
    return ScratchReason::KeysHeld;
  }
  // Keys pressed during that wait count too.
  if (events_now) events_now = input_event_total(desk.input_events);
  const std::optional<platform::FocusedField> field_now = read_focused_field(desk.fields, front->pid);
  const auto fp_now = field_now ? std::optional(field_fingerprint(*field_now)) : std::nullopt;

  LastDictation taken;
  {
    auto last = desk.dictation.last.lock();
    const ScratchReason reason = check_record(*last, desk.clock.steady_now(), front, fp_now, events_now);
    if (reason != ScratchReason::Removed) {
      kLog.info("scratch that: nothing removed ({})", static_cast<int>(reason));
      return reason;
    }
    taken = std::move(**last);
    last->reset();
  }
  send_undo_keystroke(desk.keyboard());
  const double seconds_ago = std::chrono::duration<double>(desk.clock.steady_now() - taken.pasted_at).count();
  // The Undo is only reported once the field shows the text it had before the paste.
  const auto after_undo = field_after_undo(desk, taken);
  if (after_undo && changed_back(field_fingerprint(*after_undo), *taken.fp_before)) {
    kLog.info("scratch that: removed the last dictation ({} chars, pasted {}s ago) with the app's Undo", taken.chars,
              seconds_ago);
    return ScratchReason::Removed;
  }
  // Fields without an Undo of their own: the pasted range is removed through the field's editing
  // interface, when the field is still exactly as the paste left it.
  if (after_undo && field_fingerprint(*after_undo) == *taken.fp_after) {
    if (remove_take_alone(desk, taken)) {
      kLog.info("scratch that: removed the last dictation ({} chars, pasted {}s ago) without the app's Undo",
                taken.chars, seconds_ago);
      return ScratchReason::Removed;
    }
  }
  // Undo took more than the take, or something else: the field as the paste left it again, then
  // the take alone out.
  if (after_undo && field_fingerprint(*after_undo) != *taken.fp_after) {
    const auto put_back = put_back_after_undo(desk, taken, *field_now);
    if (put_back && remove_take_alone(desk, taken)) {
      kLog.info(
          "scratch that: the app's Undo took more than the last dictation; put that back {} and removed the "
          "dictation alone ({} chars, pasted {}s ago)",
          *put_back, taken.chars, seconds_ago);
      return ScratchReason::Removed;
    }
    kLog.warn("scratch that: the app's Undo took more than the last dictation, and the field could not be put back");
    return ScratchReason::UndoTookMore;
  }
  kLog.info("scratch that: sent the app's Undo, but the field did not change back ({} chars, pasted {}s ago)",
            taken.chars, seconds_ago);
  return ScratchReason::NotConfirmed;
}

std::expected<ScratchResult, std::string> scratch_last_dictation(PasteDesk& desk) {
  if (auto begun = begin_scratch(desk); !begun) return std::unexpected(begun.error());
  const AsyncMutex::Lease held = desk.lock.lock_blocking();
  try {
    return scratch_result(run_scratch_that(desk));
  } catch (const std::exception& failure) {
    return std::unexpected(fmt::format("Scratch that failed: {}", failure.what()));
  }
}

void scratch_last_dictation(PasteDesk& desk, TaskRuntime& runtime, std::function<void(ScratchDone)> done) {
  if (auto begun = begin_scratch(desk); !begun) {
    done(std::unexpected(begun.error()));
    return;
  }
  in_paste_turn(desk.lock, runtime, [&desk, done](AsyncMutex::Lease& lease) {
    ScratchDone result;
    try {
      result = scratch_result(run_scratch_that(desk));
    } catch (const std::exception& failure) {
      result = std::unexpected(fmt::format("Scratch that failed: {}", failure.what()));
    }
    lease.reset();
    done(result);
  });
}

}  // namespace ferrowhistle::paste
