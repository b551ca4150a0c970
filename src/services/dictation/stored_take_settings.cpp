/*
 * Turns take settings into JSON text under one key and back. Loading keeps a database error, an
 * absent value and a damaged value apart; `current_take_settings` then folds all three into the
 * defaults, so a take gets settings in each case.
 */
#include "services/dictation/stored_take_settings.h"

#include "core/log.h"
#include "services/database/meta.h"
#include "util/json_text.h"

namespace ferrowhistle::dictation {
namespace {

constexpr log::Logger kLog{"ferrowhistle::dictation::stored_take_settings"};

}  // namespace

database::Result<std::optional<TakeSettings>> load_take_settings(database::Database& db) {
  auto stored = database::get_meta_value(db, kTakeSettingsKey);
  if (!stored) return std::unexpected(std::move(stored.error()));
  if (!*stored) return std::optional<TakeSettings>();
  // With exceptions turned off, malformed text gives a discarded JSON value, which goes on to the
  // conversion below.
  const auto json = nlohmann::json::parse(**stored, nullptr, false);
  auto settings = take_settings_from_json(json);
  // A damaged value reads as the defaults rather than stopping every take.
  if (!settings) {
    kLog.warn("The stored take settings are unreadable: {}", settings.error());
    return std::optional<TakeSettings>(TakeSettings{});
  }
  return std::optional<TakeSettings>(std::move(*settings));
}

database::Status store_take_settings(database::Database& db, const TakeSettings& settings) {
  return database::set_meta_value(db, kTakeSettingsKey, json_text::dump(to_json(settings)));
}

TakeSettings current_take_settings(const DatabaseSlot& db) {
  // The slot stays locked until the settings are read, as `open` lives to the end of the function.
  auto open = db->lock();
  if (!*open) return TakeSettings{};
  auto loaded = load_take_settings(**open);
  if (!loaded) {
    kLog.warn("Failed to read the take settings: {}", loaded.error().display());
    return TakeSettings{};
  }
  return loaded->value_or(TakeSettings{});
}

}  // namespace ferrowhistle::dictation
