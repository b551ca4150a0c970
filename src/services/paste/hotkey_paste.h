#pragma once
// The end of a dictation started with the recording shortcut: the text goes into the application
// the user was working in, through the clipboard and Command-V, and the paste is recorded for a
// later "scratch that".
#include <expected>
#include <functional>
#include <string>
#include <variant>

#include "services/paste/clipboard_restore.h"
#include "services/paste/dictation_record.h"
#include "services/paste/paste_desk.h"

namespace ferrowhistle {
class TaskRuntime;
}  // namespace ferrowhistle

namespace ferrowhistle::paste {

struct HotkeyPasteRequest {
  std::string text;
  bool auto_paste = true;
  bool auto_copy = false;
  // No program to bring forward: the text is typed into whatever has the focus (a native Wayland
  // window that only the desktop's own keyboard reaches); nothing typed leaves the text copied.
  bool into_focus = false;
};

// true: pasted; false: only copied (or nothing to do); otherwise the sentence for the page.
using PasteOutcome = std::expected<bool, std::string>;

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

// The steps before the paste lock: an outcome, or the plan to carry out under the lock.
std::variant<PasteOutcome, HotkeyPastePlan> begin_system_paste(PasteDesk& desk, const HotkeyPasteRequest& request);
// Under the paste lock, on a thread that may block: writes the clipboard and pastes.
PasteOutcome finish_system_paste(PasteDesk& desk, const HotkeyPastePlan& plan);
// Both, waiting for the paste lock on this thread.
PasteOutcome system_paste_transcription(PasteDesk& desk, const HotkeyPasteRequest& request);
// Both for a page: the wait holds no thread, and `done` has the outcome (from the blocking pool
// once the paste lock is let go, or at once when there is nothing to paste under it).
void system_paste_transcription(PasteDesk& desk, TaskRuntime& runtime, const HotkeyPasteRequest& request,
                                std::function<void(PasteOutcome)> done);

// The blocking part; true when the target came to the front and took the text, false when it did
// not come to the front (or the desktop took no keys at all), otherwise the sentence for the page.
std::expected<bool, std::string> run_hotkey_paste(PasteDesk& desk, const HotkeyPastePlan& plan,
                                                  const PasteTicket& ticket);
// 350 ms from now: the field's fingerprint after the paste, unless the user produced input since.
void capture_post_paste_fingerprint(PasteDesk& desk, std::int64_t pid, std::uint64_t seq);
void forget_last_dictation(DictationRecord& record);

}  // namespace ferrowhistle::paste
