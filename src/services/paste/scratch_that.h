#pragma once
// "Scratch that": undoes the last hotkey paste with the target application's own Undo, but only
// when the focused field provably still holds exactly what that paste left, and checks that Undo
// took out the dictation and nothing else.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/synthetic_keys.h"
#include "services/paste/dictation_record.h"
#include "services/paste/paste_desk.h"

namespace ferrowhistle {
class TaskRuntime;
}  // namespace ferrowhistle

namespace ferrowhistle::paste {

enum class ScratchReason : std::uint8_t {
  WentElsewhere = 0,
  TextChanged = 1,
  FieldUnreadable = 2,
  DidNotReach = 3,
  Terminal = 4,
  NotConfirmed = 5,  // Undo was sent, but the field did not change back
  TimePassed = 6,    // the last dictation is older than kScratchWindow
  UndoTookMore = 7,  // Undo took more than the dictation, and that could not be put back
  CursorMoved = 8,   // the field's text is as the paste left it, but not its cursor or selection
  NotPasted = 9,     // the last take was not pasted anywhere
  KeysHeld = 10,     // the user held a modifier key down, which would have joined the Undo
  Removed = 255,
};

struct ScratchResult {
  bool removed = false;
  std::string message;
};
// The result, or the sentence for the page.
using ScratchDone = std::expected<ScratchResult, std::string>;

inline constexpr std::chrono::seconds kScratchWindow{120};
// Key presses a field that can be read may have had since the dictation, beside the field's own
// proof that it is as the paste left it.
inline constexpr std::uint64_t kScratchInputTolerance = 2;
// Whether the input counters saw no click and at most kScratchInputTolerance key presses since the
// last dictation (false where that dictation counted nothing).
bool input_unchanged_since(const LastDictation& last, const platform::InputEventCounts& now);
// Whether the input counters saw no key and no click at all since the last dictation (false where
// that dictation counted nothing). The program's own shortcut presses are not counted.
bool no_input_since(const LastDictation& last, const platform::InputEventCounts& now);
// How long the target gets to carry out its Undo before the field is read again.
inline constexpr std::chrono::milliseconds kUndoSettle{200};
// How long a field still as the paste left it is watched for the Undo, on a quiet machine.
inline constexpr std::chrono::milliseconds kUndoWait{600};
// Past the pill's time on screen: how long, on a quiet machine, the program the dictation went to
// has to be in front again where the desktop counts no input, and how often that is looked at.
inline constexpr std::chrono::milliseconds kFocusReturn{2000};
inline constexpr std::chrono::milliseconds kFocusPoll{50};
// The editors' Redo, as the messages name it.
inline constexpr std::string_view kRedoShortcut = "Ctrl+Shift+Z";

bool is_terminal_app(std::string_view name);
// The Backspace presses that take `text` back out from right after it: one per character, for a
// text whose every character is one caret step in any editor (letters of the Latin scripts,
// punctuation, currency signs, spaces); nothing otherwise.
std::optional<std::uint64_t> erase_keys_for(std::string_view text);
ScratchResult scratch_result(ScratchReason reason);

// The blocking part, under the paste lock.
ScratchReason run_scratch_that(PasteDesk& desk);
// All of it, waiting for the paste lock on this thread.
std::expected<ScratchResult, std::string> scratch_last_dictation(PasteDesk& desk);
// All of it for a page: the wait holds no thread, and `done` has the result (from the blocking
// pool once the paste lock is let go, or at once when the permission is missing).
void scratch_last_dictation(PasteDesk& desk, TaskRuntime& runtime, std::function<void(ScratchDone)> done);

}  // namespace ferrowhistle::paste
