#pragma once
// The end of a dictation started with the recording shortcut: the text goes into the application
// the user was working in, through the clipboard and Command-V, and the paste is recorded for a
// later "scratch that".
#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "services/paste/paste_failure.h"

namespace ferrowhistle {
class TaskRuntime;
}  // namespace ferrowhistle

namespace ferrowhistle::paste {

struct DictationRecord;
struct PasteDesk;

struct HotkeyPasteRequest {
  std::string text;
  bool auto_paste = true;
  bool auto_copy = false;
  // No program to bring forward: the text is typed into whatever has the focus (a native Wayland
  // window that only the desktop's own keyboard reaches); nothing typed leaves the text copied.
  bool into_focus = false;
};

// true: pasted; false: only copied (or nothing to do); otherwise why not.
using PasteOutcome = std::expected<bool, PasteFailure>;

// The paste, waiting for the paste lock on this thread.
PasteOutcome system_paste_transcription(PasteDesk& desk, const HotkeyPasteRequest& request);
// The same for a page: the wait holds no thread, and `done` has the outcome (from the blocking pool
// once the paste lock is let go, or at once when there is nothing to paste under it).
void system_paste_transcription(PasteDesk& desk, TaskRuntime& runtime, const HotkeyPasteRequest& request,
                                std::function<void(PasteOutcome)> done);

// 350 ms from now: the field's fingerprint after the paste, unless the user produced input since.
void capture_post_paste_fingerprint(PasteDesk& desk, std::int64_t pid, std::uint64_t seq);
void forget_last_dictation(DictationRecord& record);

}  // namespace ferrowhistle::paste
