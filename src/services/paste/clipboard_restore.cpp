#include "services/paste/clipboard_restore.h"

#include "core/log.h"

namespace ferrowhistle::paste {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::paste"};

// The saved clipboard of a paste: a complete snapshot, else the plain text, else nothing. The
// owner of the clipboard has `wait` for all of it.
std::optional<SavedClipboard> save_for_paste(platform::Clipboard& clipboard, Clock& clock,
                                             std::chrono::milliseconds wait) {
  const auto deadline = clock.steady_now() + wait;
  auto snapshot = clipboard.snapshot(wait);
  if (snapshot && !snapshot->incomplete) return SavedClipboard(std::move(*snapshot));
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock.steady_now());
  // An owner that did not answer the snapshot does not answer a read of its text either.
  auto text = snapshot && left > std::chrono::milliseconds::zero()
                  ? clipboard.read_text(left)
                  : std::expected<std::string, std::string>(std::unexpected("The clipboard did not answer in time."));
  if (!text) {
    kLog.warn("save_clipboard: read failed: {}", text.error());
    return std::nullopt;
  }
  // An owner that lists its text but never hands it over reads as empty text on X11: keeping ""
  // would put back nothing and call the clipboard kept.
  if (text->empty()) {
    kLog.warn("save_clipboard: read failed: the clipboard's owner listed its text but did not hand it over");
    return std::nullopt;
  }
  return SavedClipboard(std::move(*text));
}

// At restore time an unknown count proves nothing: it counts as changed, so a copy the user made
// meanwhile is never overwritten.
bool unchanged_since_write(std::int64_t expected, std::int64_t now) { return expected >= 0 && now == expected; }

}  // namespace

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

bool put_back(platform::Clipboard& clipboard, const SavedClipboard& saved) {
  if (const auto* snapshot = std::get_if<platform::ClipboardSnapshot>(&saved)) {
    return clipboard.restore(snapshot->items);
  }
  return set_clipboard(clipboard, std::get<std::string>(saved), false);
}

PasteTicket save_clipboard_and_write(ClipboardAccess access, std::string_view text) {
  auto restore = access.state.restore.lock();
  const std::int64_t now = access.clipboard.change_count();

  if (restore->armed && counts_match(now, restore->count_after_write)) {
    // The clipboard still shows the previous paste's text: what was saved for it is the user's.
    if (!set_clipboard(access.clipboard, text, true)) return {};
    restore->count_after_write = access.clipboard.change_count();
    restore->armed = true;
    ++restore->latest_paste;
    return {true, restore->latest_paste, restore->count_after_write};
  }

  std::optional<SavedClipboard> saved;
  bool took_over = false;
  {
    auto in_app = access.state.in_app.lock();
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
    saved = save_for_paste(access.clipboard, access.clock, access.owner_wait);
  }

  if (!set_clipboard(access.clipboard, text, true)) {
    if (took_over) {
      auto in_app = access.state.in_app.lock();
      in_app->state = InAppState::Armed;
      in_app->count = now;
      in_app->saved = std::move(saved);
    }
    return {};
  }
  const bool kept = saved.has_value();
  if (!kept) kLog.warn("paste: the user's clipboard could not be saved; the text goes over it");
  restore->count_after_write = access.clipboard.change_count();
  restore->pending = std::move(saved);
  restore->armed = true;
  ++restore->latest_paste;
  return {true, restore->latest_paste, restore->count_after_write, kept};
}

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

void cancel_clipboard_restore(ClipboardAccess access, std::uint64_t number) {
  auto restore = access.state.restore.lock();
  if (restore->latest_paste != number) return;
  restore->pending.reset();
  restore->armed = false;
}

void cancel_any_clipboard_restore(ClipboardAccess access) {
  auto restore = access.state.restore.lock();
  if (!restore->armed) return;
  ++restore->latest_paste;
  restore->pending.reset();
  restore->armed = false;
}

bool clipboard_snapshot_save(ClipboardAccess access) {
  std::optional<SavedClipboard> saved;
  {
    auto restore = access.state.restore.lock();
    if (restore->armed && counts_match(access.clipboard.change_count(), restore->count_after_write)) {
      ++restore->latest_paste;
      saved = std::move(restore->pending);
      restore->pending.reset();
      restore->armed = false;
      kLog.info("in-app paste: took over a pending restore");
    } else if (auto snapshot = access.clipboard.snapshot(access.owner_wait); snapshot && !snapshot->incomplete) {
      saved = SavedClipboard(std::move(*snapshot));
    }
  }
  const bool kept = saved.has_value();
  auto in_app = access.state.in_app.lock();
  in_app->state = kept ? InAppState::Saved : InAppState::Empty;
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
      if (in_app->state != InAppState::Armed || in_app->count != count) return;
    }
    restore_in_app_clipboard(access);
  });
}

bool arm_in_app_snapshot(ClipboardAccess access, std::int64_t count) {
  auto in_app = access.state.in_app.lock();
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
