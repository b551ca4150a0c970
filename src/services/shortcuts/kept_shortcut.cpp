#include "services/shortcuts/kept_shortcut.h"

#include "core/log.h"
#include "services/database/meta.h"
#include "services/shortcuts/recording_shortcut.h"

namespace ferrowhistle::shortcuts {
namespace {

constexpr log::Logger kLog{"ferrowhistle::shortcuts::kept_shortcut"};

}  // namespace

std::expected<void, std::string> change_and_keep(RecordingShortcut& shortcut, const DatabaseSlot& db,
                                                 std::string_view text) {
  if (auto changed = shortcut.change_global_shortcut(text); !changed) return changed;
  auto open = db->lock();
  if (!*open) {
    kLog.warn("The shortcut {} is in place, but the library is closed: the next start begins with the one kept before",
              text);
    return {};
  }
  if (auto kept = database::set_meta_value(**open, kKeptShortcutKey, text); !kept) {
    kLog.warn("Failed to keep the shortcut {}: {}", text, kept.error().display());
  }
  return {};
}

void put_kept_shortcut_in_place(database::Database& db, RecordingShortcut& shortcut) {
  auto kept = database::get_meta_value(db, kKeptShortcutKey);
  if (!kept) {
    kLog.warn("Failed to read the kept shortcut: {}", kept.error().display());
    return;
  }
  if (!*kept || **kept == shortcut.text()) return;
  if (auto changed = shortcut.change_global_shortcut(**kept); !changed) {
    kLog.warn("The kept shortcut {} could not be put in place: {}", **kept, changed.error());
    return;
  }
  kLog.info("The kept shortcut {} is in place", **kept);
}

std::expected<std::optional<std::string>, std::string> chosen_shortcut(database::Database& db,
                                                                       const RecordingShortcut& shortcut) {
  auto kept = database::get_meta_value(db, kKeptShortcutKey);
  if (!kept) return std::unexpected(kept.error().display());
  if (!*kept) return std::nullopt;
  return shortcut.text();
}

}  // namespace ferrowhistle::shortcuts
