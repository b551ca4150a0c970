#pragma once
// The recording shortcut the user chose, kept in the library: the pages change it through the
// core, and the next run puts it in place of the default as soon as the library opens, before any
// page has loaded.
#include <expected>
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

// Changes the shortcut and keeps the change for the next start; the error is the page's sentence.
// A change the library could not keep (it is closed, or refused the write) is in force all the
// same, and logged.
std::expected<void, std::string> change_and_keep(RecordingShortcut& shortcut, const DatabaseSlot& db,
                                                 std::string_view text);

// The library opened: the shortcut kept there, where it differs from the one in place, replaces
// it.
void put_kept_shortcut_in_place(database::Database& db, RecordingShortcut& shortcut);

// The user's shortcut as the core has it, for a page that has just loaded: the one in place once
// the user chose one (the library keeps it), nothing when the user never chose. The error is the
// library's sentence.
std::expected<std::optional<std::string>, std::string> chosen_shortcut(database::Database& db,
                                                                       const RecordingShortcut& shortcut);

}  // namespace ferrowhistle::shortcuts
