// The library commands as the pages call them, through the dispatcher.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fmt/format.h>

#include <condition_variable>
#include <fstream>
#include <future>
#include <limits>
#include <mutex>
#include <sstream>

#include "commands/areas.h"
#include "commands/dispatcher.h"
#include "commands/families.h"
#include "core/task_runtime.h"
#include "library_fixture.h"
#include "platform/desktop.h"
#include "platform/desktop_facilities.h"
#include "services/app_state/app_state.h"
#include "services/exports/export_file.h"
#include "support/declared_answers.h"
#include "support/eventually.h"
#include "support/platform/memory_shell.h"
#include "support/scoped_env.h"

namespace ferrowhistle::commands {
namespace {

// Calls the library commands by name through a real dispatcher, with JSON arguments in and the
// answer's text out. A call goes through call_async, which turns the dispatcher's callback into a
// future; call waits on it, and ok and failed check the outcome and hand back the body. The
// commands share one AppState whose database and reader slots stay empty until open_database fills
// them, so a test that needs the store opens it first. Some tests reach under the commands through
// that same state, with raw SQL or SQLite hooks, to damage rows or to stop a statement halfway.
class LibraryCommandsTest : public ::testing::Test {
 protected:
  LibraryCommandsTest() : state_(AppState::create()), runtime_(2, 2) {
    library::testing::use_fixed_zone();
    CommandRegistry registry;
    register_library_commands(registry);
    // Built here and not in the initializer list because the registry has to be filled before it
    // is moved in. The context is made from state_, areas_ and runtime_, which are all constructed
    // by the time this body runs.
    dispatcher_ = std::make_unique<Dispatcher>(CommandContext{*state_, areas_, runtime_}, std::move(registry));
  }

  // The library as the program opens it: the main connection and the Library's reader.
  void open_database() {
    const auto path = temp_.path() / "ferrowhistle.db";
    // The main connection comes first: it sets up the file that the reader then opens by the same
    // path.
    state_->db->set(database::testing::open_fresh(path));
    auto reader = storage::open_library_reader(path);
    // A fatal assertion leaves only this helper, not the test that called it. It keeps the move
    // below from using a reader that failed to open.
    ASSERT_TRUE(reader) << reader.error().display();
    state_->reader->set(std::move(*reader));
  }

  std::future<CommandAnswer> call_async(std::string name, nlohmann::json args = nlohmann::json::object()) {
    // Shared with the callback, so the promise is still there when the answer arrives after this
    // function has returned.
    auto answered = std::make_shared<std::promise<CommandAnswer>>();
    auto future = answered->get_future();
    // The name is used twice, for the call and for the check of its declared answer, so it is
    // copied and not moved.
    EXPECT_TRUE(dispatcher_->dispatch(
        CommandCall{name, CallPayload(std::move(args)),
                    ferrowhistle::testing::checking_declared_answer(
                        name, [answered](CommandAnswer a) { answered->set_value(std::move(a)); })}));
    return future;
  }
  // Waits with no time limit. Where a command might be stuck behind another, the tests use
  // call_async and a bounded wait_for instead, so that a hang becomes a failure.
  CommandAnswer call(std::string name, nlohmann::json args = nlohmann::json::object()) {
    return call_async(std::move(name), std::move(args)).get();
  }
  std::string ok(std::string name, nlohmann::json args = nlohmann::json::object()) {
    // The name is copied into the call because the failure message still needs it. A failed
    // expectation does not stop the test, and the body is returned either way.
    const CommandAnswer answer = call(name, std::move(args));
    EXPECT_TRUE(answer.ok) << name << ": " << answer.body;
    return answer.body;
  }
  // Returns the refusal's sentence, which tests compare whole, or by its start where the rest
  // comes from SQLite or from the JSON value.
  std::string failed(std::string name, nlohmann::json args = nlohmann::json::object()) {
    const CommandAnswer answer = call(name, std::move(args));
    EXPECT_FALSE(answer.ok) << name << ": " << answer.body;
    return answer.body;
  }

  // A record the save accepts as it stands, which tests then alter one field at a time. One time
  // serves for both created and updated, and target_app is left out because a save does not need
  // it.
  static nlohmann::json record_json(std::string id, std::string text, std::string created_at) {
    return {{"id", id},
            {"text", text},
            {"source", "microphone"},
            {"duration_ms", 1500},
            {"audio_length_secs", 1.5},
            {"created_at", created_at},
            {"updated_at", created_at},
            {"is_favorite", false},
            {"tags", nlohmann::json::array()}};
  }

  // Declared first and so destroyed last: the connections held by state_ are gone before the
  // folder is.
  database::testing::TempFolder temp_;
  std::unique_ptr<AppState> state_;
  platform::MemoryShell shell_;
  TaskRuntime runtime_;
  platform::Desktop desktop_{shell_, {}};
  // Binds state_, desktop_ and runtime_, so it has to be declared after all three.
  commands::Areas areas_{*state_, desktop_, runtime_};
  // Declared last and so destroyed first, while the state, areas and runtime its context was made
  // from still exist.
  std::unique_ptr<Dispatcher> dispatcher_;
};

// open_database is left out on purpose, so both slots are empty. The arguments are well formed,
// which leaves the missing database as the one reason to refuse.
TEST_F(LibraryCommandsTest, EveryStoreCommandNeedsTheDatabase) {
  const std::pair<const char*, nlohmann::json> calls[] = {
      {"get_transcription_history", {}},
      {"save_transcription", {{"record", record_json("a", "x", "2024-01-01T00:00:00+00:00")}}},
      {"search_transcriptions", {{"query", "x"}}},
      {"search_library_page", {{"query", "x"}}},
      {"count_library", {}},
      {"toggle_favorite", {{"id", "a"}}},
      {"delete_transcription", {{"id", "a"}}},
      {"delete_multiple_transcriptions", {{"ids", {"a"}}}},
      {"get_dashboard_stats", {}},
      {"get_today_stats", {}},
      {"get_previous_period_stats", {{"days", 7}}},
      {"get_daily_activity", {}},
      {"get_weekly_activity", {}},
      {"get_hourly_activity", {}},
      {"get_top_apps", {}},
      {"get_history_stats", {}},
  };
  for (const auto& [name, args] : calls) {
    // An entry written with empty braces makes a null json value, not an empty object, so it is
    // swapped for an object before the call.
    EXPECT_EQ(failed(name, args.is_null() ? nlohmann::json::object() : args), "Database not initialized") << name;
  }
}

TEST_F(LibraryCommandsTest, SaveListSearchAndToggleAnswerTheirJson) {
  open_database();
  auto record = record_json("r1", "claim form filed", "2024-01-01T10:00:00+00:00");
  // Only r1 names an app. r2 is saved without one and is listed below with an empty target_app.
  record["target_app"] = "Mail";
  EXPECT_EQ(ok("save_transcription", {{"record", record}}), "null");
  ok("save_transcription", {{"record", record_json("r2", "second", "2024-01-02T10:00:00+00:00")}});

  // Compared as text, so the order of the members and the form of the numbers are held to as well.
  // With a limit of 1 the newer record, r2, is the one listed.
  EXPECT_EQ(
      ok("get_transcription_history", {{"limit", 1}}),
      "[{\"id\":\"r2\",\"text\":\"second\",\"source\":\"microphone\",\"duration_ms\":1500,\"audio_length_secs\":1.5,"
      "\"created_at\":\"2024-01-02T10:00:00+00:00\",\"updated_at\":\"2024-01-02T10:00:00+00:00\","
      "\"is_favorite\":false,\"tags\":[],\"target_app\":\"\"}]");
  // A null limit counts as no limit given, so both rows come back, while a limit of 0 below means
  // no rows at all.
  EXPECT_EQ(nlohmann::json::parse(ok("get_transcription_history", {{"limit", nullptr}})).size(), 2u);
  EXPECT_EQ(ok("get_transcription_history", {{"limit", 0}}), "[]");
  // Not truncated to one row, read as 1, or wrapped to a negative limit that lists everything.
  for (const char* limit : {"1.5", "true", "4294967297", "2147483648"}) {
    // rfind with position 0 can match only at the very start, so a result of 0 means the sentence
    // begins with this text. The rest differs with the value sent.
    EXPECT_EQ(failed("get_transcription_history", {{"limit", nlohmann::json::parse(limit)}})
                  .rfind("invalid args `limit` for command `get_transcription_history`: ", 0),
              0u)
        << limit;
  }

  // The apostrophe must neither break the query nor be dropped: r1 holds "claim" but not
  // "claim's", so nothing is found and nothing fails.
  const auto found = nlohmann::json::parse(ok("search_transcriptions", {{"query", "claim's"}}));
  EXPECT_TRUE(found.empty());
  EXPECT_EQ(nlohmann::json::parse(ok("search_transcriptions", {{"query", "form"}}))[0]["target_app"], "Mail");

  // The answer is the new state: r1 was saved unstarred, so the first toggle gives true.
  EXPECT_EQ(ok("toggle_favorite", {{"id", "r1"}}), "true");
  EXPECT_EQ(failed("toggle_favorite", {{"id", "zz"}}), "That transcription no longer exists.");
  // Counts rows removed, not ids sent: r1 is listed twice but goes once, and the unknown id adds
  // nothing, which leaves 1.
  EXPECT_EQ(ok("delete_multiple_transcriptions", {{"ids", {"r1", "r1", "nope"}}}), "1");
  EXPECT_EQ(ok("delete_transcription", {{"id", "r2"}}), "true");
  // Deleting a row that is already gone is an ordinary false, whereas toggling a missing one is a
  // failure.
  EXPECT_EQ(ok("delete_transcription", {{"id", "r2"}}), "false");
}

TEST_F(LibraryCommandsTest, ArgumentAndStoreFailuresUseTheirSentences) {
  open_database();
  auto incomplete = record_json("r1", "x", "2024-01-01T00:00:00+00:00");
  incomplete.erase("tags");
  EXPECT_EQ(failed("save_transcription", {{"record", incomplete}}),
            "invalid args `record` for command `save_transcription`: missing field `tags`");
  EXPECT_EQ(failed("get_previous_period_stats"), "command get_previous_period_stats missing required key days");
  EXPECT_EQ(failed("search_transcriptions", {{"query", std::string(1001, 'a')}}),
            "That search is too long: a search can have up to 1,000 characters.");
  // Characters, not bytes: a thousand two-byte letters are within the bound.
  std::string letters;
  // A thousand of these take 2,000 bytes but count as 1,000 characters, exactly the bound. The
  // extra "e" below makes 1,001 and is refused.
  for (int i = 0; i < 1000; ++i) letters += "\u00e9";
  EXPECT_EQ(ok("search_transcriptions", {{"query", letters}}), "[]");
  EXPECT_EQ(failed("search_library_page", {{"query", letters + "e"}}),
            "That search is too long: a search can have up to 1,000 characters.");

  // Dropped behind the store's back so that the save fails inside SQLite. The expected start has
  // two parts: the command's own "Failed to save: " and the store's "Query error: ".
  database::testing::exec(**state_->db->lock(), "DROP TABLE transcriptions_fts");
  EXPECT_EQ(failed("save_transcription", {{"record", record_json("r9", "x", "2024-01-01T00:00:00+00:00")}})
                .rfind("Failed to save: Query error: ", 0),
            0u);
  database::testing::exec(**state_->db->lock(),
                          "DROP TABLE transcriptions; DROP TABLE transcription_days; DROP TABLE transcription_apps");
  // The text stops at "transcription", the shared beginning of all three dropped table names, so
  // it does not matter which of them the query reaches first.
  EXPECT_EQ(failed("get_history_stats", {}).rfind("Failed to get stats: Query error: no such table: transcription", 0),
            0u);
  EXPECT_EQ(failed("get_dashboard_stats", {}).rfind("Failed to get dashboard stats: Query error: ", 0), 0u);
}

// Values that once broke the totals for good are refused where they are stored, and the library
// is left exactly as it was.
TEST_F(LibraryCommandsTest, SaveRefusesValuesOutsideTheBoundsAndChangesNothing) {
  open_database();
  ok("save_transcription", {{"record", record_json("kept", "claim form filed", "2024-01-01T10:00:00+00:00")}});
  // A limit of -1 lists every row, so comparing this text before and after covers the whole
  // library.
  const auto library_text = [&] { return ok("get_transcription_history", {{"limit", -1}}); };
  const std::string before = library_text();
  // The zero byte is appended as a character because a string built from a plain literal would end
  // at it, and "after" would be lost.
  const std::string nul_text = std::string("before") + '\0' + "after";
  const std::pair<const char*, nlohmann::json> hostile[] = {
      {"duration_ms", std::numeric_limits<std::int64_t>::max()},
      {"duration_ms", -5},
      {"audio_length_secs", 1e308},
      {"audio_length_secs", -1.0},
      {"created_at", "no time at all"},
      {"updated_at", ""},
      {"text", nul_text},
      {"text", std::string(2'000'001, 'w')},
      {"id", ""},
      {"id", std::string(201, 'i')},
      {"source", "mic\x01"},
      {"target_app", std::string(501, 'a')},
      {"tags", std::vector<std::string>(101, "t")},
      {"tags", {"bad\ttag"}},
  };
  // Each round changes one field of a record that is otherwise accepted, so the refusal can only
  // come from that field. The id "new" can be reused because no round stores anything.
  for (const auto& [field, value] : hostile) {
    auto record = record_json("new", "x", "2024-01-02T10:00:00+00:00");
    record[field] = value;
    EXPECT_EQ(failed("save_transcription", {{"record", record}}).rfind("Failed to save: ", 0), 0u) << field;
  }
  EXPECT_EQ(library_text(), before);
}

// What a page sends for a number JSON cannot write (NaN and the infinities become null), or one a
// record cannot hold, is refused with the sentence that names the field.
TEST_F(LibraryCommandsTest, SaveNamesTheFieldOfANumberItRefuses) {
  open_database();
  // 30 days are 30 x 86,400 = 2,592,000 seconds, or 2,592,000,000 milliseconds, which is already
  // more than a signed 32-bit number can hold.
  const std::string duration =
      "Failed to save: A duration must be a whole number of milliseconds from 0 to 2592000000 (30 days).";
  const std::string audio = "Failed to save: An audio length must be a number of seconds from 0 to 2592000 (30 days).";
  // 2.5 lies within the range and is refused for its fraction alone, while 1e20 is beyond even a
  // 64-bit integer. The json value holds NaN and infinity as floating-point numbers and turns them
  // into null only when it is written out as text. The sentences are held by reference and outlive
  // the table.
  const std::tuple<const char*, nlohmann::json, const std::string&> refused[] = {
      {"duration_ms", nullptr, duration},    {"duration_ms", std::numeric_limits<double>::quiet_NaN(), duration},
      {"duration_ms", 1e20, duration},       {"duration_ms", 2.5, duration},
      {"audio_length_secs", nullptr, audio}, {"audio_length_secs", std::numeric_limits<double>::infinity(), audio},
      {"audio_length_secs", 1e300, audio},
  };
  for (const auto& [field, value, sentence] : refused) {
    auto record = record_json("new", "x", "2024-01-02T10:00:00+00:00");
    record[field] = value;
    EXPECT_EQ(failed("save_transcription", {{"record", record}}), sentence) << field << " " << value;
  }
  EXPECT_EQ(ok("get_transcription_history"), "[]");
}

// Rows stored before the check (or by an older build) cannot break a total or a chart.
TEST_F(LibraryCommandsTest, StatisticsStayReadableOverRowsStoredBeforeTheCheck) {
  open_database();
  {
    // Written straight to the table, so the checks of save_transcription never see these rows. The
    // block ends the lock before the commands below need the same connection.
    auto db = state_->db->lock();
    // Rows a and b each hold 2^63 - 1, so a plain integer sum() over them overflows and SQLite
    // fails the query. Row b is the only one with a readable time, so a recent window holds it
    // alone and would total -50 seconds if its length were added as stored.
    database::testing::exec(**db,
                            "INSERT INTO transcriptions (id, text, source, duration_ms, audio_length_secs, created_at, "
                            "updated_at, is_favorite, tags) VALUES "
                            "('a', 'one two', 'm', 9223372036854775807, 1e308, 'not a time', 'x', 0, '[]'), "
                            "('b', 'three', 'm', 9223372036854775807, -50.0, strftime('%Y-%m-%dT%H:%M:%S+00:00', "
                            "'now'), 'x', 0, '[]'), "
                            "('c', 'four', 'm', -9223372036854775807, 2.0, 'zzzz', 'x', 0, '[]')");
  }
  for (const char* name : {"get_dashboard_stats", "get_today_stats", "get_daily_activity", "get_weekly_activity",
                           "get_hourly_activity", "get_history_stats", "get_top_apps"}) {
    const auto answer = nlohmann::json::parse(ok(name));
    for (const auto* key : {"total_duration_ms", "total_recording_secs", "recording_secs"}) {
      if (answer.is_object() && answer.contains(key)) {
        // An infinite total would be written as null, so asking for a number catches that as well
        // as a missing value.
        EXPECT_TRUE(answer[key].is_number()) << name << " " << key << " " << answer.dump();
        EXPECT_GE(answer[key].get<double>(), 0.0) << name << " " << key;
      }
    }
  }
  const auto days = nlohmann::json::parse(ok("get_daily_activity", {{"days", 7}}));
  // SQLite's date functions give NULL for a time they cannot read, and grouping by such a value
  // would produce a day whose date is null.
  for (const auto& day : days) EXPECT_TRUE(day["date"].is_string()) << days.dump();
  EXPECT_TRUE(nlohmann::json::parse(ok("get_dashboard_stats", {{"days", 1}}))["total_recording_secs"].is_number());
}

TEST_F(LibraryCommandsTest, StatisticsAnswersKeepTheirMemberOrder) {
  open_database();
  // Compared as text because a parsed json object sorts its members and would hide a change of
  // order. It also tells 0 from 0.0, so the counts stay whole numbers and the minutes stay
  // fractional.
  EXPECT_EQ(ok("get_today_stats"), "{\"words\":0,\"sessions\":0,\"time_saved_minutes\":0.0}");
  // The largest 32-bit number of days: the previous period lies a further such span back, and the
  // answer must still be plain zeros.
  EXPECT_EQ(ok("get_previous_period_stats", {{"days", 2147483647}}),
            "{\"total_words\":0,\"total_sessions\":0,\"total_recording_secs\":0.0,\"average_wpm\":0.0,"
            "\"time_saved_minutes\":0.0}");
  // The smallest 32-bit integer, written as a subtraction because 2147483648 does not fit an int
  // before the minus is applied.
  EXPECT_EQ(ok("get_top_apps", {{"days", -2147483647 - 1}, {"limit", 3}}), "[]");
  EXPECT_EQ(ok("get_daily_activity", {{"days", 7}}), "[]");
  EXPECT_EQ(ok("get_weekly_activity", {{"days", 7}}), "[]");
}

// No database is opened: these refusals come before one would be needed.
TEST_F(LibraryCommandsTest, ExportRefusalsComeFromTheChecks) {
  EXPECT_EQ(failed("write_export_file", {{"path", "/tmp/x.pdf"}, {"content", ""}}), exports::kExportExtensionMessage);
  EXPECT_EQ(failed("write_export_file", {{"path", "/proc/x.json"}, {"content", ""}}),
            "Save the export in your Downloads, Desktop or Documents folder.");
  EXPECT_EQ(failed("write_export_file", {{"path", "/tmp/x.json"}}),
            "command write_export_file missing required key content");
}

// The Library's paging through the two commands it calls: each page from where the last ended, the
// starred filter, and the newest-first search with its file names; the relevance order has one
// page.
TEST_F(LibraryCommandsTest, TheLibraryPagesThroughTheHistoryAndTheSearch) {
  open_database();
  // Nine rows, r0 the oldest and r8 the newest. The even ones speak of hail, r0, r3 and r6 are
  // starred, and r4 alone comes from a file. The expected lists below all follow from this.
  for (int i = 0; i < 9; ++i) {
    auto record = record_json("r" + std::to_string(i), i % 2 == 0 ? "hail on the roof" : "water in the cellar",
                              fmt::format("2024-01-0{}T10:00:00+00:00", i + 1));
    record["is_favorite"] = i % 3 == 0;
    if (i == 4) record["source"] = "file:Henderson call.m4a";
    ok("save_transcription", {{"record", record}});
  }
  const auto ids = [](const std::string& answer) {
    std::vector<std::string> list;
    for (const auto& record : nlohmann::json::parse(answer)) list.push_back(record["id"]);
    return list;
  };
  // Makes the place to go on from out of the last record of a page. The next page starts after
  // that record: the first one ends at r5, so the second begins at r4.
  const auto end_of = [](const std::string& answer) {
    const auto last = nlohmann::json::parse(answer).back();
    return nlohmann::json{{"created_at", last["created_at"]}, {"id", last["id"]}};
  };
  const std::string first = ok("get_transcription_history", {{"limit", 4}});
  EXPECT_EQ(ids(first), (std::vector<std::string>{"r8", "r7", "r6", "r5"}));
  EXPECT_EQ(ids(ok("get_transcription_history", {{"limit", 4}, {"before", end_of(first)}})),
            (std::vector<std::string>{"r4", "r3", "r2", "r1"}));
  EXPECT_EQ(ids(ok("get_transcription_history", {{"limit", -1}, {"starred", true}})),
            (std::vector<std::string>{"r6", "r3", "r0"}));

  // The search page answers an object with its rows under "records", unlike the history's bare
  // list, so the rows are written out again for ids to read.
  const auto page_ids = [&](const nlohmann::json& args) {
    return ids(nlohmann::json::parse(ok("search_library_page", args))["records"].dump());
  };
  const nlohmann::json search{{"query", "HAIL"}, {"limit", 2}};
  const std::string found = nlohmann::json::parse(ok("search_library_page", search))["records"].dump();
  EXPECT_EQ(ids(found), (std::vector<std::string>{"r8", "r6"}));
  auto next = search;
  next["before"] = end_of(found);
  EXPECT_EQ(page_ids(next), (std::vector<std::string>{"r4", "r2"}));
  // The Library's own search command, with the deadline it asks of its first page and without one
  // (as for every later page): whole either way in a library with its indexes.
  for (const nlohmann::json& deadline : {nlohmann::json::object(), nlohmann::json{{"within_ms", 900}}}) {
    SCOPED_TRACE(deadline.dump());
    nlohmann::json first_page{{"query", "HAIL"}, {"limit", 2}};
    // Merging an empty object changes nothing, so the first round sends no within_ms at all.
    first_page.update(deadline);
    const auto so_far = nlohmann::json::parse(ok("search_library_page", first_page));
    EXPECT_EQ(so_far["complete"], true);
    EXPECT_EQ(ids(so_far["records"].dump()), (std::vector<std::string>{"r8", "r6"}));
    auto later_page = first_page;
    later_page["before"] = end_of(found);
    EXPECT_EQ(ids(nlohmann::json::parse(ok("search_library_page", later_page))["records"].dump()),
              (std::vector<std::string>{"r4", "r2"}));
  }
  EXPECT_EQ(page_ids({{"query", "henderson"}, {"starred", false}}), (std::vector<std::string>{"r4"}));
  // Hail is on the even rows and stars on the multiples of 3, so both together leave r6 and r0.
  EXPECT_EQ(page_ids({{"query", "hail"}, {"starred", true}}), (std::vector<std::string>{"r6", "r0"}));
  // Inside a word, in a file's name, and nothing asked for: the whole list, in either order.
  EXPECT_EQ(page_ids({{"query", "AIL ON"}}), (std::vector<std::string>{"r8", "r6", "r4", "r2", "r0"}));
  EXPECT_EQ(page_ids({{"query", "ders"}}), (std::vector<std::string>{"r4"}));
  // The counts of the same views.
  const std::pair<nlohmann::json, int> counts[] = {
      {nlohmann::json::object(), 9}, {{{"starred", true}}, 3},
      {{{"query", "HAIL"}}, 5},      {{{"query", "hail"}, {"starred", true}}, 2},
      {{{"query", "ders"}}, 1},      {{{"query", "  "}}, 9},
  };
  for (const auto& [args, count] : counts) {
    EXPECT_EQ(nlohmann::json::parse(ok("count_library", args)), (nlohmann::json{{"count", count}, {"exact", true}}))
        << args.dump();
  }
  EXPECT_EQ(failed("count_library", {{"query", std::string(1001, 'a')}}),
            "That search is too long: a search can have up to 1,000 characters.");
  // Spaces and bare asterisks ask for nothing, so both search commands fall back to the newest
  // rows instead of failing or finding none.
  for (const char* blank : {"", "  ", "*", "**"}) {
    EXPECT_EQ(page_ids({{"query", blank}, {"limit", 2}}), (std::vector<std::string>{"r8", "r7"}))
        << "'" << blank << "'";
    EXPECT_EQ(ids(ok("search_transcriptions", {{"query", blank}, {"limit", 2}})),
              (std::vector<std::string>{"r8", "r7"}))
        << "'" << blank << "'";
  }

  // A row another program damaged is still listed, and counted.
  EXPECT_EQ(ok("count_unreadable_transcriptions"), "0");
  // SQLite keeps text that is not a number as text even in an integer column, so this leaves a row
  // whose duration cannot be read as one.
  database::testing::exec(**state_->db->lock(), "UPDATE transcriptions SET duration_ms = 'long' WHERE id = 'r7'");
  EXPECT_EQ(ok("count_unreadable_transcriptions"), "1");
  EXPECT_EQ(ids(ok("get_transcription_history", {{"limit", 2}})), (std::vector<std::string>{"r8", "r7"}));
  // r7 is the newest row with "cellar", so it is the one a limit of 1 returns. Its unreadable
  // duration is answered as 0.
  EXPECT_EQ(nlohmann::json::parse(
                ok("search_library_page", {{"query", "cellar"}, {"limit", 1}}))["records"][0]["duration_ms"],
            0);

  EXPECT_EQ(failed("get_transcription_history", {{"before", {{"created_at", 5}, {"id", "r1"}}}}),
            "invalid args `before` for command `get_transcription_history`: `created_at` must be a text");
  EXPECT_EQ(failed("get_transcription_history", {{"before", "r1"}}),
            "invalid args `before` for command `get_transcription_history`: expected an object with created_at and id");
}

// A search stopped in the middle of its reading, its snapshot of the library held: the commands on
// the main connection, writes among them, answer meanwhile, and the search then finishes.
TEST_F(LibraryCommandsTest, ASearchInFlightHoldsUpNoOtherCommand) {
  using namespace std::chrono_literals;
  open_database();
  ok("save_transcription", {{"record", record_json("a", "hail on the roof", "2024-01-01T10:00:00+00:00")}});

  // Shared between the test and the search's thread. reading tells the test that the search has
  // stopped, go_on lets it continue, and paused makes it stop just once, since a promise can be
  // fulfilled only once.
  struct Pause {
    sqlite3* connection;
    std::promise<void> reading;
    std::shared_future<void> go_on;
    bool paused = false;
  };
  std::promise<void> go_on;
  // The lock on the reader lasts only for this statement. Held any longer, it would keep the
  // search itself from starting.
  Pause pause{(*state_->reader->lock())->handle(), {}, go_on.get_future().share()};
  auto reading = pause.reading.get_future();
  // Runs on the search's thread, inside SQLite, once the search holds a read of the file.
  sqlite3_progress_handler(
      pause.connection, 1,
      [](void* data) {
        auto& pause = *static_cast<Pause*>(data);
        // The handler is called from the very first steps, before the snapshot exists, so it waits
        // for an open read transaction. Returning 0 lets the statement run on; any other value
        // would interrupt it.
        if (pause.paused || sqlite3_txn_state(pause.connection, nullptr) != SQLITE_TXN_READ) return 0;
        pause.paused = true;
        // Signalled before the wait; the other way round the test would never learn that the
        // search had stopped.
        pause.reading.set_value();
        pause.go_on.wait();
        return 0;
      },
      &pause);
  // Lets the search go on when an assertion leaves the test early, as its thread would otherwise
  // wait for good. On the normal path the promise is already fulfilled, so set_value throws, and
  // the catch keeps that from leaving the destructor.
  struct Release {
    std::promise<void>& go_on;
    ~Release() {
      try {
        go_on.set_value();
      } catch (const std::future_error&) {
      }
    }
  } release{go_on};

  auto search = call_async("search_transcriptions", {{"query", "HAIL"}});
  ASSERT_EQ(reading.wait_for(60s), std::future_status::ready) << "the search never began reading";
  auto today = call_async("get_today_stats");
  ASSERT_EQ(today.wait_for(60s), std::future_status::ready) << "the statistics waited for the search";
  EXPECT_TRUE(today.get().ok);
  auto saved =
      call_async("save_transcription", {{"record", record_json("b", "hail again", "2024-01-02T10:00:00+00:00")}});
  ASSERT_EQ(saved.wait_for(60s), std::future_status::ready) << "the save waited for the search";
  const CommandAnswer save = saved.get();
  EXPECT_TRUE(save.ok) << save.body;
  EXPECT_EQ(ok("toggle_favorite", {{"id", "a"}}), "true");
  // Checked after all the other answers, which shows that they came while the search was still
  // stopped.
  EXPECT_EQ(search.wait_for(0s), std::future_status::timeout) << "the search was still reading";

  go_on.set_value();
  const CommandAnswer found = search.get();
  ASSERT_TRUE(found.ok) << found.body;
  // Row b was saved after the snapshot was taken, so the search finds only a. The new search at
  // the end finds both.
  EXPECT_EQ(nlohmann::json::parse(found.body).size(), 1u) << "the search reads the library as it began";
  // Taken off before pause goes out of scope, since the connection outlives it and would call the
  // handler with a dangling pointer.
  sqlite3_progress_handler(pause.connection, 0, nullptr, nullptr);
  EXPECT_EQ(nlohmann::json::parse(ok("search_transcriptions", {{"query", "HAIL"}})).size(), 2u);
}

// The connection each pass is stopped on: set on every connection opened while it lives, so that
// it reaches the reader a command opens for itself. The first statement that reads rows past the
// fill's mark stops until the test lets it go on.
struct PassPause {
  // Guards the plain fields below, which the test and the stopped thread both use.
  std::mutex mutex;
  std::condition_variable changed;
  int scans = 0;          // turns that read rows past the mark
  sqlite3* on = nullptr;  // the connection of the first one
  bool holding = false;   // a turn is stopped in the middle
  bool released = false;  // it may go on

  // The hooks are registered without a context pointer, so they find their state here. That allows
  // one PassPause at a time.
  static PassPause* current;
  static int trace(unsigned, void*, void* statement, void*) {
    auto& pause = *current;
    const std::string_view sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    // The pass is recognised by this piece of its SQL. If the query is reworded, nothing stops and
    // the test fails at its wait for holding.
    if (sql.find("typeof(id)") == std::string_view::npos) return 0;
    std::unique_lock lock(pause.mutex);
    if (++pause.scans > 1) return 0;
    pause.on = sqlite3_db_handle(static_cast<sqlite3_stmt*>(statement));
    pause.holding = true;
    pause.changed.notify_all();
    // Waiting gives up the mutex, so the test can read the fields and set released while the
    // statement stands still.
    pause.changed.wait(lock, [&] { return pause.released; });
    pause.holding = false;
    return 0;
  }
  // SQLite calls this for each new connection, and anything but SQLITE_OK would make that open
  // fail.
  static int watch(sqlite3* db, const char**, const sqlite3_api_routines*) {
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, trace, nullptr);
    return SQLITE_OK;
  }
  using Entry = void (*)();

  PassPause() {
    current = this;
    sqlite3_auto_extension(reinterpret_cast<Entry>(watch));
  }
  // Releases before unhooking, so a test that ends early does not leave a thread stopped inside
  // SQLite. Connections opened afterwards are no longer traced.
  ~PassPause() {
    {
      std::lock_guard lock(mutex);
      released = true;
    }
    changed.notify_all();
    sqlite3_cancel_auto_extension(reinterpret_cast<Entry>(watch));
  }
};
PassPause* PassPause::current = nullptr;

// An older library of 100,000 rows whose damaged-row part is still to be filled: counting its
// damaged rows reads the rows past the fill's mark in a pass on a reader of its own. Stopped in the
// middle of that pass, the statistics, a save and the first page all answer, and the count then
// comes out right.
TEST_F(LibraryCommandsTest, CountingDamagedRowsPastTheFillsMarkHoldsUpNoPage) {
  using namespace std::chrono_literals;
  open_database();
  {
    auto db = state_->db->lock();
    // i % 25000 = 7 holds for 7, 25007, 50007 and 75007, so four rows are damaged. The six-digit
    // fraction makes the times rise with i, which puts r100000 last.
    database::testing::exec(**db,
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                            "INSERT INTO transcriptions (id, text, source, duration_ms, audio_length_secs, created_at, "
                            "updated_at, is_favorite, tags, target_app) SELECT printf('r%06d', i), 'claim note ' || i, "
                            "'microphone', CASE WHEN i % 25000 = 7 THEN 'long' ELSE 1000 END, 1.0, "
                            "printf('2024-01-01T00:00:00.%06d+00:00', i), '2024-01-01T00:00:00+00:00', 0, '[]', '' "
                            "FROM n");
    // As an older release left it: the table of damaged rows still to be filled.
    database::testing::exec(**db,
                            "DELETE FROM transcriptions_unreadable; "
                            "UPDATE transcriptions_unreadable_filled SET upto = -9223372036854775808");
  }
  // Made only after the library is open, so the main connection and the pages' reader are not
  // traced.
  PassPause pause;

  auto counted = call_async("count_unreadable_transcriptions");
  {
    std::unique_lock lock(pause.mutex);
    ASSERT_TRUE(pause.changed.wait_for(lock, 60s, [&] { return pause.holding; })) << "the count never read on";
    // Also shows that the pages' reader can be locked while the pass stands still.
    EXPECT_NE(pause.on, (*state_->reader->lock())->handle()) << "the pass took the pages' reader";
  }
  auto today = call_async("get_today_stats");
  auto saved = call_async("save_transcription", {{"record", record_json("new", "hail", "2025-01-01T00:00:00+00:00")}});
  ASSERT_EQ(today.wait_for(60s), std::future_status::ready) << "the statistics waited for the count";
  ASSERT_EQ(saved.wait_for(60s), std::future_status::ready) << "the save waited for the count";
  EXPECT_TRUE(today.get().ok);
  EXPECT_TRUE(saved.get().ok);
  for (const std::string query : {"", "claim", "zq"}) {
    SCOPED_TRACE(query);
    auto page = query.empty() ? call_async("get_transcription_history", {{"limit", 50}, {"starred", false}})
                              : call_async("search_library_page", {{"query", query}, {"limit", 50}});
    ASSERT_EQ(page.wait_for(60s), std::future_status::ready) << "the page waited for the count";
    const CommandAnswer first = page.get();
    ASSERT_TRUE(first.ok) << first.body;
    if (query != "zq") {
      const auto rows = nlohmann::json::parse(first.body);
      // The row saved above is dated 2025 and leads the plain list. It does not contain "claim",
      // so that search starts with r100000.
      EXPECT_EQ((query.empty() ? rows : rows["records"])[0]["id"], query.empty() ? "new" : "r100000");
    }
  }
  EXPECT_EQ(counted.wait_for(0s), std::future_status::timeout) << "the count was still reading";
  {
    std::lock_guard lock(pause.mutex);
    // Set under the mutex, so the waiting thread cannot miss it between testing the condition and
    // going to sleep.
    pause.released = true;
  }
  pause.changed.notify_all();
  const CommandAnswer count = counted.get();
  ASSERT_TRUE(count.ok) << count.body;
  EXPECT_EQ(count.body, "4");
}

// The Library's export through its command: the file is written by the core in the page's way of
// writing dates, and the answer counts what it wrote.
TEST_F(LibraryCommandsTest, ExportLibraryWritesTheViewIntoTheChosenFile) {
  open_database();
  // Points the home folder at the temporary one, so that the Documents folder made below is one
  // the export accepts.
  const test::ScopedEnv home("HOME", temp_.path().string());
  std::filesystem::create_directories(temp_.path() / "Documents");
  for (int i = 0; i < 3; ++i) {
    auto record = record_json("r" + std::to_string(i), "note " + std::to_string(i),
                              fmt::format("2024-01-0{}T10:00:00+00:00", i + 1));
    // Stars r0 and r2, which is why the export below writes two records.
    record["is_favorite"] = i != 1;
    ok("save_transcription", {{"record", record}});
  }
  const auto file = temp_.path() / "Documents" / "starred.txt";
  // Day, a dot and month, both two digits wide: 3 January becomes 03.01. The pattern names no year
  // or time, so none is written.
  const auto dates = nlohmann::json::parse(
      R"({"parts":[{"field":"day","width":2},{"literal":"."},{"field":"month","width":2}],"hourCycle":"h23"})");
  EXPECT_EQ(
      ok("export_library",
         {{"path", file.string()}, {"format", "txt"}, {"starred", true}, {"dates", dates}, {"exportedAt", "now"}}),
      R"({"written":2,"cancelled":false})");
  std::ifstream written(file);
  std::stringstream text;
  text << written.rdbuf();
  // Newest first, with the rule between records and not after the last one.
  EXPECT_EQ(text.str(), "[03.01]\nnote 2\n\n---\n\n[01.01]\nnote 0\n");
  // With no export running, a cancel is still answered and does not fail.
  EXPECT_EQ(ok("cancel_export"), "null");
  EXPECT_EQ(failed("export_library", {{"path", file.string()},
                                      {"format", "txt"},
                                      {"dates", nlohmann::json::parse(R"({"parts":"x"})")},
                                      {"exportedAt", "now"}}),
            "invalid args `dates` for command `export_library`: the date pattern needs a list of parts");
}

}  // namespace
}  // namespace ferrowhistle::commands
