// The library view: history, saving, search, favourites, deletion and statistics, with its export
// files (commands/library_export.cpp); and, with the stored transcripts, recording one correction
// the user made to a transcript.
#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "commands/areas.h"
#include "commands/families.h"
#include "commands/page_records.h"
#include "core/task_runtime.h"
#include "services/app_state/app_state.h"
#include "services/correction_learning/learn_from_edit.h"
#include "services/database/database_error.h"
#include "services/database/local_days.h"
#include "services/database/records_json.h"
#include "services/database/records_read.h"
#include "services/database/transaction.h"
#include "services/library/activity.h"
#include "services/library/history.h"
#include "services/library/library_count.h"
#include "services/library/library_pages.h"
#include "services/library/search.h"
#include "services/library/statistics.h"
#include "services/library/substring_search.h"
#include "services/library/transcription_check.h"
#include "services/storage/open_database.h"
#include "util/time_text.h"
#include "util/utf8.h"

namespace ferrowhistle::commands {
namespace {

using enum CommandMode;
using namespace records;

// These tables describe the statistics answers. The ones used as list elements get a named Type of
// their own just below, the others are wrapped where their command is declared.
constexpr Field kTodayStats[] = {{"words", integer}, {"sessions", integer}, {"time_saved_minutes", number}};
constexpr Field kDashboardStats[] = {
    {"total_words", integer},      {"total_duration_ms", integer}, {"total_recording_secs", number},
    {"average_wpm", number},       {"time_saved_minutes", number}, {"active_days_streak", integer},
    {"best_streak", integer},      {"active_days", integer},       {"total_sessions", integer},
    {"undated_sessions", integer},
};
// Used through shape and not record, so this answer is declared without a type name.
constexpr Field kPeriodStats[] = {{"total_words", integer},
                                  {"total_sessions", integer},
                                  {"total_recording_secs", number},
                                  {"average_wpm", number},
                                  {"time_saved_minutes", number}};
constexpr Field kDailyActivity[] = {
    {"date", text}, {"word_count", integer}, {"session_count", integer}, {"recording_secs", number}};
constexpr Type daily_activity = record("DailyActivity", kDailyActivity);
// Has the same figures as a daily entry, but is keyed by "week_start" where the daily one has
// "date".
constexpr Field kWeeklyActivity[] = {
    {"week_start", text}, {"word_count", integer}, {"session_count", integer}, {"recording_secs", number}};
constexpr Type weekly_activity = record("WeeklyActivity", kWeeklyActivity);
constexpr Field kHourlyActivity[] = {
    {"date", text}, {"hour", integer}, {"word_count", integer}, {"session_count", integer}, {"recording_secs", number}};
constexpr Type hourly_activity = record("HourlyActivity", kHourlyActivity);
constexpr Field kAppUsage[] = {{"app_name", text}, {"word_count", integer}, {"session_count", integer}};
constexpr Type app_usage = record("AppUsage", kAppUsage);

using database::Database;

// Runs work under the database lock for its whole run; the answer's JSON is written after the
// lock is released. A failure is put into the command's own sentence.
template <class Work>
CommandResult with_database(CommandContext& context, std::string_view failure, Work work) {
  using Value = typename std::invoke_result_t<Work, Database&>::value_type;
  // A void result cannot be stored, so a plain bool stands in its place. Any other result is kept
  // in an optional, which starts empty and spares the type from needing a default constructor.
  // Work that yields a bool, for example, gives std::optional<bool> here.
  std::conditional_t<std::is_void_v<Value>, bool, std::optional<Value>> value{};
  {
    // The lock lasts to the end of this block, and the early returns inside it release it too.
    // Work therefore must not lock the same handle again.
    auto db = context.state.db->lock();
    // A closed database is reported with the bare text, without the command's failure sentence, so
    // it reads the same from each command that goes through here.
    if (!*db) return std::unexpected(std::string(database::kNotInitialized));
    auto result = work(**db);
    // With the failure "Failed to delete" and an error shown as "disk full", the page receives
    // "Failed to delete: disk full".
    if (!result) return std::unexpected(fmt::format("{}: {}", failure, result.error().display()));
    if constexpr (std::is_void_v<Value>) {
      value = true;
    } else {
      value = std::move(*result);
    }
  }
  // The value is certainly filled at this point, since each failing path has returned already.
  // Work without a value answers null.
  if constexpr (std::is_void_v<Value>) {
    return null_answer();
  } else {
    return json_answer(nlohmann::ordered_json(*value));
  }
}

// As with_database, for figures read from the daily totals: a count of them still to be made (an
// older library, a new time zone) is made first a slice at a time, with the lock let go between
// slices, so that a save asked meanwhile waits for one slice rather than for the whole count.
template <class Work>
CommandResult with_daily_totals(CommandContext& context, std::string_view failure, Work work) {
  // The counting gets the lockable handle itself, not an open database, because it has to take and
  // release the lock for each slice. It must be called with the lock not held.
  if (auto counted = database::count_local_days_in_slices(*context.state.db); !counted) {
    return std::unexpected(fmt::format("{}: {}", failure, counted.error().display()));
  }
  // The lock is taken afresh here, so another command may have changed the library between the
  // last slice and this read.
  return with_database(context, failure, std::move(work));
}

// The Library's reading connection a turn at a time (read_turns.h), or its main connection while it
// has no reader. Each turn is one read transaction; a long count or search takes many. The turns of
// a pass over the table go on a reader of the command's own, opened at its first such turn: two
// passes then read side by side, and neither holds up the pages.
class LibraryReaderTurns final : public library::ReadTurns {
 public:
  // Keeps only a reference to the state, so the object must not outlive it. with_library_reader
  // makes one for each command and drops it when the command ends.
  explicit LibraryReaderTurns(AppState& state) : state_(state) {}
  database::Status take(const Read& read) override {
    {
      // The reader's lock is confined to this block. When there is no reader it is released before
      // the main connection is locked, so the two locks are never held together here.
      auto reader = state_.reader->lock();
      if (*reader) return database::in_transaction(**reader, [&] { return read(**reader); });
    }
    auto db = state_.db->lock();
    if (!*db) {
      // Remembered because the error returned below is an ordinary query error, which the caller
      // could not otherwise tell from a failed read.
      closed_ = true;
      return std::unexpected(database::DatabaseError::query(std::string(database::kNotInitialized)));
    }
    // The main lock is held for this one turn only, so a save can get in between two turns of a
    // long read.
    return database::in_transaction(**db, [&] { return read(**db); });
  }
  database::Status take_apart(const Read& read) override {
    if (!apart_tried_) {
      // Set before the attempt, so that a missing file or a failed opening is not tried again on
      // each later turn of the pass.
      apart_tried_ = true;
      std::optional<std::filesystem::path> file;
      {
        // The reader is locked only long enough to learn its file. The new connection is opened
        // after the release, so that the opening does not hold up the pages.
        auto reader = state_.reader->lock();
        if (*reader) file = storage::file_of(**reader);
      }
      // Without a reader, or one that cannot be opened, the pass takes turns like the rest.
      if (file) {
        auto opened = storage::open_pass_reader(*file);
        // A failed opening is not reported: apart_ stays empty and the pass goes on through take.
        if (opened) apart_ = std::move(*opened);
      }
    }
    if (!apart_) return take(read);
    // No lock is needed, as this connection belongs to this object alone. For the same reason one
    // object must not be shared between threads.
    return database::in_transaction(*apart_, [&] { return read(*apart_); });
  }
  // No connection was open for a turn.
  bool closed() const { return closed_; }

 private:
  AppState& state_;
  // Never reset once set, so it tells that some turn found no connection, not necessarily the last
  // one.
  bool closed_ = false;
  bool apart_tried_ = false;
  // The pass's own connection is released with this object, at the end of the command.
  std::unique_ptr<Database> apart_;
};

// Runs a read of the Library's pages in turns on its reader connection; the answer's JSON is
// written after the last turn. A failure is put into the command's own sentence.
template <class Work>
CommandResult with_library_reader(CommandContext& context, std::string_view failure, Work work) {
  LibraryReaderTurns turns(context.state);
  auto result = work(turns);
  // Asked before the general failure, so that a closed database gives the same bare text as in
  // with_database. A successful result is sent even if a turn had found no connection.
  if (!result && turns.closed()) return std::unexpected(std::string(database::kNotInitialized));
  if (!result) return std::unexpected(fmt::format("{}: {}", failure, result.error().display()));
  // The result must be convertible to JSON. Commands with a composed answer build the object
  // inside their work and return it ready made.
  return json_answer(nlohmann::ordered_json(*result));
}

// Where the page before ended: the created_at and id of its last record.
constexpr Field kPageEnd[] = {{"created_at", text}, {"id", text}};
constexpr Type page_end = record("PageEnd", kPageEnd);
// The Library's paging and starred filter, shared by the history and the newest-first search.
constexpr ArgGroup<2> kLibraryPaging{optional<bool>("starred"), optional<nlohmann::json>("before", page_end)};

// Works for any command whose declaration includes the "before" argument, and names that command
// in its errors.
template <const auto& Decl>
std::optional<library::PageEnd> read_page_end(const Args<Decl>& args) {
  // No "before" means the first page, which callers see as an empty optional.
  const auto value = args.template get<"before">();
  if (!value) return std::nullopt;
  // This only builds the error; each place that uses it does the throwing. An exception is needed
  // because the return type has no room for a refusal.
  const auto refuse = [&](std::string_view reason) {
    return ArgumentError(fmt::format("invalid args `before` for command `{}`: {}", args.command(), reason));
  };
  if (!value->is_object()) throw refuse("expected an object with created_at and id");
  library::PageEnd end;
  // Each key is paired with a pointer to the member it fills, so one loop checks and stores both.
  // With {"created_at": "x"} the first round fills end.created_at, and the second finds no "id"
  // and refuses with "`id` must be a text". Empty texts are let through, and keys other than these
  // two are ignored.
  for (auto [key, target] : {std::pair{"created_at", &end.created_at}, std::pair{"id", &end.id}}) {
    const auto found = value->find(key);
    if (found == value->end() || !found->is_string()) throw refuse(fmt::format("`{}` must be a text", key));
    *target = found->template get<std::string>();
  }
  return end;
}

// A negative limit asks for every record, as the history's has always done.
std::int32_t page_limit(std::int32_t limit) { return limit < 0 ? std::numeric_limits<std::int32_t>::max() : limit; }

constexpr auto kGetTranscriptionHistory = command("get_transcription_history", Task, list_of(transcription_record),
                                                  optional<std::int32_t>("limit"), kLibraryPaging);
CommandResult get_transcription_history(CommandContext& context, const Args<kGetTranscriptionHistory>& args) {
  // Only a missing limit becomes 100. A limit of 0 or below is kept as given.
  const std::int32_t limit = args.get<"limit">().value_or(100);
  const bool starred = args.get<"starred">().value_or(false);
  // Read before any connection is taken, so a malformed "before" is refused without touching the
  // database.
  const auto after = read_page_end(args);
  return with_library_reader(context, "Failed to get history", [&](library::ReadTurns& turns) {
    // The plain first page is read in a single turn and gets the limit exactly as sent, negative
    // values included.
    if (!starred && !after) {
      return library::in_turn(turns, [&](Database& db) { return library::get_recent_transcriptions(db, limit); });
    }
    // A starred or later page may take several turns. The empty text means no search, and
    // page_limit turns a limit of -1 into 2147483647 while 0 stays 0.
    return library::library_page(turns, {"", starred}, after, page_limit(limit));
  });
}

constexpr auto kSaveTranscription =
    command("save_transcription", Task, null, required<nlohmann::json>("record", transcription_record));
CommandResult save_transcription(CommandContext& context, const Args<kSaveTranscription>& args) {
  const auto value = args.get<"record">();
  // The record is read and checked before the lock is taken, so a refused one never keeps other
  // commands waiting.
  auto record = database::read_transcription_record(value);
  if (!record) {
    return std::unexpected(fmt::format("invalid args `record` for command `{}`: {}", args.command(), record.error()));
  }
  // The result here is the reason for refusing, so an empty one means the record may be saved. The
  // sentence matches the one used below for database failures.
  if (auto refused = library::refuse_transcription(*record)) return std::unexpected("Failed to save: " + *refused);
  return with_database(context, "Failed to save",
                       [&](Database& db) { return library::upsert_transcription(db, *record); });
}

// Best matches first, one page; the Library's own search, newest first a page at a time, is
// search_library_page.
constexpr auto kSearchTranscriptions = command("search_transcriptions", Task, list_of(transcription_record),
                                               required<std::string>("query"), optional<std::int32_t>("limit"));
CommandResult search_transcriptions(CommandContext& context, const Args<kSearchTranscriptions>& args) {
  const auto query = args.get<"query">();
  const std::int32_t limit = args.get<"limit">().value_or(50);
  // The length is counted in Unicode scalar values, not bytes: "é" as one code point counts 1
  // though it takes two bytes in UTF-8. A query of exactly the longest length is still accepted.
  if (utf8::scalar_count(query) > library::kLongestSearch) return std::unexpected(std::string(library::kSearchTooLong));
  return with_library_reader(context, "Search failed", [&](library::ReadTurns& turns) {
    // The whole search is one turn, so the connection stays locked until its matches are read.
    return library::in_turn(turns, [&](Database& db) { return library::search_transcriptions(db, query, limit); });
  });
}

// The Library's search a page at a time, newest first. With "within_ms", answered by then while its
// indexes are still being filled: "complete" false when the records are only the first matches
// found by then (the page in its order so far), and the page is to be asked again without it.
constexpr Field kPageSoFar[] = {{"records", list_of(transcription_record)}, {"complete", flag}};
constexpr auto kSearchLibraryPage =
    command("search_library_page", Task, record("PageSoFar", kPageSoFar), required<std::string>("query"),
            optional<std::int32_t>("limit"), optional<std::int32_t>("within_ms"), kLibraryPaging);
CommandResult search_library_page(CommandContext& context, const Args<kSearchLibraryPage>& args) {
  const library::LibraryView view{args.get<"query">(), args.get<"starred">().value_or(false)};
  const std::int32_t limit = args.get<"limit">().value_or(50);
  // Kept as an optional because its mere presence chooses the way of searching below: 0 still asks
  // for a page by a deadline, while a missing value asks for the whole page.
  const auto within = args.get<"within_ms">();
  const auto after = read_page_end(args);
  if (utf8::scalar_count(view.search) > library::kLongestSearch)
    return std::unexpected(std::string(library::kSearchTooLong));
  // Taken before the reader is asked for, so time spent waiting for a lock counts against the
  // limit. A negative value is raised to 0, which makes the deadline the present moment. With no
  // "within_ms" the deadline is computed but not used.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, within.value_or(0)));
  return with_library_reader(
      context, "Search failed", [&](library::ReadTurns& turns) -> database::Result<nlohmann::ordered_json> {
        // Both ways fill this one object, so the answer has the same form either way.
        library::PageSoFar page;
        if (within) {
          auto so_far = library::library_page_by(turns, view, after, page_limit(limit), deadline);
          if (!so_far) return std::unexpected(so_far.error());
          page = std::move(*so_far);
        } else {
          auto whole = library::library_page(turns, view, after, page_limit(limit));
          if (!whole) return std::unexpected(whole.error());
          // Only the records are set here; "complete" keeps the value a new PageSoFar starts with.
          page.records = std::move(*whole);
        }
        // The fields written here have to match kPageSoFar, which declares them to the page.
        return nlohmann::ordered_json{{"records", page.records}, {"complete", page.complete}};
      });
}

// How many records the Library's view holds; "exact" is false where it says only that there are
// more than "count".
constexpr Field kLibraryCount[] = {{"count", integer}, {"exact", flag}};
constexpr auto kCountLibrary = command("count_library", Task, record("LibraryCount", kLibraryCount),
                                       optional<std::string>("query"), optional<bool>("starred"));
CommandResult count_library(CommandContext& context, const Args<kCountLibrary>& args) {
  // Both arguments may be missing: the count is then taken with an empty search and without the
  // starred filter.
  const library::LibraryView view{args.get<"query">().value_or(""), args.get<"starred">().value_or(false)};
  // The same length rule as for the search page, so a text refused there is refused here too.
  if (utf8::scalar_count(view.search) > library::kLongestSearch)
    return std::unexpected(std::string(library::kSearchTooLong));
  return with_library_reader(context, "Failed to count the library",
                             [&](library::ReadTurns& turns) -> database::Result<nlohmann::ordered_json> {
                               auto counted = library::library_count(turns, view);
                               if (!counted) return std::unexpected(counted.error());
                               return nlohmann::ordered_json{{"count", counted->count}, {"exact", counted->exact}};
                             });
}

constexpr auto kToggleFavorite = command("toggle_favorite", Task, flag, required<std::string>("id"));
CommandResult toggle_favorite(CommandContext& context, const Args<kToggleFavorite>& args) {
  const auto id = args.get<"id">();
  // Carries the new state out of the work below. with_database would otherwise return it already
  // written as JSON, leaving no way to tell a missing record from a real answer.
  std::optional<bool> favorite;
  auto toggled = with_database(context, "Failed to toggle favorite", [&](Database& db) -> database::Status {
    auto flipped = library::toggle_favorite(db, id, time_text::now_rfc3339_utc());
    if (!flipped) return std::unexpected(flipped.error());
    // May still be empty after this: the call can succeed without having found a record to flip.
    favorite = *flipped;
    return {};
  });
  // Must come before the test of favorite, which is also empty after a database failure. In the
  // other order such a failure would be reported as a missing transcription.
  if (!toggled) return toggled;
  if (!favorite) return std::unexpected(std::string(library::kNoSuchTranscription));
  // Answers the state after the change, so true means the record is now a favourite.
  return json_answer(nlohmann::ordered_json(*favorite));
}

constexpr auto kDeleteTranscription = command("delete_transcription", Task, flag, required<std::string>("id"));
CommandResult delete_transcription(CommandContext& context, const Args<kDeleteTranscription>& args) {
  const auto id = args.get<"id">();
  // The flag from the deletion is the answer, and false is sent as a success, not as an error.
  return with_database(context, "Failed to delete",
                       [&](Database& db) { return library::delete_transcription(db, id); });
}

constexpr auto kDeleteMultipleTranscriptions =
    command("delete_multiple_transcriptions", Task, integer, required<std::vector<std::string>>("ids"));
CommandResult delete_multiple_transcriptions(CommandContext& context, const Args<kDeleteMultipleTranscriptions>& args) {
  const auto ids = args.get<"ids">();
  // All ids go to one call under one hold of the lock, so no other user of this connection gets in
  // halfway. The answer is a number, not a flag.
  return with_database(context, "Failed to delete",
                       [&](Database& db) { return library::delete_transcriptions(db, ids); });
}

constexpr auto kGetDashboardStats =
    command("get_dashboard_stats", Task, record("DashboardStats", kDashboardStats), optional<std::int32_t>("days"));
CommandResult get_dashboard_stats(CommandContext& context, const Args<kGetDashboardStats>& args) {
  // A missing "days" is passed on as an empty optional, with no default chosen here. The activity
  // and top apps commands do the same.
  const auto days = args.get<"days">();
  // Figures read from the daily totals have to go through with_daily_totals; calling with_database
  // directly would skip the count still to be made.
  return with_daily_totals(context, "Failed to get dashboard stats",
                           [&](Database& db) { return library::compute_dashboard_stats(db, days); });
}

constexpr auto kGetTodayStats = command("get_today_stats", Task, record("TodayStats", kTodayStats));
CommandResult get_today_stats(CommandContext& context, const Args<kGetTodayStats>&) {
  // Goes straight to the database, without first completing the daily totals.
  return with_database(context, "Failed to get today stats",
                       [&](Database& db) { return library::compute_today_stats(db); });
}

constexpr auto kGetPreviousPeriodStats =
    command("get_previous_period_stats", Task, shape(kPeriodStats), required<std::int32_t>("days"));
// Here "days" is required, unlike in get_dashboard_stats, so the work gets a plain number.
CommandResult get_previous_period_stats(CommandContext& context, const Args<kGetPreviousPeriodStats>& args) {
  const auto days = args.get<"days">();
  return with_database(context, "Failed to get previous period stats",
                       [&](Database& db) { return library::compute_previous_period_stats(db, days); });
}

constexpr auto kGetDailyActivity =
    command("get_daily_activity", Task, list_of(daily_activity), optional<std::int32_t>("days"));
CommandResult get_daily_activity(CommandContext& context, const Args<kGetDailyActivity>& args) {
  const auto days = args.get<"days">();
  return with_daily_totals(context, "Failed to get daily activity",
                           [&](Database& db) { return library::get_daily_activity(db, days); });
}

constexpr auto kGetWeeklyActivity =
    command("get_weekly_activity", Task, list_of(weekly_activity), optional<std::int32_t>("days"));
CommandResult get_weekly_activity(CommandContext& context, const Args<kGetWeeklyActivity>& args) {
  const auto days = args.get<"days">();
  // The weekly figures also depend on the daily totals, so those are completed first.
  return with_daily_totals(context, "Failed to get weekly activity",
                           [&](Database& db) { return library::get_weekly_activity(db, days); });
}

constexpr auto kGetHourlyActivity =
    command("get_hourly_activity", Task, list_of(hourly_activity), optional<std::int32_t>("days"));
CommandResult get_hourly_activity(CommandContext& context, const Args<kGetHourlyActivity>& args) {
  const auto days = args.get<"days">();
  // Unlike the daily and weekly activity, this does not wait for the daily totals to be completed.
  return with_database(context, "Failed to get hourly activity",
                       [&](Database& db) { return library::get_hourly_activity(db, days); });
}

constexpr auto kGetTopApps =
    command("get_top_apps", Task, list_of(app_usage), optional<std::int32_t>("days"), optional<std::int32_t>("limit"));
CommandResult get_top_apps(CommandContext& context, const Args<kGetTopApps>& args) {
  const auto days = args.get<"days">();
  const auto limit = args.get<"limit">();
  // Both optionals are passed on as they came, so a missing limit is not given a value here.
  return with_daily_totals(context, "Failed to get top apps",
                           [&](Database& db) { return library::get_top_apps(db, days, limit); });
}

constexpr Field kHistoryStats[] = {
    {"total_count", integer}, {"total_words", integer}, {"total_duration_ms", integer}, {"favorites_count", integer}};
constexpr auto kGetHistoryStats = command("get_history_stats", Task, record("HistoryStats", kHistoryStats));
CommandResult get_history_stats(CommandContext& context, const Args<kGetHistoryStats>&) {
  // Covers the whole history, so it takes no arguments, but it still needs the daily totals
  // completed first.
  return with_daily_totals(context, "Failed to get stats",
                           [&](Database& db) { return library::get_history_stats(db); });
}

constexpr auto kCountUnreadableTranscriptions = command("count_unreadable_transcriptions", Task, integer);
CommandResult count_unreadable_transcriptions(CommandContext& context, const Args<kCountUnreadableTranscriptions>&) {
  // The work receives the turns themselves and not one database, so the count can be split over
  // many turns.
  return with_library_reader(context, "Failed to count the library",
                             [](library::ReadTurns& turns) { return library::count_unreadable_transcriptions(turns); });
}

constexpr auto kRecordCorrection =
    command("record_correction", Task, null, required<std::string>("original"), required<std::string>("corrected"));
CommandResult record_correction(CommandContext& context, const Args<kRecordCorrection>& args) {
  const auto original = args.get<"original">();
  const auto corrected = args.get<"corrected">();
  // The unlocked handle is passed on, so this must not be wrapped in with_database. The error text
  // is sent without a sentence in front.
  if (auto recorded = correction_learning::record_correction(context.state.db, original, corrected); !recorded) {
    return std::unexpected(std::move(recorded.error()));
  }
  return null_answer();
}

}  // namespace

void register_library_commands(CommandRegistry& registry) {
  registry.add<kGetTranscriptionHistory>(get_transcription_history);
  registry.add<kSaveTranscription>(save_transcription);
  registry.add<kSearchTranscriptions>(search_transcriptions);
  registry.add<kSearchLibraryPage>(search_library_page);
  registry.add<kCountLibrary>(count_library);
  registry.add<kToggleFavorite>(toggle_favorite);
  registry.add<kDeleteTranscription>(delete_transcription);
  registry.add<kDeleteMultipleTranscriptions>(delete_multiple_transcriptions);
  registry.add<kGetDashboardStats>(get_dashboard_stats);
  registry.add<kGetTodayStats>(get_today_stats);
  registry.add<kGetPreviousPeriodStats>(get_previous_period_stats);
  registry.add<kGetDailyActivity>(get_daily_activity);
  registry.add<kGetWeeklyActivity>(get_weekly_activity);
  registry.add<kGetHourlyActivity>(get_hourly_activity);
  registry.add<kGetTopApps>(get_top_apps);
  registry.add<kGetHistoryStats>(get_history_stats);
  registry.add<kCountUnreadableTranscriptions>(count_unreadable_transcriptions);
  // The export commands are defined in their own source file but registered from here, so one call
  // to this function brings in both groups.
  register_library_export_commands(registry);
  registry.add<kRecordCorrection>(record_correction);
}

}  // namespace ferrowhistle::commands
