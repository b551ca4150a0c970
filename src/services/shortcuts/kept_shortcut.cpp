/*
 * Carries the chosen recording shortcut between the running program and the library. A change is
 * put in force first and stored second, or held in unkept_ while the library is closed; when the
 * library opens, a held choice wins over the stored one. The database slot's lock is taken before
 * mutex_, and library_opened is entered with the former already held, so that order must stay.
 */
#include "services/shortcuts/kept_shortcut.h"

#include "core/log.h"
#include "services/database/meta.h"
#include "services/shortcuts/recording_shortcut.h"

namespace ferrowhistle::shortcuts {
namespace {

constexpr log::Logger kLog{"ferrowhistle::shortcuts::kept_shortcut"};

void keep(database::Database& db, std::string_view text) {
  if (auto kept = database::set_meta_value(db, kKeptShortcutKey, text); !kept) {
    kLog.warn("Failed to keep the shortcut {}: {}", text, kept.error().display());
  }
}

}  // namespace

KeptShortcut::KeptShortcut(RecordingShortcut& shortcut, const DatabaseSlot& db) : shortcut_(shortcut), db_(db) {}

std::expected<void, std::string> KeptShortcut::change_and_keep(std::string_view text) {
  // A shortcut that cannot be put in place returns here, before it could overwrite the stored one.
  if (auto changed = shortcut_.change_global_shortcut(text); !changed) return changed;
  // Under the library's lock, so that the library cannot open between the look and the note.
  auto open = db_->lock();
  if (!*open) {
    kLog.info("The shortcut {} is in place; the library is closed, so it is kept once the library opens", text);
    std::lock_guard lock(mutex_);
    unkept_ = std::string(text);
    return {};
  }
  keep(**open, text);
  return {};
}

void KeptShortcut::library_opened(database::Database& db) {
  std::optional<std::string> unkept;
  {
    std::lock_guard lock(mutex_);
    // Takes the choice and clears it in one step, so a later opening does not store it again over
    // a newer one.
    unkept.swap(unkept_);
  }
  if (unkept) {
    keep(db, *unkept);
    return;
  }
  auto kept = database::get_meta_value(db, kKeptShortcutKey);
  if (!kept) {
    kLog.warn("Failed to read the kept shortcut: {}", kept.error().display());
    return;
  }
  if (!*kept || **kept == shortcut_.text()) return;
  if (auto changed = shortcut_.change_global_shortcut(**kept); !changed) {
    kLog.warn("The kept shortcut {} could not be put in place: {}", **kept, changed.error());
    return;
  }
  kLog.info("The kept shortcut {} is in place", **kept);
}

std::expected<std::optional<std::string>, std::string> KeptShortcut::chosen(database::Database& db) const {
  auto kept = database::get_meta_value(db, kKeptShortcutKey);
  if (!kept) return std::unexpected(kept.error().display());
  if (!*kept) return std::nullopt;
  // The stored value only shows that a choice was made. The text comes from the shortcut in place,
  // which differs when the stored one could not be registered.
  return shortcut_.text();
}

}  // namespace ferrowhistle::shortcuts
