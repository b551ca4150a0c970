/*
 * Saves the user's clipboard around a paste and puts it back unless something newer was copied.
 * One record serves pastes that save for themselves, numbered so that outdated timers do nothing;
 * the other holds the page's in-app snapshot, which goes from Empty to Saved to Armed and back to
 * Empty. Clipboard change counts tell our own text from a user's copy. Where both records are
 * locked at once, the restore record comes first, an order new code must keep.
 */
#include "services/paste/clipboard_restore.h"

#include <fmt/ranges.h>

#include "core/log.h"
#include "services/paste/clipboard_loss.h"

namespace ferrowhistle::paste {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::paste"};

// The user's clipboard as a paste saves it, within `wait` for its owner to hand it over, and what
// of it does not come back.
struct SavedForPaste {
  // Both fields can be set, when only part of the clipboard was kept. With nothing saved, the loss
  // is always set.
  std::optional<SavedClipboard> saved;
  std::optional<std::string> loss;
};

SavedForPaste save_for_paste(platform::Clipboard& clipboard, std::chrono::milliseconds wait) {
  auto snapshot = clipboard.snapshot(wait);
  if (!snapshot) kLog.warn("save_clipboard: the clipboard did not answer in time");
  if (snapshot && !snapshot->not_kept.empty()) {
    kLog.warn("save_clipboard: not kept, not handed over in time or too large: {}",
              fmt::join(snapshot->not_kept, ", "));
  }
  // Worked out before the snapshot is moved away on the next line.
  auto loss = clipboard_loss(snapshot);
  return {what_comes_back(std::move(snapshot)), std::move(loss)};
}

// At restore time an unknown count proves nothing: it counts as changed, so a copy the user made
// meanwhile is never overwritten.
bool unchanged_since_write(std::int64_t expected, std::int64_t now) { return expected >= 0 && now == expected; }

}  // namespace

// A negative count is unknown and matches anything: -1 and 7 match, 6 and 7 do not. This leans the
// opposite way to unchanged_since_write, so that in doubt our own text is not saved as if it were
// the user's.
bool counts_match(std::int64_t a, std::int64_t b) { return a < 0 || b < 0 || a == b; }

bool set_clipboard(platform::Clipboard& clipboard, std::string_view text, bool private_write) {
  // Text with a NUL character would arrive cut short in most programs.
  const bool written = text.find('\0') == std::string_view::npos && clipboard.write_text(text, private_write);
  if (!written) {
    kLog.error("set_clipboard: the clipboard did not accept the text");
    return false;
  }
  kLog.info("set_clipboard: wrote {} bytes (private={})", text.size(), private_write);
  return true;
}

bool put_back(platform::Clipboard& clipboard, const SavedClipboard& saved) { return clipboard.restore(saved.items); }

PasteTicket save_clipboard_and_write(ClipboardAccess access, std::string_view text, WhenNotKept when_not_kept) {
  // Held to the end, so that saving, writing and recording the new count are one step for others
  // using this record.
  auto restore = access.state.restore.lock();
  const std::int64_t now = access.clipboard.change_count();

  // Example: the user copied A, and paste 1 saved it and wrote X. If paste 2 comes before the
  // restore, A stays the saved copy and the number goes from 1 to 2, so paste 1's timer does
  // nothing and paste 2's brings A back.
  if (restore->armed && counts_match(now, restore->count_after_write)) {
    // The clipboard still shows the previous paste's text: what was saved for it is the user's.
    if (!set_clipboard(access.clipboard, text, true)) return {};
    restore->count_after_write = access.clipboard.change_count();
    restore->armed = true;
    ++restore->latest_paste;
    return {true, restore->latest_paste, restore->count_after_write};
  }

  std::optional<SavedClipboard> saved;
  std::optional<std::string> loss;
  bool took_over = false;
  {
    auto in_app = access.state.in_app.lock();
    // Needs a known, equal count, stricter than counts_match. Emptying the record hands the
    // restore to this paste, so the page's own restore finds nothing to do.
    if (in_app->state == InAppState::Armed && in_app->count >= 0 && in_app->count == now) {
      saved = std::move(in_app->saved);
      in_app->saved.reset();
      in_app->state = InAppState::Empty;
      took_over = true;
    }
  }
  if (took_over) {
    kLog.info("paste: took over a pending in-app restore");
  } else {
    auto saved_now = save_for_paste(access.clipboard, access.owner_wait);
    // Returns before anything is written, so the user's clipboard stays as it was.
    if (saved_now.loss && when_not_kept == WhenNotKept::Refuse) return {.clipboard_loss = std::move(saved_now.loss)};
    saved = std::move(saved_now.saved);
    loss = std::move(saved_now.loss);
  }

  if (!set_clipboard(access.clipboard, text, true)) {
    // The write failed, so the snapshot taken over goes back armed with its old count, which
    // equals `now`.
    if (took_over) {
      auto in_app = access.state.in_app.lock();
      in_app->state = InAppState::Armed;
      in_app->count = now;
      in_app->saved = std::move(saved);
    }
    return {};
  }
  if (!saved) kLog.warn("paste: the user's clipboard could not be saved; the text goes over it");
  restore->count_after_write = access.clipboard.change_count();
  // Replaces any older saved copy: the clipboard has changed since that paste, so the copy is out
  // of date.
  restore->pending = std::move(saved);
  restore->armed = true;
  ++restore->latest_paste;
  return {true, restore->latest_paste, restore->count_after_write, std::move(loss)};
}

// Works only while the ticket is the newest paste and the clipboard still appears to show its
// text. The ticket gets the new count, which the caller must pass to the later restore; with the
// old one the restore would see a change and skip.
bool write_paste_again(ClipboardAccess access, PasteTicket& ticket, std::string_view text) {
  auto restore = access.state.restore.lock();
  if (!ticket.ok || restore->latest_paste != ticket.number ||
      !counts_match(access.clipboard.change_count(), ticket.count_after_write)) {
    return false;
  }
  if (!set_clipboard(access.clipboard, text, true)) return false;
  ticket.count_after_write = access.clipboard.change_count();
  if (restore->armed) restore->count_after_write = ticket.count_after_write;
  return true;
}

void restore_clipboard_after_paste(ClipboardAccess access, std::uint64_t number, std::int64_t expected_count) {
  auto restore = access.state.restore.lock();
  if (restore->latest_paste != number) {
    kLog.info("paste #{}: restore skipped, a newer paste #{} restores instead", number, restore->latest_paste);
    return;
  }
  const std::int64_t now = access.clipboard.change_count();
  std::optional<SavedClipboard> pending;
  if (restore->armed) {
    // The saved copy is used up even if the count check below skips the restore. For example, text
    // written at count 12 and a clipboard now at 13 means the user copied something, so that copy
    // stays and the saved one is forgotten.
    restore->armed = false;
    pending = std::move(restore->pending);
    restore->pending.reset();
  }
  if (!pending) {
    kLog.info("paste #{}: restore skipped, nothing was saved", number);
    return;
  }
  if (!unchanged_since_write(expected_count, now)) {
    kLog.info("paste #{}: restore skipped, clipboard changed after our write (count {} -> {})", number, expected_count,
              now);
    return;
  }
  const bool ok = put_back(access.clipboard, *pending);
  kLog.info("paste #{}: restore ran ok={} (count before restore {})", number, ok, now);
}

void delayed_paste_restore(ClipboardAccess access, std::uint64_t number, std::int64_t expected_count) {
  access.clock.run_after(kClipboardRestoreDelay, [access, number, expected_count] {
    restore_clipboard_after_paste(access, number, expected_count);
  });
}

// An older paste's number does nothing here, so it cannot discard what a newer paste saved. The
// number stays the same; a timer that still fires finds nothing saved.
void cancel_clipboard_restore(ClipboardAccess access, std::uint64_t number) {
  auto restore = access.state.restore.lock();
  if (restore->latest_paste != number) return;
  restore->pending.reset();
  restore->armed = false;
}

void cancel_any_clipboard_restore(ClipboardAccess access) {
  auto restore = access.state.restore.lock();
  if (!restore->armed) return;
  // Makes any timer still waiting see a newer paste and stop.
  ++restore->latest_paste;
  restore->pending.reset();
  restore->armed = false;
}

bool clipboard_snapshot_save(ClipboardAccess access) {
  std::optional<SavedClipboard> saved;
  {
    auto restore = access.state.restore.lock();
    // The clipboard still shows our own pasted text, so the user's contents are the ones saved for
    // that paste, not a fresh snapshot. Raising the number outdates that paste's timer.
    if (restore->armed && counts_match(access.clipboard.change_count(), restore->count_after_write)) {
      ++restore->latest_paste;
      saved = std::move(restore->pending);
      restore->pending.reset();
      restore->armed = false;
      kLog.info("in-app paste: took over a pending restore");
    } else {
      saved = what_comes_back(access.clipboard.snapshot(access.owner_wait));
    }
  }
  const bool kept = saved.has_value();
  auto in_app = access.state.in_app.lock();
  in_app->state = kept ? InAppState::Saved : InAppState::Empty;
  // Not a real count; arm_in_app_snapshot sets it once the text is written.
  in_app->count = 0;
  in_app->saved = std::move(saved);
  return kept;
}

bool restore_in_app_clipboard(ClipboardAccess access) {
  InAppState state;
  std::int64_t count;
  std::optional<SavedClipboard> saved;
  {
    auto in_app = access.state.in_app.lock();
    state = in_app->state;
    count = in_app->count;
    // Taken out under the lock and emptied at once, so a second call returns false instead of
    // restoring twice.
    saved = std::move(in_app->saved);
    in_app->saved.reset();
    in_app->state = InAppState::Empty;
  }
  if (state == InAppState::Empty || !saved) return false;
  const std::int64_t now = access.clipboard.change_count();
  // A Saved clipboard was never written over by us: it always goes back (when there is a
  // clipboard to put it on).
  const bool unchanged = now >= 0 && (state == InAppState::Saved || unchanged_since_write(count, now));
  if (!unchanged) {
    kLog.info("in-app paste: restore skipped, clipboard changed after our write (count {} -> {})",
              state == InAppState::Armed ? count : -1, now);
    return false;
  }
  const bool ok = put_back(access.clipboard, *saved);
  kLog.info("in-app paste: restore ran ok={}", ok);
  return ok;
}

void delayed_in_app_restore(ClipboardAccess access, std::int64_t count) {
  access.clock.run_after(kClipboardRestoreDelay, [access, count] {
    {
      auto in_app = access.state.in_app.lock();
      // Checked when the timer fires: a snapshot already restored, or armed since with another
      // count, is not this timer's. The scope lets the lock go before the restore, which takes it
      // again.
      if (in_app->state != InAppState::Armed || in_app->count != count) return;
    }
    restore_in_app_clipboard(access);
  });
}

bool arm_in_app_snapshot(ClipboardAccess access, std::int64_t count) {
  auto in_app = access.state.in_app.lock();
  // An Armed snapshot is refused too, so its first count stays in force.
  if (in_app->state != InAppState::Saved) return false;
  in_app->state = InAppState::Armed;
  in_app->count = count;
  return true;
}

void drop_in_app_snapshot(ClipboardAccess access) {
  auto in_app = access.state.in_app.lock();
  in_app->state = InAppState::Empty;
  in_app->saved.reset();
}

}  // namespace ferrowhistle::paste
