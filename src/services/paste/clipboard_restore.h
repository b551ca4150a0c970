#pragma once
// The user's clipboard around a paste: the program's text goes on the clipboard (privately, so
// clipboard managers keep it out of their history), what the user had there is saved first and
// put back a second later, but only while the clipboard still holds the program's write and no
// newer paste has started. The change count read right after a write proves, when it is read
// again unchanged, that nobody wrote since.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/clock.h"
#include "platform/clipboard.h"
#include "util/guarded.h"

namespace ferrowhistle::paste {

inline constexpr std::chrono::milliseconds kClipboardRestoreDelay{1000};
// How long, on a quiet machine, the save waits for the program that owns the user's clipboard to
// hand it over: as long as a paste waits for its target to take the text.
inline constexpr std::chrono::milliseconds kOwnerAnswerWait{3000};

// What a snapshot kept of the user's clipboard.
using SavedClipboard = platform::ClipboardSnapshot;

struct ClipboardRestoreState {
  std::optional<SavedClipboard> pending;  // to put back after the latest numbered paste
  std::int64_t count_after_write = -1;
  std::uint64_t latest_paste = 0;  // the first paste is number 1
  bool armed = false;              // a restore is due for latest_paste
};

// The save slot of pastes started from the main window.
enum class InAppState { Empty, Saved, Armed };
struct InAppSnapshot {
  InAppState state = InAppState::Empty;
  std::int64_t count = 0;  // the change count after the main window's write (Armed only)
  std::optional<SavedClipboard> saved;
};

// Lock order: restore, then in_app; never the other way round.
struct ClipboardState {
  Guarded<ClipboardRestoreState> restore;
  Guarded<InAppSnapshot> in_app;
};

struct PasteTicket {
  bool ok = false;
  std::uint64_t number = 0;
  std::int64_t count_after_write = -1;
  // What of the user's clipboard does not come back after the paste, as the pill says it; nothing
  // when all of it does.
  std::optional<std::string> clipboard_loss = std::nullopt;
};

// What a paste does with a user's clipboard that cannot be kept whole.
enum class WhenNotKept : std::uint8_t {
  WriteOver,  // the text goes over it all the same; the ticket says what is lost
  Refuse,     // nothing is written; the ticket is not ok and says what could not be kept
};

// What the clipboard operations work on.
struct ClipboardAccess {
  platform::Clipboard& clipboard;
  Clock& clock;
  ClipboardState& state;
  // How long the owner of the user's clipboard may take to hand it over.
  std::chrono::milliseconds owner_wait = kOwnerAnswerWait;
};

// Two change counts agree when either is unknown or both are equal.
bool counts_match(std::int64_t a, std::int64_t b);

// Writes the text; false when the clipboard refused it (a text with a NUL character always is).
bool set_clipboard(platform::Clipboard& clipboard, std::string_view text, bool private_write);
bool put_back(platform::Clipboard& clipboard, const SavedClipboard& saved);

// Starts a numbered paste: saves the user's clipboard (or keeps the one still pending) and writes
// the text privately. The clipboard is read once. A clipboard that could not be saved, or not all
// of it, is written over all the same (the ticket says what is lost, for the paste to tell), or
// left as it is.
PasteTicket save_clipboard_and_write(ClipboardAccess access, std::string_view text,
                                     WhenNotKept when_not_kept = WhenNotKept::WriteOver);
// Writes the text of paste `ticket` again, changed since (privately, as the first write), while it
// is still the latest paste and nobody wrote since; its restore then waits for this write. False
// when the text was not written.
bool write_paste_again(ClipboardAccess access, PasteTicket& ticket, std::string_view text);
// Puts the saved clipboard back when paste `number` is still the latest and the clipboard still
// holds its write (count `expected_count`).
void restore_clipboard_after_paste(ClipboardAccess access, std::uint64_t number, std::int64_t expected_count);
// restore_clipboard_after_paste one second from now, on a one-shot thread.
void delayed_paste_restore(ClipboardAccess access, std::uint64_t number, std::int64_t expected_count);
// Leaves the paste's text on the clipboard: drops the pending restore if `number` is the latest.
void cancel_clipboard_restore(ClipboardAccess access, std::uint64_t number);
// Drops whatever numbered restore is due, so that its thread finds a newer paste and does nothing.
void cancel_any_clipboard_restore(ClipboardAccess access);

// The main window's save slot.
bool clipboard_snapshot_save(ClipboardAccess access);
bool restore_in_app_clipboard(ClipboardAccess access);
void delayed_in_app_restore(ClipboardAccess access, std::int64_t count);
// A Saved slot becomes Armed with `count`; true when it was Saved.
bool arm_in_app_snapshot(ClipboardAccess access, std::int64_t count);
// Leaves the main window's text on the clipboard: the slot is emptied, so nothing is put back.
void drop_in_app_snapshot(ClipboardAccess access);

}  // namespace ferrowhistle::paste
