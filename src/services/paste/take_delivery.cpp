/*
 * Puts a take into the field in front, by one clipboard paste or by typed keys, and reports how
 * surely it arrived. The typed route tries the clipboard first for text that is too long or that
 * the keys cannot make, and types the rest in rounds. Fingerprints and field reads taken around
 * the keys serve as proof of arrival. Failures cancel the pending clipboard restore before they
 * point the user to the clipboard, and notes for the pill go through the shared dictation report.
 */
#include "services/paste/take_delivery.h"

#include <fmt/format.h>

#include "core/log.h"
#include "services/paste/held_modifiers.h"
#include "services/paste/key_strokes.h"
#include "services/paste/paste_common.h"
#include "services/paste/typing.h"
#include "util/number_text.h"
#include "util/utf16.h"
#include "util/utf8.h"

namespace ferrowhistle::paste {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::paste"};
// Longer texts go through the clipboard and one paste where the clipboard reaches the program:
// typing them a key at a time would keep the user waiting.
constexpr std::uint64_t kLongestTypedText = 2000;

// The keys could not carry the text: the text waits on the clipboard where one reaches the program
// (the pill says so, with `note`), else it is in Ferrowhistle alone.
PasteFailure not_typed(PasteDesk& desk, const PasteTicket& ticket, bool clipboard_reaches, PasteFailureKind kind,
                       const std::string& sentence, std::string note) {
  // A restore still pending would take away the text that the sentence below sends the user to.
  if (ticket.ok) cancel_clipboard_restore(desk.clipboard_access(), ticket.number);
  if (clipboard_reaches) desk.dictation.report.set(PasteReport{.on_clipboard = true, .note = std::move(note)});
  return {kind, sentence + " " + where_the_text_is(clipboard_reaches)};
}

// A paste key repeated by the desktop pastes the take twice: where the field shows a second copy
// right after the first once it has taken the paste, that copy is taken out again, else the pill
// tells of it. The keys pressed for it.
std::uint64_t take_out_second_copy(PasteDesk& desk, const TakeInField& take) {
  if (!take.field_before) return 0;
  const platform::FocusedField& before_field = *take.field_before;
  const std::u16string before = utf16::from_utf8(before_field.text);
  const std::u16string pasted = utf16::from_utf8(take.text);
  // Selection offsets are UTF-16 units, which is why both texts were converted before any cutting.
  const auto at = static_cast<std::size_t>(before_field.selection_location);
  const auto replaced = static_cast<std::size_t>(before_field.selection_length);
  // A selection reaching past the text cannot be cut out of it, and an empty take has no second
  // copy to find.
  if (pasted.empty() || at + replaced > before.size()) return 0;
  // The length after a single paste: "Hello you" with "you" selected (at 6, length 3) and the take
  // "there" gives 9 - 3 + 5 = 11.
  const auto once_length = static_cast<std::int64_t>(before.size() - replaced + pasted.size());
  const auto field = field_once_taken(desk.fields, desk.clock, take.target.pid, once_length);
  const std::u16string head = before.substr(0, at) + pasted;
  const std::u16string tail = before.substr(at + replaced);
  // The whole field must match, "Hello therethere" in that example; with any other difference
  // nothing is deleted, since the extra text may be the user's own.
  if (!field || utf16::from_utf8(field->text) != head + pasted + tail) return 0;
  const auto second = static_cast<std::int64_t>(head.size());
  const auto length = static_cast<std::int64_t>(pasted.size());
  std::uint64_t keys = 0;
  // Backspace is the fallback only with the caret right behind the second copy and nothing
  // selected; anywhere else it would eat other text.
  if (!desk.fields.delete_text(take.target.pid, second, length) && field->selection_length == 0 &&
      field->selection_location == second + length) {
    // Backspaces go by character, not by UTF-16 unit: an emoji of two units counts once.
    keys = utf8::scalar_count(take.text);
    press_backspace(desk.keyboard(), keys);
  }
  const auto now = read_focused_field(desk.fields, take.target.pid);
  // The field is read again whichever way was tried, so success rests on its text and not on the
  // delete call's answer.
  const bool once = now && utf16::from_utf8(now->text) == head + tail;
  kLog.warn("[Paste target] the take arrived twice in {}; the second copy {}", take.target.name,
            once ? "was taken out" : "is still there");
  if (!once) add_paste_note(desk.dictation, "the text arrived twice");
  // Zero when the editing interface removed the copy, as no key was pressed then.
  return keys;
}

}  // namespace

std::string where_the_text_is(bool on_clipboard) {
  return on_clipboard
             ? fmt::format("The whole text is on your clipboard: click where you want it and press {}.", kPasteShortcut)
             : std::string("Your text is in Ferrowhistle.");
}

// An arrival that failed or stayed unknown is still returned as a delivery, not as an error, so
// the caller has to look at it. Only a confirmed arrival is searched for a second copy.
Delivered deliver_by_clipboard(PasteDesk& desk, const TakeInField& take) {
  Delivery delivery;
  delivery.arrival = paste_and_confirm(desk, take.target.pid, take.fp_before, true);
  if (delivery.arrival == Arrival::Arrived) delivery.key_presses += take_out_second_copy(desk, take);
  return delivery;
}

// Ends in one of three ways: a delivery, a failure with its sentence, or an empty result. Empty
// means that the paste keystroke could not be sent, or that typing into the focus stopped before
// its first character.
Delivered deliver_typed(PasteDesk& desk, PasteTicket& ticket, const TakeInField& take, std::string_view unspaced,
                        bool into_focus) {
  const KeyText keys = text_for_keys(take.text);
  // Judged on the text as the keys would send it, which may lack characters of the take; the
  // clipboard route pastes the full take.
  const bool all_typeable = desk.keys.types_all_of(keys.text);
  // Whether the text waits on a clipboard the user can paste from, should the keys not carry it.
  const bool clipboard_reaches = ticket.ok && desk.clipboard.reaches_unfocused_writes();
  const TargetApp& owner = take.target;
  // The default pid 0 becomes nothing, so typing gets no process to look up a field by.
  const std::optional<std::int64_t> pid = owner.pid > 0 ? std::optional(owner.pid) : std::nullopt;
  // 2000 characters are still typed, 2001 are pasted. Without a clipboard that reaches the
  // program, a long text is typed all the same.
  if (clipboard_reaches && (!all_typeable || utf8::scalar_count(keys.text) > kLongestTypedText)) {
    kLog.info("paste #{} (typed route): {}; pasting it from the clipboard", ticket.number,
              all_typeable ? "a long text" : "characters the keys cannot make");
    write_spaced_take(desk, ticket, unspaced, take.text);
    // Taken after the clipboard write and before the keystroke, so that the handover reading is
    // the state from before this paste.
    const ArrivalWitness witness{owner.pid, take.fp_before, desk.clipboard.text_handovers()};
    if (!send_paste_keystroke(desk.keyboard())) return std::nullopt;
    // Only a definite miss is a failure; an unknown arrival goes on to the field check below.
    if (wait_for_arrival(desk.fields, desk.clipboard, desk.clock, witness, desk.bound(kQuietArrival)) ==
        Arrival::NotArrived) {
      return std::unexpected(leave_on_clipboard(desk, ticket, owner.name));
    }
    // Lengths are in UTF-16 units: 40 in the field before and a take of 12 make 52.
    const std::int64_t wanted =
        (take.fp_before ? take.fp_before->chars : 0) + static_cast<std::int64_t>(utf16::from_utf8(take.text).size());
    const auto field = pid ? field_once_taken(desk.fields, desk.clock, *pid, wanted) : std::nullopt;
    // Without a fingerprint from before the paste there is nothing to compare with, so the arrival
    // stays unknown even if the field can be read.
    const bool proven = field && take.fp_before;
    if (!owner.name.empty()) desk.targets.last_paste_app.set(owner.name);
    return Delivery{proven ? Arrival::Arrived : Arrival::Unknown,
                    proven ? std::optional(field_fingerprint(*field)) : std::nullopt, 1};
  }
  if (!all_typeable) {
    kLog.warn("paste #{} (typed route): the desktop's keys cannot make every character; nothing typed", ticket.number);
    return std::unexpected(not_typed(
        desk, ticket, clipboard_reaches, PasteFailureKind::KeysCannotMake,
        "Not typed: some characters are not on this desktop's keyboard layout, and typing would leave them out.",
        fmt::format("Copied: some characters are not on this keyboard layout, press {} to paste", kPasteShortcut)));
  }
  auto typed = type_in_rounds(desk.keys, desk.fields, desk.clock, pid, keys.text);
  if (!typed) {
    // Once one character is in, an empty result would hide that part of the take already stands in
    // the field, so that case is a failure.
    if (typed.error().typed == 0 && into_focus) return std::nullopt;
    kLog.warn("paste #{} (typed route): typing stopped after {} of {} characters: {}", ticket.number,
              typed.error().typed, typed.error().total, typed.error().reason);
    return std::unexpected(not_typed(
        desk, ticket, clipboard_reaches, PasteFailureKind::TypingStopped, typing_stopped_sentence(typed.error()),
        fmt::format("Typing stopped after {} of {} characters: the whole text is on your clipboard",
                    text::group_thousands(typed.error().typed), text::group_thousands(typed.error().total))));
  }
  if (keys.left_out > 0)
    desk.dictation.report.set(PasteReport{.on_clipboard = false, .note = left_out_sentence(keys.left_out)});
  if (!owner.name.empty()) desk.targets.last_paste_app.set(owner.name);
  // The field as it stood once it had taken the last key proves what the paste left there.
  const bool proven = *typed && take.fp_before;
  // Counts as arrived even where the field could not be read, because typing ended without an
  // error; only the fingerprint is then missing.
  return Delivery{Arrival::Arrived, proven ? std::optional(field_fingerprint(**typed)) : std::nullopt,
                  utf8::scalar_count(keys.text)};
}

// Replaces the take on the clipboard under the same ticket, so it has to run before the paste
// keystroke. A refused rewrite costs only the spacing.
void write_spaced_take(PasteDesk& desk, PasteTicket& ticket, std::string_view take, std::string_view spaced) {
  if (spaced == take || !ticket.ok) return;
  if (!write_paste_again(desk.clipboard_access(), ticket, spaced)) {
    kLog.warn("paste #{}: the clipboard did not take the spaced text; pasting the take as it was", ticket.number);
  }
}

// The pill's report is set only where the clipboard reaches the program; elsewhere the returned
// sentence alone tells the user.
PasteFailure held_back(PasteDesk& desk, const PasteTicket& ticket, bool clipboard_reaches,
                       const platform::HeldModifiers& held) {
  const std::string keys = held_keys_were(held);
  kLog.warn("paste #{}: {} held down past the wait; no key sent", ticket.number, keys);
  if (ticket.ok) cancel_clipboard_restore(desk.clipboard_access(), ticket.number);
  if (clipboard_reaches) {
    desk.dictation.report.set(
        PasteReport{.on_clipboard = true,
                    .note = fmt::format("Copied: {} held down, press {} where you want it", keys, kPasteShortcut)});
  }
  return {PasteFailureKind::ModifiersHeld,
          fmt::format("Nothing was pasted while {} held down. {}", keys, where_the_text_is(clipboard_reaches))};
}

// Needs a ticket whose clipboard write succeeded: the restore is cancelled here without a check of
// its own. The typed route ensures this through clipboard_reaches.
PasteFailure leave_on_clipboard(PasteDesk& desk, const PasteTicket& ticket, const std::string& app_name) {
  const std::string_view where = app_name.empty() ? std::string_view("the program in front") : app_name;
  kLog.warn("paste #{}: the text did not arrive in {}; left on the clipboard", ticket.number, where);
  cancel_clipboard_restore(desk.clipboard_access(), ticket.number);
  desk.dictation.report.set(PasteReport{
      .on_clipboard = true,
      .note = fmt::format("Copied: the text did not arrive in {}, press {} where you want it", where, kPasteShortcut)});
  return {PasteFailureKind::NotArrived, not_arrived_message(where)};
}

// Keeps an earlier note and adds to it: "A" and then "B" reads "A; B". The report stays locked
// from the read to the write, so that no note set in between is lost.
void add_paste_note(DictationRecord& dictation, std::string_view note) {
  auto report = dictation.report.lock();
  report->note = report->note ? fmt::format("{}; {}", *report->note, note) : std::string(note);
}

}  // namespace ferrowhistle::paste
