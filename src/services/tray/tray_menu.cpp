/*
 * Turns database figures, the take state and a few settings into a complete tray menu and hands it
 * to the icon. The public update calls load the figures first and then go through set_menu, which
 * builds the menu while holding the icon's lock. The listener for vocabulary set changes builds
 * first and locks the icon afterwards. A failed database read does not stop a menu from being
 * made: its lines show zeros or the empty text, and the sets submenu is left out.
 */
#include "services/tray/tray_menu.h"

#include <fmt/format.h>

#include <cmath>

#include "core/log.h"
#include "platform/shell.h"
#include "services/database/database.h"
#include "services/database/list_queries.h"
#include "services/database/local_days.h"
#include "services/dictionary/vocab_sets.h"
#include "services/dictionary/vocab_sets_event.h"
#include "services/library/history.h"
#include "services/library/statistics.h"
#include "util/number_text.h"
#include "util/trim.h"
#include "util/utf8.h"

namespace ferrowhistle::tray {
namespace {

constexpr log::Logger kLog{"ferrowhistle::tray"};

using Item = platform::TrayMenuItem;
using Kind = platform::TrayMenuItem::Kind;

// The false is the tick, which the vocabulary set items use; the last field holds the children of
// a submenu.
Item text_item(std::string id, std::string text, bool enabled) {
  return Item{Kind::Text, std::move(id), std::move(text), enabled, false, {}};
}

Item separator() { return Item{Kind::Separator, "", "", true, false, {}}; }

// A cast of -1 would wrap to a huge count, so negatives become 0 first.
std::uint64_t at_least_zero(std::int64_t value) { return value > 0 ? static_cast<std::uint64_t>(value) : 0; }

// No open database and a failed query both give an empty list, on which the menu leaves the
// submenu out. The lock is held until the sets have been read.
std::vector<database::VocabSet> read_vocab_sets(const DatabaseSlot& db_slot) {
  auto db = db_slot->lock();
  if (!*db) return {};
  auto sets = database::query_vocab_sets(**db);
  if (!sets) return {};
  return std::move(*sets);
}

}  // namespace

std::string preview_text(const std::optional<std::string>& newest) {
  if (!newest || newest->empty()) return "No transcriptions yet";
  const std::string_view trimmed = text::trim_white_space(*newest);
  // Counts characters, not bytes, and prefix_bytes turns the limit into a byte length so the cut
  // does not split a multi-byte character. A text of 40 characters is shown whole; 41 is cut.
  if (utf8::scalar_count(trimmed) > kPreviewChars) {
    return "\"" + std::string(trimmed.substr(0, utf8::prefix_bytes(trimmed, kPreviewChars))) + "...\"";
  }
  return "\"" + std::string(trimmed) + "\"";
}

std::string time_saved_text(double minutes) {
  // NaN and infinity become 0 here because casting them to an integer is undefined. Rounding comes
  // before the split into hours: 59.5 becomes 60 and shows "1h", and 124.6 becomes 125 and shows
  // "2h 5m".
  const double rounded = std::isfinite(minutes) && minutes > 0 ? std::round(minutes) : 0.0;
  const auto whole = static_cast<std::uint64_t>(rounded);
  if (whole < 60) return fmt::format("{} min", whole);
  const std::uint64_t hours = whole / 60;
  const std::uint64_t rest = whole % 60;
  const std::string grouped_hours = text::group_thousands(hours);
  return rest == 0 ? fmt::format("{}h", grouped_hours) : fmt::format("{}h {}m", grouped_hours, rest);
}

std::string words_today_text(std::int64_t words) {
  return fmt::format("Words today: {}", text::group_thousands(at_least_zero(words)));
}

std::string streak_text(std::int64_t days) {
  // Clamped before the plural is chosen: -3 reads "0 days", and exactly 1 drops the "s".
  const std::uint64_t count = at_least_zero(days);
  return fmt::format("Streak: {} day{}", text::group_thousands(count), count == 1 ? "" : "s");
}

TrayFigures load_tray_stats(const DatabaseSlot& db_slot) {
  TrayFigures figures;
  // Gets the slot itself rather than an open database, so it is called before this function takes
  // the lock. A failure is logged and the figures are still read.
  if (auto counted = database::count_local_days_in_slices(*db_slot); !counted) {
    kLog.warn("Failed to count the daily totals for tray: {}", counted.error().display());
  }
  auto db = db_slot->lock();
  if (!*db) return figures;
  // The two reads are independent: if one fails, its fields keep their defaults and the other
  // still fills its own.
  if (auto stats = library::compute_dashboard_stats(**db, 1)) {
    figures.words_today = stats->total_words;
    figures.time_saved_minutes = stats->time_saved_minutes;
    figures.streak = stats->active_days_streak;
  } else {
    kLog.warn("Failed to get dashboard stats for tray: {}", stats.error().display());
  }
  if (auto recent = library::get_recent_transcriptions(**db, 1)) {
    if (!recent->empty()) figures.newest_text = recent->front().text;
  } else {
    kLog.warn("Failed to get recent transcription for tray: {}", recent.error().display());
  }
  return figures;
}

// Takes the database lock through read_vocab_sets, so a caller must not already hold it.
platform::TrayMenu Tray::build_tray_menu(bool recording, const TrayFigures& figures, bool auto_paste_on) {
  platform::TrayMenu menu;
  auto& items = menu.items;
  // One copy serves both the test and the text, so a version stored meanwhile cannot change the
  // line halfway.
  const auto version = update_version_.get();
  if (version && !text::trim_white_space(*version).empty()) {
    items.push_back(text_item("update", fmt::format("Update available: {}", text::trim_white_space(*version)), true));
    items.push_back(separator());
  }
  // While recording, the callback is not asked. An empty one counts as Records, since calling an
  // empty std::function throws.
  const PressReadiness readiness = recording || !press_readiness_ ? PressReadiness::Records : press_readiness_();
  items.push_back(text_item("status",
                            recording                                   ? std::string("Recording...")
                            : readiness == PressReadiness::NoEngine     ? std::string(kEngineNotReadyStatus)
                            : readiness == PressReadiness::NoMicrophone ? std::string(kNoMicrophoneStatus)
                                                                        : std::string("Ready"),
                            false));
  items.push_back(text_item("last-transcription", preview_text(figures.newest_text), false));
  items.push_back(text_item("words-today", words_today_text(figures.words_today), false));
  items.push_back(
      text_item("time-saved", fmt::format("Time saved: {}", time_saved_text(figures.time_saved_minutes)), false));
  items.push_back(text_item("streak", streak_text(figures.streak), false));
  items.push_back(separator());
  items.push_back(text_item("toggle-auto-paste", auto_paste_on ? "Auto-paste: ON" : "Auto-paste: OFF", true));
  if (const auto sets = read_vocab_sets(db_slot_); !sets.empty()) {
    Item submenu{Kind::Submenu, "", "Vocabulary sets", true, false, {}};
    for (const auto& set : sets) {
      // The set's name is part of the item id, as in "vocab-set:Names", so a handler can get it
      // back by removing the prefix.
      submenu.items.push_back(
          Item{Kind::Check, std::string(kVocabSetItemPrefix) + set.name, set.name, true, set.active, {}});
    }
    items.push_back(std::move(submenu));
  }
  items.push_back(separator());
  items.push_back(text_item("toggle", recording ? "Stop Recording" : "Start Recording", true));
  items.push_back(text_item("show", "Show Ferrowhistle", true));
  items.push_back(text_item("quit", "Quit", true));
  return menu;
}

// The lock order is icon, then database, because the menu is built inside the lock. Code holding
// the database lock must not call this, and the readiness callback, which runs here too, must not
// use the tray's icon.
std::expected<void, std::string> Tray::set_menu(bool recording, const TrayFigures& figures) {
  auto icon = icon_.lock();
  // Having no icon counts as success, and the menu is not built at all.
  if (!*icon) return {};
  // Read under the icon's lock: of menus built at once, the one set last shows the newest setting.
  if (auto set = (*icon)->set_menu(build_tray_menu(recording, figures, auto_paste_on())); !set) {
    return std::unexpected(fmt::format("Failed to set tray menu: {}", set.error()));
  }
  return {};
}

std::expected<void, std::string> Tray::rebuild_tray_menu() {
  const TrayFigures figures = load_tray_stats(db_slot_);
  // Read after the database work, which may take a while, so the flag is as fresh as possible.
  const bool recording = is_recording_.get();
  return set_menu(recording, figures);
}

// Uses the caller's state, so the menu does not depend on the stored flag having been updated yet.
std::expected<void, std::string> Tray::update_tray_status(bool recording) {
  const TrayFigures figures = load_tray_stats(db_slot_);
  return set_menu(recording, figures);
}

std::expected<void, std::string> Tray::set_update_available(std::optional<std::string> version) {
  // Must come before the rebuild, which reads the version back. It stays stored if the icon
  // refuses the menu, so a later rebuild still offers the update.
  update_version_.set(std::move(version));
  return rebuild_tray_menu();
}

// The listener captures this, so the tray must outlive the shell's use of it.
void Tray::follow_vocab_set_changes(platform::Shell& shell) {
  shell.listen(dictionary::kVocabSetsChangedEvent.name, [this] {
    // Built before the icon lock is taken; only setting the menu holds it.
    const TrayFigures figures = load_tray_stats(db_slot_);
    const bool recording = is_recording_.get();
    const platform::TrayMenu menu = build_tray_menu(recording, figures, auto_paste_on());
    auto icon = icon_.lock();
    if (*icon) (void)(*icon)->set_menu(menu);
  });
}

}  // namespace ferrowhistle::tray
