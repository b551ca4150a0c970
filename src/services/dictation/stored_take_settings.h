#pragma once
// The take settings in the core's key/value store, where the recording shortcut finds them at
// every start without a page.
#include <optional>
#include <string_view>

#include "services/app_state/app_state.h"
#include "services/database/database.h"
#include "services/dictation/take_settings.h"

namespace ferrowhistle::dictation {

inline constexpr std::string_view kTakeSettingsKey = "take_settings";

// Nothing when none were ever stored (the pages then hand over what they kept before).
database::Result<std::optional<TakeSettings>> load_take_settings(database::Database& db);
database::Status store_take_settings(database::Database& db, const TakeSettings& settings);
// What a take uses now: the stored settings, or the defaults while there are none or the library
// is closed or unreadable.
TakeSettings current_take_settings(const DatabaseSlot& db);

}  // namespace ferrowhistle::dictation
