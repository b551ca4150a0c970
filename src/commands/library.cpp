// The library view: history, saving, search, favourites, deletion, statistics and export files;
// and, with the stored transcripts, recording one correction the user made to a transcript.
#include <fmt/format.h>

#include <type_traits>

#include "commands/families.h"
#include "platform/user_folders.h"
#include "services/app_state/app_state.h"
#include "services/correction_learning/learn_from_edit.h"
#include "services/database/database_error.h"
#include "services/database/records_json.h"
#include "services/database/records_read.h"
#include "services/exports/export_file.h"
#include "services/library/activity.h"
#include "services/library/history.h"
#include "services/library/search.h"
#include "services/library/statistics.h"
#include "util/time_text.h"

namespace ferrowhistle::commands {
namespace {

using database::Database;

// Runs work under the database lock for its whole run; the answer's JSON is written after the
// lock is released. A failure is put into the command's own sentence.
template <class Work>
CommandResult with_database(CommandContext& context, std::string_view failure, Work work) {
  using Value = typename std::invoke_result_t<Work, Database&>::value_type;
  std::conditional_t<std::is_void_v<Value>, bool, std::optional<Value>> value{};
  {
    auto db = context.state.db->lock();
    if (!*db) return std::unexpected(std::string(database::kNotInitialized));
    auto result = work(**db);
    if (!result) return std::unexpected(fmt::format("{}: {}", failure, result.error().display()));
    if constexpr (std::is_void_v<Value>) {
      value = true;
    } else {
      value = std::move(*result);
    }
  }
  if constexpr (std::is_void_v<Value>) {
    return null_answer();
  } else {
    return json_answer(nlohmann::ordered_json(*value));
  }
}

CommandResult get_transcription_history(CommandContext& context, const CommandArgs& args) {
  const std::int32_t limit = args.optional<std::int32_t>("limit").value_or(100);
  return with_database(context, "Failed to get history",
                       [&](Database& db) { return library::get_recent_transcriptions(db, limit); });
}

CommandResult save_transcription(CommandContext& context, const CommandArgs& args) {
  const auto value = args.required<nlohmann::json>("record");
  auto record = database::read_transcription_record(value);
  if (!record) {
    return std::unexpected(fmt::format("invalid args `record` for command `{}`: {}", args.command(), record.error()));
  }
  return with_database(context, "Failed to save",
                       [&](Database& db) { return library::upsert_transcription(db, *record); });
}

CommandResult search_transcriptions(CommandContext& context, const CommandArgs& args) {
  const auto query = args.required<std::string>("query");
  const std::int32_t limit = args.optional<std::int32_t>("limit").value_or(50);
  return with_database(context, "Search failed",
                       [&](Database& db) { return library::search_transcriptions(db, query, limit); });
}

CommandResult toggle_favorite(CommandContext& context, const CommandArgs& args) {
  const auto id = args.required<std::string>("id");
  std::optional<bool> favorite;
  auto toggled = with_database(context, "Failed to toggle favorite", [&](Database& db) -> database::Status {
    auto flipped = library::toggle_favorite(db, id, time_text::now_rfc3339_utc());
    if (!flipped) return std::unexpected(flipped.error());
    favorite = *flipped;
    return {};
  });
  if (!toggled) return toggled;
  if (!favorite) return std::unexpected(std::string(library::kNoSuchTranscription));
  return json_answer(nlohmann::ordered_json(*favorite));
}

CommandResult delete_transcription(CommandContext& context, const CommandArgs& args) {
  const auto id = args.required<std::string>("id");
  return with_database(context, "Failed to delete",
                       [&](Database& db) { return library::delete_transcription(db, id); });
}

CommandResult delete_multiple_transcriptions(CommandContext& context, const CommandArgs& args) {
  const auto ids = args.required<std::vector<std::string>>("ids");
  return with_database(context, "Failed to delete",
                       [&](Database& db) { return library::delete_transcriptions(db, ids); });
}

CommandResult get_dashboard_stats(CommandContext& context, const CommandArgs& args) {
  const auto days = args.optional<std::int32_t>("days");
  return with_database(context, "Failed to get dashboard stats",
                       [&](Database& db) { return library::compute_dashboard_stats(db, days); });
}

CommandResult get_today_stats(CommandContext& context, const CommandArgs&) {
  return with_database(context, "Failed to get today stats",
                       [&](Database& db) { return library::compute_today_stats(db); });
}

CommandResult get_previous_period_stats(CommandContext& context, const CommandArgs& args) {
  const auto days = args.required<std::int32_t>("days");
  return with_database(context, "Failed to get previous period stats",
                       [&](Database& db) { return library::compute_previous_period_stats(db, days); });
}

CommandResult get_daily_activity(CommandContext& context, const CommandArgs& args) {
  const auto days = args.optional<std::int32_t>("days");
  return with_database(context, "Failed to get daily activity",
                       [&](Database& db) { return library::get_daily_activity(db, days); });
}

CommandResult get_hourly_activity(CommandContext& context, const CommandArgs& args) {
  const auto days = args.optional<std::int32_t>("days");
  return with_database(context, "Failed to get hourly activity",
                       [&](Database& db) { return library::get_hourly_activity(db, days); });
}

CommandResult get_top_apps(CommandContext& context, const CommandArgs& args) {
  const auto days = args.optional<std::int32_t>("days");
  const auto limit = args.optional<std::int32_t>("limit");
  return with_database(context, "Failed to get top apps",
                       [&](Database& db) { return library::get_top_apps(db, days, limit); });
}

CommandResult get_history_stats(CommandContext& context, const CommandArgs&) {
  return with_database(context, "Failed to get stats", [&](Database& db) { return library::get_history_stats(db); });
}

CommandResult write_export_file(CommandContext&, const CommandArgs& args) {
  const auto path = args.required<std::string>("path");
  const auto content = args.required<std::string>("content");
  const auto allowed = platform::user_folders::export_folders();
  if (auto written = exports::write_export_file(path, content, allowed); !written) {
    return std::unexpected(written.error());
  }
  return null_answer();
}

CommandResult record_correction(CommandContext& context, const CommandArgs& args) {
  const auto original = args.required<std::string>("original");
  const auto corrected = args.required<std::string>("corrected");
  if (auto recorded = correction_learning::record_correction(context.state, original, corrected); !recorded) {
    return std::unexpected(std::move(recorded.error()));
  }
  return null_answer();
}

}  // namespace

void register_library_commands(CommandRegistry& registry) {
  registry.add("get_transcription_history", get_transcription_history);
  registry.add("save_transcription", save_transcription);
  registry.add("search_transcriptions", search_transcriptions);
  registry.add("toggle_favorite", toggle_favorite);
  registry.add("delete_transcription", delete_transcription);
  registry.add("delete_multiple_transcriptions", delete_multiple_transcriptions);
  registry.add("get_dashboard_stats", get_dashboard_stats);
  registry.add("get_today_stats", get_today_stats);
  registry.add("get_previous_period_stats", get_previous_period_stats);
  registry.add("get_daily_activity", get_daily_activity);
  registry.add("get_hourly_activity", get_hourly_activity);
  registry.add("get_top_apps", get_top_apps);
  registry.add("get_history_stats", get_history_stats);
  registry.add("write_export_file", write_export_file);
  registry.add("record_correction", record_correction);
}

}  // namespace ferrowhistle::commands
