// The dictionary correction pairs of a run, on a real database, with the log lines of each path.
#include "services/cleanup/dictionary_corrections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dictionary_database.h"
#include "pair_filter_fixture.h"
#include "services/dictionary/stable_ids.h"
#include "services/term_snap/dictionary_index_cache.h"
#include "support/log_capture.h"

namespace ferrowhistle::cleanup {
namespace {

using ferrowhistle::testing::LogCapture;
using testing::term_row;
using Level = spdlog::level::level_enum;

// One log line cut down to what the tests compare. The target is left out because lines() has
// already filtered on it.
struct Line {
  Level level;
  std::string message;
  friend bool operator==(const Line&, const Line&) = default;
  // Lets a failed comparison show the level, as its number, and the message instead of raw bytes.
  friend void PrintTo(const Line& line, std::ostream* os) { *os << line.level << " " << line.message; }
};

// Runs the correction builder on the fixture's own caches and slot, so calls within one test can
// see what an earlier call left in the caches.
class DictionaryCorrections : public testing::DictionaryDatabase {
 protected:
  DictionaryCorrectionSources sources() const {
    DictionaryCorrectionSources sources;
    sources.index = testing::pair_sources();
    // No pair counts as retired here, so a pair missing from a result was dropped by another
    // filter. Tests about kept runs put a named function in its place.
    sources.is_retired = [](std::string_view, std::string_view) { return false; };
    return sources;
  }
  // The label "run" is what each expected message starts with. Passing nullopt means no edition is
  // chosen.
  std::vector<CorrectionPair> build(std::optional<std::string_view> edition) {
    return build_dictionary_corrections(caches_, slot_, edition, "run", sources());
  }
  // The clean-up area's own lines, in order.
  static std::vector<Line> lines(const LogCapture& log) {
    std::vector<Line> out;
    for (const auto& line : log.lines()) {
      // Lines from other areas, such as storage, are skipped, so exact comparisons depend on the
      // clean-up messages alone.
      if (line.target == "ferrowhistle::services::cleanup") out.push_back({line.level, line.message});
    }
    return out;
  }
  static bool has(const std::vector<CorrectionPair>& pairs, const CorrectionPair& pair) {
    return std::ranges::find(pairs, pair) != pairs.end();
  }
};

TEST_F(DictionaryCorrections, WithoutAnEditionOnlyTheUnsafeFilterRuns) {
  LogCapture log;
  // With no rows the result is empty and a single warning says so; without an edition there is no
  // embedded fallback.
  EXPECT_TRUE(build(std::nullopt).empty());
  EXPECT_EQ(lines(log), (std::vector<Line>{{Level::warn, "run: dictionary correction map is empty"}}));

  add(term_row("user-1", "seizure", {"seizer"}));
  // "normal" is rejected as an alternative for "abnormal". The log gives only the lengths, 6 and 8
  // characters, and not the words.
  add(term_row("user-2", "abnormal", {"normal"}));
  log.clear();
  // seizer is an English word, but no real-word filter runs without an edition.
  EXPECT_EQ(build(std::nullopt), (std::vector<CorrectionPair>{{"seizer", "seizure"}}));
  EXPECT_EQ(lines(log), (std::vector<Line>{{Level::debug, "run: dropped unsafe correction (6 chars -> 8 chars)"},
                                           {Level::warn, "run: dropped 1 unsafe dictionary corrections (kept 1)"}}));
}

// The real-word filter spares the user's own pairs, so the pair it drops here comes from a
// preloaded term the user never changed.
TEST_F(DictionaryCorrections, DatabaseTermsOfTheEditionGoThroughTheCachedIndex) {
  // The id "user-1" marks a row of the user's own, while the stable id on the next row makes
  // "seizure" count as a preloaded term.
  add(term_row("user-1", "endorsement", {"endorsment"}, "insurance"));
  add(term_row(dictionary::stable_dictionary_id("seizure", "insurance"), "seizure", {"seizer"}, "insurance"));
  // A general row still counts towards the insurance run: three alternatives go in, "normal" fails
  // the unsafe filter and leaves 2, then "seizer" fails the real-word filter and leaves 1.
  add(term_row("user-3", "abnormal", {"normal"}));
  LogCapture log;
  EXPECT_EQ(build("insurance"), (std::vector<CorrectionPair>{{"endorsment", "endorsement"}}));
  EXPECT_EQ(lines(log), (std::vector<Line>{
                            {Level::info, "run: using 3 database corrections for insurance"},
                            {Level::debug, "run: dropped unsafe correction (6 chars -> 8 chars)"},
                            {Level::warn, "run: dropped 1 unsafe dictionary corrections (kept 2)"},
                            {Level::debug, "run: dropped 1 dictionary pairs that rewrite real words (kept 1)"},
                        }));
  // The decisions stay with the cached index for the next take.
  const auto index = caches_.term_index.load(slot_, "insurance", testing::pair_sources());
  ASSERT_TRUE(index);
  // Two decisions match the two pairs left after the unsafe filter, 3 minus 1.
  EXPECT_EQ(index->pair_decisions.size(), 2U);
}

// A retired-pair test that is a plain function lets a run be kept; the counter shows whether the
// filters ran again.
int retired_checks = 0;
// Behaves like the fixture's lambda but counts its calls, so a count of zero after a reset shows
// that the filters did not run.
bool never_retired(std::string_view, std::string_view) {
  ++retired_checks;
  return false;
}
// Gives the same answers as never_retired but is a different function, which is enough to make a
// kept run unusable.
bool never_retired_either(std::string_view, std::string_view) {
  ++retired_checks;
  return false;
}

// Walks one cache through six runs in a fixed order, each relying on what the one before left
// behind. The label changes every time to show that repeated lines carry the current label and not
// the one they were first logged with.
TEST_F(DictionaryCorrections, AKeptRunRepeatsItsLinesUntilTheDictionaryChanges) {
  add(term_row("user-1", "endorsement", {"endorsment"}, "insurance"));
  add(term_row(dictionary::stable_dictionary_id("seizure", "insurance"), "seizure", {"seizer", "seazure"},
               "insurance"));
  add(term_row("user-3", "abnormal", {"normal"}));
  // The this-> is needed because the new local variable hides the member function of the same
  // name, even within its own initialiser.
  auto sources = this->sources();
  sources.is_retired = never_retired;
  // Captures by reference, so a later change to sources.is_retired takes effect in the next call.
  const auto run = [&](std::string_view label) {
    return build_dictionary_corrections(caches_, slot_, "insurance", label, sources);
  };
  // Four alternatives go in: "normal" is unsafe and leaves 3, "seizer" is a real word and leaves
  // 2. "seazure" survives although it belongs to the same term as "seizer", so the filters judge
  // pairs and not whole terms.
  const auto expected_lines = [](const std::string& label) {
    return std::vector<Line>{
        {Level::info, label + ": using 4 database corrections for insurance"},
        {Level::debug, label + ": dropped unsafe correction (6 chars -> 8 chars)"},
        {Level::warn, label + ": dropped 1 unsafe dictionary corrections (kept 3)"},
        {Level::debug, label + ": dropped 1 dictionary pairs that rewrite real words (kept 2)"},
    };
  };
  const std::vector<CorrectionPair> expected{{"endorsment", "endorsement"}, {"seazure", "seizure"}};

  // The counter is a global shared by the tests, so it must be reset before each stretch that is
  // measured.
  retired_checks = 0;
  LogCapture log;
  EXPECT_EQ(run("first"), expected);
  EXPECT_EQ(lines(log), expected_lines("first"));
  // Proves that filtering does call the counter; without this the zero expected for the second run
  // would mean nothing.
  ASSERT_GT(retired_checks, 0);

  // Same dictionary: the kept pairs, the same lines under the new label, no filtering.
  retired_checks = 0;
  log.clear();
  EXPECT_EQ(run("second"), expected);
  EXPECT_EQ(lines(log), expected_lines("second"));
  EXPECT_EQ(retired_checks, 0);

  // Another retired-pair test is not the one the run was kept for.
  sources.is_retired = never_retired_either;
  // The pairs are the same because both functions answer false; only the counter shows that the
  // filters ran again.
  EXPECT_EQ(run("third"), expected);
  EXPECT_GT(retired_checks, 0);

  // A new row is seen at once.
  add(term_row("user-4", "deductible", {"deductable"}, "insurance"));
  retired_checks = 0;
  const auto after = run("fourth");
  // The two earlier pairs plus the new one for "deductible".
  EXPECT_EQ(after.size(), 3U);
  EXPECT_TRUE(has(after, {"deductable", "deductible"}));

  // So is a deleted one.
  exec("DELETE FROM dictionary WHERE id = 'user-4'");
  // Deleting the row brings back the earlier result, so the check notices removed rows as well as
  // added ones.
  EXPECT_EQ(run("fifth"), expected);

  // A connection opened in place of the old one, on the same rows, filters afresh.
  auto reopened = storage::open_database(folder_.path() / "ferrowhistle.db");
  ASSERT_TRUE(reopened);
  // The file and its rows are unchanged, so only the replaced connection can explain the fresh
  // filtering checked below.
  slot_->set(std::move(*reopened));
  retired_checks = 0;
  EXPECT_EQ(run("sixth"), expected);
  EXPECT_GT(retired_checks, 0);
}

// Terms of other categories but none of the edition: all active rows plus the embedded dictionary.
TEST_F(DictionaryCorrections, EmbeddedFallbackWhenTheEditionHasNoRows) {
  // The row is in the general category, so insurance has no rows of its own and the fallback path
  // is taken.
  add(term_row("user-1", "kelvanur", {"kel vanur"}));
  LogCapture log;
  const auto pairs = build("insurance");
  EXPECT_TRUE(has(pairs, {"kel vanur", "kelvanur"}));
  EXPECT_TRUE(has(pairs, {"endorsment", "endorsement"}));
  const auto got = lines(log);
  // Stops the test before the indexed reads below could run past the end of a shorter log.
  ASSERT_GE(got.size(), 4U);
  EXPECT_EQ(got[0], (Line{Level::err,
                          "run: insurance correction path has no database terms; building fallback corrections from "
                          "embedded terms"}));
  EXPECT_EQ(got[1], (Line{Level::err,
                          "run: insurance dictionary terms are missing from the database; using embedded fallback "
                          "terms"}));
  EXPECT_EQ(got[2].level, Level::warn);
  // The number of embedded terms depends on the embedded dictionary, so only the text around it is
  // compared.
  EXPECT_TRUE(got[2].message.starts_with("run: loaded ")) << got[2].message;
  EXPECT_TRUE(got[2].message.ends_with(" embedded fallback terms for insurance")) << got[2].message;
  EXPECT_EQ(got[3].level, Level::warn);
  EXPECT_TRUE(got[3].message.ends_with(" fallback corrections for insurance")) << got[3].message;
}

// The embedded dictionary is read and judged once while the rows stay the same.
TEST_F(DictionaryCorrections, AKeptFallbackRunUntilTheDictionaryChanges) {
  add(term_row("user-1", "kelvanur", {"kel vanur"}));
  auto sources = this->sources();
  sources.is_retired = never_retired;
  // Calls the variant whose result can itself be compared, which lets the test tell a kept run
  // from a rebuilt one.
  const auto run = [&] { return build_checked_dictionary_corrections(caches_, slot_, "insurance", "run", sources); };
  // The "loaded" line is the sign that the embedded terms were read; a kept run must not log it.
  const auto loaded_embedded = [&](const LogCapture& log) {
    return std::ranges::any_of(lines(log), [](const Line& line) { return line.message.starts_with("run: loaded "); });
  };

  LogCapture log;
  const auto first = run();
  EXPECT_TRUE(loaded_embedded(log));
  EXPECT_TRUE(has(first->pairs, {"endorsment", "endorsement"}));

  log.clear();
  // A kept run gives back an equal result without reading the embedded terms, yet still ends with
  // the warning that fallback corrections are in use.
  EXPECT_EQ(run(), first);
  EXPECT_FALSE(loaded_embedded(log));
  const auto got = lines(log);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), (Line{Level::warn, "run: using " + std::to_string(first->pairs.size()) +
                                               " fallback corrections for insurance"}));

  // A general row is enough to end the kept run, because the fallback takes in active rows of
  // other categories too.
  add(term_row("user-2", "zorvatine", {"zorva teen"}));
  log.clear();
  const auto after = run();
  EXPECT_NE(after, first);
  EXPECT_TRUE(loaded_embedded(log));
  EXPECT_TRUE(has(after->pairs, {"zorva teen", "zorvatine"}));
}

// One insurance row without alternatives changes the outcome: unlike an edition with no rows at
// all, which gets the embedded pairs, this one ends with an empty result.
TEST_F(DictionaryCorrections, EditionRowsWithoutPairs) {
  add(term_row("user-1", "subrogation", {}, "insurance"));
  LogCapture log;
  EXPECT_TRUE(build("insurance").empty());
  EXPECT_EQ(lines(log), (std::vector<Line>{
                            {Level::err,
                             "run: database correction map is empty for insurance despite 1 dictionary terms; "
                             "building embedded fallback corrections"},
                            {Level::info, "run: 1 dictionary terms available in database for insurance"},
                            {Level::err, "run: embedded fallback correction map is still empty for insurance"},
                        }));
}

TEST_F(DictionaryCorrections, NoConnectionOrAFailedReadFallsBackToTheEmbeddedTerms) {
  // The connected case must come first, because dropping the table needs the connection that the
  // second pass takes away.
  for (const bool connected : {true, false}) {
    if (connected) {
      exec("DROP TABLE dictionary");
    } else {
      slot_->set(nullptr);
    }
    LogCapture log;
    // Both failures still give the embedded pairs; they differ only in the messages at positions 0
    // and 2, one for each of the two reads that fail.
    EXPECT_TRUE(has(build("insurance"), {"endorsment", "endorsement"})) << connected;
    const auto got = lines(log);
    ASSERT_GE(got.size(), 6U) << connected;
    if (connected) {
      EXPECT_TRUE(got[0].message.starts_with("run: failed to build database correction map: ")) << got[0].message;
      EXPECT_TRUE(got[2].message.starts_with("run: failed to load dictionary terms from database: ")) << got[2].message;
    } else {
      EXPECT_EQ(got[0].message, "run: database not initialized while loading corrections");
      EXPECT_EQ(got[2].message, "run: database not initialized while loading dictionary terms");
    }
    EXPECT_EQ(got[1].message,
              "run: insurance correction path has no database terms; building fallback corrections from embedded "
              "terms");
    EXPECT_EQ(got[3].message,
              "run: insurance dictionary terms are missing from the database; using embedded fallback terms");
  }
  // The slot is still without a connection after the loop. With no edition either, nothing is
  // taken from the embedded terms and the result is empty.
  EXPECT_TRUE(build(std::nullopt).empty());
}

}  // namespace
}  // namespace ferrowhistle::cleanup
