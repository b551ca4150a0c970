#pragma once
// The recording shortcut the user chose, kept in the library: the pages change it through the
// core, and the next run puts it in place of the default as soon as the library opens, before any
// page has loaded.
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "services/app_state/app_state.h"

namespace ferrowhistle {
class RecordingShortcut;
}  // namespace ferrowhistle
namespace ferrowhistle::database {
class Database;
}  // namespace ferrowhistle::database

namespace ferrowhistle::shortcuts {

inline constexpr std::string_view kKeptShortcutKey = "recording_shortcut";

class KeptShortcut {
 public:
  KeptShortcut(RecordingShortcut& shortcut, const DatabaseSlot& db);

  // Changes the shortcut and keeps the change for the next start; the error is the page's sentence.
  // A change made while the library is closed is in force at once and kept when it opens; one the
  // library refused is in force all the same, and logged.
  std::expected<void, std::string> change_and_keep(std::string_view text);

  // The library opened (its lock held): a choice made while it was closed is kept; otherwise the
  // shortcut kept there, where it differs from the one in place, replaces it.
  void library_opened(database::Database& db);

  // The user's shortcut as the core has it, for a page that has just loaded: the one in place once
  // the user chose one, nothing when the user never chose. The error is the library's sentence.
  std::expected<std::optional<std::string>, std::string> chosen(database::Database& db) const;

 private:
  RecordingShortcut& shortcut_;
  const DatabaseSlot& db_;
  std::mutex mutex_;
  std::optional<std::string> unkept_;  // chosen while the library was closed
};

}  // namespace ferrowhistle::shortcuts
