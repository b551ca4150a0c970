#include "services/paste/scratch_that.h"

#include <array>

#include "core/log.h"
#include "services/paste/paste_common.h"
#include "services/paste/paste_turn.h"
#include "util/text_case.h"
#include "util/trim.h"
#include "util/utf16.h"

namespace ferrowhistle::paste {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::paste"};

constexpr std::array<std::string_view, 22> kTerminals{
    "cmd",      "wsl",       "warp",       "pwsh",        "bash",        "iterm",          "kitty",   "hyper",
    "tabby",    "putty",     "iterm2",     "mintty",      "ubuntu",      "wezterm",        "ghostty", "conhost",
    "terminal", "alacritty", "powershell", "wezterm-gui", "openconsole", "windowsterminal"};

// The refusals that need no reading of the field, checked in order; Removed when the paste may
// still be undone.
ScratchReason check_paste(const std::optional<LastDictation>& record, std::chrono::steady_clock::time_point now,
                          const std::optional<TargetApp>& front) {
  if (!record) return ScratchReason::WentElsewhere;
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

// The code of a refusal, checked in order; Removed when the paste may be undone.
ScratchReason check_record(const std::optional<LastDictation>& record, std::chrono::steady_clock::time_point now,
                           const std::optional<TargetApp>& front, const std::optional<FieldFingerprint>& fp_now,
                           const std::optional<std::uint64_t>& events_now) {
  if (const ScratchReason refused = check_paste(record, now, front); refused != ScratchReason::Removed) return refused;
  if (!fp_now) return ScratchReason::TextChanged;
  // A desktop that counts no input at all (Wayland) leaves the field as the only witness: it must
  // hold exactly the dictation more than before, and nothing since.
  if (!events_now && !record->expected_events) {
    const bool only_the_dictation =
        record->fp_after->chars - record->fp_before->chars == static_cast<std::int64_t>(record->chars);
    return only_the_dictation && *fp_now == *record->fp_after ? ScratchReason::Removed : ScratchReason::TextChanged;
  }
  // Counts that went missing since cannot prove that nothing was typed since.
  if (!events_now || !record->expected_events) return ScratchReason::TextChanged;
  const std::uint64_t extra = *events_now > *record->expected_events ? *events_now - *record->expected_events : 0;
  if (extra > kScratchInputTolerance) return ScratchReason::TextChanged;
  if (*fp_now != *record->fp_after) return ScratchReason::TextChanged;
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
  const auto deadline = desk.clock.steady_now() + kFocusReturn;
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
    case ScratchReason::Removed:
      break;
  }
  return {true, "Removed the last dictation"};
}

ScratchReason run_scratch_that(PasteDesk& desk) {
  const auto events_now = input_event_total(desk.input_events);
  // Where input is counted the program in front answers at once, unless nothing is named there yet
  // (the pill of this very take may still hold the focus).
  auto front = events_now ? program_in_front(desk) : std::nullopt;
  if (!front) front = front_once_back(desk);
  // Nothing is asked of the other program when there is nothing to scratch there.
  const ScratchReason early = check_paste(*desk.dictation.last.lock(), desk.clock.steady_now(), front);
  if (early != ScratchReason::Removed) {
    kLog.info("scratch that: nothing removed ({})", static_cast<int>(early));
    return early;
  }
  const std::optional<FieldFingerprint> fp_now = focused_field_fingerprint(desk.fields, front->pid);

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
  desk.clock.sleep_for(kUndoSettle);
  const auto after_undo = read_focused_field(desk.fields, taken.target.pid);
  if (after_undo && changed_back(field_fingerprint(*after_undo), *taken.fp_before)) {
    kLog.info("scratch that: removed the last dictation ({} chars, pasted {}s ago) with the app's Undo", taken.chars,
              seconds_ago);
    return ScratchReason::Removed;
  }
  // Fields without an Undo of their own: the pasted range is removed through the field's editing
  // interface, when the field is still exactly as the paste left it.
  if (after_undo && field_fingerprint(*after_undo) == *taken.fp_after) {
    if (const auto range = dictated_range(*after_undo, *taken.fp_before);
        range && desk.fields.delete_text(taken.target.pid, range->first, range->second) &&
        changed_back(focused_field_fingerprint(desk.fields, taken.target.pid), *taken.fp_before)) {
      kLog.info(
          "scratch that: removed the last dictation ({} chars, pasted {}s ago) through the field's editing interface",
          taken.chars, seconds_ago);
      return ScratchReason::Removed;
    }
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
