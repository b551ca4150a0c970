// The candidate search and each of its guards, every guard shown refusing the snap it exists to
// refuse next to a near case that it lets through.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "services/term_snap/snap_candidates.h"
#include "snap_fixture.h"

namespace ferrowhistle::term_snap {
namespace {

using testing::index_of;

// Selects the entry point. Find runs the search alone, while Cached goes through the index's memo
// and adds the plural fallback: "zentovors" yields nothing with Find and "zentovars" with Cached.
enum class Lookup { Find, Cached };

struct CandidateCase {
  const char* name;
  std::vector<std::string_view> terms;
  const char* specialty;
  const char* word;
  // Changes which guards apply. "gastratis" reaches the English word "gastritis" as a single word
  // but not as a joined one, whereas a word equal to its term gives a result only when joined.
  bool joined;
  Lookup lookup;
  const char* expected;  // empty: none
};
// Rows show as their description in listings and failures, not as raw bytes.
void PrintTo(const CandidateCase& c, std::ostream* out) { *out << c.name; }

// The rows differ in as little as possible, so that one guard decides each. "zorvolin" is one
// letter from both "zorvalin" and "zorvelin" and is refused as a tie. With cardiology, which
// prefers "zorvalin", that term wins; with neurology, which prefers "zorvelin", the tie still
// refuses. When changing a word, check it against the fixture's lexicon and drug list too, since a
// near entry there can block the snap by itself.
const CandidateCase kCases[] = {
    {"no candidate", {"kelvanur"}, "", "b", false, Lookup::Find, ""},
    {"close term snaps", {"kelvanur"}, "", "kelvinur", false, Lookup::Find, "kelvanur"},
    // English-word guard.
    {"English term refused for a single word", {"station"}, "", "stashen", false, Lookup::Find, ""},
    {"English term with a medical ending allowed", {"gastritis"}, "", "gastratis", false, Lookup::Find, "gastritis"},
    {"English term refused for a joined word", {"gastritis"}, "", "gastratis", true, Lookup::Find, ""},
    {"joined word equal to a term", {"methotrexate"}, "", "methotrexate", true, Lookup::Find, "methotrexate"},
    {"single word equal to its term", {"methotrexate"}, "", "methotrexate", false, Lookup::Find, ""},
    // Rival guard.
    {"two terms at one distance", {"zorvalin", "zorvelin"}, "", "zorvolin", false, Lookup::Find, ""},
    {"preferred best beats a plain rival",
     {"zorvalin", "zorvelin"},
     "cardiology",
     "zorvolin",
     false,
     Lookup::Find,
     "zorvalin"},
    {"preferred rival keeps refusing", {"zorvalin", "zorvelin"}, "neurology", "zorvolin", false, Lookup::Find, ""},
    // Closer-real-word guard (fixture: drug kilvanar, English kelvanore and brisket).
    {"drug name within best plus one half blocks", {"kelvanur"}, "", "kelvanir", false, Lookup::Find, ""},
    {"English word farther than best does not block", {"kelvanur"}, "", "kelvinur", false, Lookup::Find, "kelvanur"},
    {"English word closer than best blocks", {"briskoto"}, "", "briskete", false, Lookup::Find, ""},
    {"drug name that is a term does not block", {"metformin"}, "", "metformen", false, Lookup::Find, "metformin"},
    // Spelling, containment and first-sound guards.
    {"same sound, letters too far", {"felfanaf"}, "", "phelphanaph", false, Lookup::Find, ""},
    {"word containing its term", {"metformin"}, "", "metformins", false, Lookup::Cached, ""},
    {"different first consonant", {"tiltorin"}, "", "siltorin", false, Lookup::Find, ""},
    {"vowel first sounds are compatible", {"alvatorin"}, "", "elvatorin", false, Lookup::Find, "alvatorin"},
    // Plural fallback.
    {"plural without a candidate of its own", {"zentovar", "zentovart"}, "", "zentovors", false, Lookup::Find, ""},
    {"plural falls back to its singular",
     {"zentovar", "zentovart"},
     "",
     "zentovors",
     false,
     Lookup::Cached,
     "zentovars"},
    {"ending in -is is not a plural", {"zentovar", "zentovart"}, "", "zentovoris", false, Lookup::Cached, ""},
};

class CandidateTable : public ::testing::TestWithParam<CandidateCase> {};

TEST_P(CandidateTable, FindsOrRefuses) {
  const CandidateCase& c = GetParam();
  // Each row gets a fresh index, so no memo entry carries over from another row.
  const auto index = index_of(c.terms, "healthcare", c.specialty);
  const auto result = c.lookup == Lookup::Find ? find_snap_candidate(*index, c.word, c.joined)
                                               : cached_snap_lookup(*index, c.word, c.joined);
  // No result turns into an empty string, which is how the rows write a refusal.
  EXPECT_EQ(result ? result->replacement : std::string(), c.expected) << c.name;
}

// GoogleTest needs unique names made of letters, digits and underscores. "ending in -is is not a
// plural" becomes "ending_in_is_is_not_a_plural", so two descriptions that differ only in
// punctuation would clash.
INSTANTIATE_TEST_SUITE_P(Rows, CandidateTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return testing::test_name(info.param.name); });

// The search matches the lower-case word, but the replacement carries the spelling of the
// dictionary term.
TEST(SnapCandidates, JoinedExactTermHasDistanceZeroAndDisplayForm) {
  const auto index = index_of({"McBurney"});
  const auto result = find_snap_candidate(*index, "mcburney", true);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, (SnapResult{0.0F, "McBurney"}));
}

// The memo key is the word together with the joined flag, so one word can hold two answers: here a
// hit as a single word and a refusal as a joined one.
TEST(SnapCandidates, MemoStoresMissesAndHitsPerJoinedFlag) {
  const auto index = index_of({"gastritis"});
  EXPECT_EQ(index->snap_memo.size(), 0U);
  EXPECT_TRUE(cached_snap_lookup(*index, "gastratis", false));
  EXPECT_FALSE(cached_snap_lookup(*index, "gastratis", true));
  EXPECT_EQ(index->snap_memo.size(), 2U);
  // The outer optional says whether the memo has an entry, the inner one what the answer was. A
  // remembered refusal is thus a filled outer optional around an empty inner one.
  EXPECT_EQ(index->snap_memo.find("gastratis", true),
            std::optional<std::optional<SnapResult>>(std::optional<SnapResult>()));
  // Repeats the first lookup; the size stays at 2 because it is answered under the existing key.
  EXPECT_TRUE(cached_snap_lookup(*index, "gastratis", false));
  EXPECT_EQ(index->snap_memo.size(), 2U);
}

TEST(SnapCandidates, ConcurrentLookupsOnOneIndexAgree) {
  const auto index =
      index_of({"kelvanur", "gastritis", "metformin", "zorvalin", "zorvelin"}, "healthcare", "cardiology");
  const std::vector<std::string> words{"kelvinur", "gastratis", "metformen", "zorvolin", "kelvanir", "briskete"};
  // All eight rows exist before a thread starts and each thread appends only to its own, so the
  // index is the only shared object that changes.
  std::vector<std::vector<std::string>> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < seen.size(); ++t) {
    threads.emplace_back([&, t] {
      for (const std::string& word : words) {
        const auto r = cached_snap_lookup(*index, word, false);
        seen[t].push_back(r ? r->replacement : "");
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // "zorvolin" has an answer because cardiology breaks its tie. "kelvanir" has none because the
  // drug name "kilvanar" is too near, and "briskete" has no term to snap to in this index.
  const std::vector<std::string> expected{"kelvanur", "gastritis", "metformin", "zorvalin", "", ""};
  for (const auto& row : seen) EXPECT_EQ(row, expected);
}

TEST(TermPhoneticEntries, PreferredOnlyTermsJoinTheEntries) {
  const auto index = index_of({"kelvanur", "zorvalin"}, "healthcare", "cardiology");
  const auto& entries = term_phonetic_entries(*index).entries();
  // Returns a pointer into the entries, or null when the term is absent, which is why each use is
  // preceded by an ASSERT_NE.
  auto find = [&](std::string_view term) -> const TermEntry* {
    for (const TermEntry& e : entries) {
      if (e.term == term) return &e;
    }
    return nullptr;
  };
  ASSERT_NE(find("kelvanur"), nullptr);
  EXPECT_FALSE(find("kelvanur")->preferred);
  ASSERT_NE(find("zorvalin"), nullptr);
  // This word is both a dictionary term and a cardiology term; the specialty decides the flag.
  EXPECT_TRUE(find("zorvalin")->preferred);
  ASSERT_NE(find("ejection"), nullptr);  // only in the specialty's core terms
  EXPECT_TRUE(find("ejection")->preferred);
  EXPECT_EQ(find("ejection")->key, vocabulary::phonetic_key("ejection"));
  // Equal addresses show that the entries are built once per index and then reused, which also
  // keeps the reference taken above valid.
  EXPECT_EQ(&term_phonetic_entries(*index), &term_phonetic_entries(*index));
}

}  // namespace
}  // namespace ferrowhistle::term_snap
