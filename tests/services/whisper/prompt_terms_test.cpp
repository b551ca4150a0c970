// The prompt-term text and the per-pass prompt built from it.
#include "services/whisper/prompt_terms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/log_capture.h"
#include "util/utf8.h"

namespace ferrowhistle::whisper {
namespace {

// The id is built before the text is moved into the term, because the moved string can no longer
// be relied on afterwards. The alternatives all hold the same filler, since these tests use only
// their number.
DictionaryTerm term(std::string text, std::size_t alternatives = 0) {
  DictionaryTerm t;
  t.id = "user-" + text;
  t.term = std::move(text);
  t.alternatives.assign(alternatives, "alt");
  return t;
}

// Counts units, not bytes, so a two-byte letter is repeated whole: 581 times "é" is 581 characters
// in 1162 bytes.
std::string repeat(std::string_view unit, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += unit;
  return out;
}

// The prefix is checked first because substr throws when its start lies past the end. A prompt
// without the built-in names gives a marker that shows up in the failed comparison.
std::string after_builtin(const std::string& prompt) {
  if (!prompt.starts_with(kBuiltinPromptTerms)) return "<no built-in prefix>";
  return prompt.substr(kBuiltinPromptTerms.size());
}

// Scores are sums over the trimmed text. "Dolor" is 5 characters plus 30 for its capital; "B12" is
// 3 + 30 + 80 for its digits, and "ä-ö" is 3 + 80 for its hyphen. The length part stops at 40, as
// the sixty x's show, and two words add 90 to the length of "dolor sit".
TEST(PromptTermScoreTest, WeighsLengthAlternativesWordsSymbolsAndCapitals) {
  struct Case {
    std::string text;
    std::size_t alternatives;
    std::uint32_t score;
  };
  const std::vector<Case> cases = {
      {"dolor", 0, 5},
      {"Dolor", 0, 35},
      {"dolor sit", 0, 99},
      {"B12", 0, 113},
      {"dolor sit amet", 0, 174},
      {"dolor", 7, 265},
      {"  dolor  ", 0, 5},
      {std::string(60, 'x'), 0, 40},
      {"ä-ö", 0, 83},  // three characters, not five bytes
  };
  for (const Case& c : cases) EXPECT_EQ(prompt_term_score(c.text, c.alternatives), c.score) << c.text;
}

TEST(PromptTermOrderTest, TieBreaksFallBackInOrder) {
  struct Case {
    std::string first;
    std::string second;
    const char* rule;
  };
  const std::vector<Case> cases = {
      {"dolor sit amet", "dolor", "higher score"},
      {"a b", "abcdefghijkl1", "equal score (93): more words"},
      {"Ab", std::string(32, 'a'), "equal score (32): fewer trimmed characters"},
      {" x", "x  ", "equal trimmed form: fewer characters"},
      {"a", "b", "all else equal: byte order"},
  };
  // Each pair is compared both ways round, since a sort needs a strict order: if both answers were
  // true, sorting with this comparison would be undefined.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    const DictionaryTerm a = term(c.first);
    const DictionaryTerm b = term(c.second);
    EXPECT_TRUE(compare_prompt_terms(a, b));
    EXPECT_FALSE(compare_prompt_terms(b, a));
  }
}

TEST(BuildWhisperPromptTest, EmptyAndBlankListsGiveTheBuiltInNames) {
  testing::LogCapture log;
  EXPECT_EQ(build_whisper_prompt({}), kBuiltinPromptTerms);
  EXPECT_EQ(utf8::scalar_count(kBuiltinPromptTerms), 217u);
  EXPECT_EQ(build_whisper_prompt({term("  "), term("")}), kBuiltinPromptTerms);
  // The whole captured text is compared, so a further log line would fail too. An empty list and a
  // list holding only blank terms give the same prompt but log different lines.
  EXPECT_EQ(log.text(),
            "Whisper prompt: built-in only (217 chars)\n"
            "Whisper prompt: selected 0 of 2 terms (217 chars, cap=800 chars/60 terms)");
  EXPECT_EQ(log.lines().front().target, "ferrowhistle::commands::transcription");
}

TEST(BuildWhisperPromptTest, AppendsDistinctTermsByScore) {
  const std::string prompt =
      build_whisper_prompt({term("acme corp"), term("dolor"), term("ACME Corp"), term("B12"), term("  Siri ")});
  // ACME Corp outscores its lowercase twin by 30 and so wins; a built-in name is still appended.
  EXPECT_EQ(after_builtin(prompt), ", ACME Corp, B12, Siri, dolor");
}

TEST(BuildWhisperPromptTest, StopsAfterSixtyTerms) {
  std::vector<DictionaryTerm> terms;
  // Counting from 1000 keeps the terms equally long and equally scored, so byte order alone
  // decides and t1060 comes last.
  for (int i = 0; i < 61; ++i) terms.push_back(term("t" + std::to_string(1000 + i)));  // 5 characters each
  testing::LogCapture log;
  const std::string prompt = build_whisper_prompt(terms);
  EXPECT_NE(prompt.find("t1059"), std::string::npos);
  EXPECT_EQ(prompt.find("t1060"), std::string::npos) << "the 61st term in sort order is left out";
  // 217 + 60 × (2 + 5) = 637 characters, well under 800, so it is the limit on terms that stops
  // the list here.
  EXPECT_NE(log.text().find("selected 60 of 61 terms (637 chars, cap=800 chars/60 terms)"), std::string::npos)
      << log.text();
}

TEST(BuildWhisperPromptTest, CharacterCapCountsScalarValuesAndSkipsOnlyWhatDoesNotFit) {
  // 217 + ", " + 581 characters is exactly 800; one more character is over the cap.
  const std::string fits = repeat("é", 581);
  // 217 + 2 + 582 = 801. With no other term to add, the prompt stays at the built-in names,
  // without a trailing separator.
  const std::string too_long = repeat("ü", 582);
  EXPECT_EQ(utf8::scalar_count(build_whisper_prompt({term(fits)})), 800u);
  EXPECT_EQ(build_whisper_prompt({term(too_long)}), kBuiltinPromptTerms);

  // A long term that does not fit is skipped while later, shorter ones are still appended.
  const std::string prompt = build_whisper_prompt({term(std::string(700, 'x')), term("alpha"), term("beta")});
  // The 700 x's score 40 against 5 for "alpha" and 4 for "beta", so they are tried first. They
  // would make 919 characters, and passing over them must not end the selection.
  EXPECT_EQ(after_builtin(prompt), ", alpha, beta");
}

// A text that fits after trimming comes back with its inner commas untouched, as "A,,B" does at 4.
// Otherwise the cut falls back to the last whole item: at 3 the empty item goes as well and leaves
// "A", and a first item longer than the cap leaves nothing. Caps count characters, so "ää, öö"
// fits in 6 although it takes 10 bytes.
TEST(CapPromptToCharsTest, CutsBetweenWholeItems) {
  struct Case {
    std::string text;
    std::size_t cap;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"A, B, C", 4, "A, B"}, {"ABCDE, F", 4, ""},     {"A, B", 0, ""},         {"A,,B", 4, "A,,B"},
      {"A,,B", 3, "A"},       {"  A, B  ", 4, "A, B"}, {"ää, öö", 6, "ää, öö"}, {"ää, öö, üü", 8, "ää, öö"},
      {"ää, öö", 5, "ää"},
  };
  for (const Case& c : cases) EXPECT_EQ(cap_prompt_to_chars(c.text, c.cap), c.expected) << c.text << " / " << c.cap;
}

TEST(InitialPromptTest, LargeModelsUseTheEngineTermsCutToTheCap) {
  const std::string small = std::string(kBuiltinPromptTerms) + ", Subrogation";
  const std::string terms = std::string(kBuiltinPromptTerms) + ", Acme";
  EXPECT_EQ(capped_prompt({terms, false, small}, 24000), terms);
  // "Ferrowhistle" has 12 characters, so a cap of 13 reaches only the comma after it, and the cut
  // leaves no dangling separator.
  EXPECT_EQ(capped_prompt({terms, false, small}, 13), "Ferrowhistle");
  EXPECT_EQ(capped_prompt({std::nullopt, false, small}, 24000), std::nullopt);
  EXPECT_EQ(capped_prompt({"  ", false, small}, 24000), std::nullopt) << "an empty prompt counts as none";
}

TEST(InitialPromptTest, SmallModelsGetTheEditionTermsAndKeepRoomForTheUserTerms) {
  const std::string small = std::string(kBuiltinPromptTerms) + ", Subrogation, Deductible";
  const std::string builtin_only(kBuiltinPromptTerms);
  EXPECT_EQ(capped_prompt({builtin_only, true, small}, 24000), small) << "no user terms: the whole small-model text";
  // The three names take 28 characters; a separator and even one more letter would need 31.
  EXPECT_EQ(capped_prompt({builtin_only, true, small}, 30), "Ferrowhistle, Nuance, Dragon");

  const std::string with_user = builtin_only + ", Acme, Zeta";
  EXPECT_EQ(capped_prompt({with_user, true, small}, 24000), small + ", Acme, Zeta");
  // Cap 30: "Acme, Zeta" (10) and ", " leave 18 characters of the small-model text.
  EXPECT_EQ(capped_prompt({with_user, true, small}, 30), "Ferrowhistle, Acme, Zeta");
  // No room at all for the small-model text: the user terms alone.
  EXPECT_EQ(capped_prompt({with_user, true, small}, 10), "Acme, Zeta");
  // Terms that do not start with the built-in names are used as they are.
  EXPECT_EQ(capped_prompt({"Acme, Zeta", true, small}, 24000), "Acme, Zeta");
  // Before any small-model text was read, a small model gets the engine terms as they are.
  EXPECT_EQ(capped_prompt({with_user, true, std::nullopt}, 24000), with_user);
}

TEST(InitialPromptTest, ChunkPromptAddsTheTrimmedTailOfThePreviousText) {
  const PromptSource source{"Acme, Zeta", false, std::nullopt};
  const PromptSource none{std::nullopt, false, std::nullopt};
  EXPECT_EQ(compose_chunk_prompt(source, std::nullopt, 24000, 200), "Acme, Zeta");
  EXPECT_EQ(compose_chunk_prompt(source, "we spoke of claims.   ", 24000, 200), "Acme, Zeta we spoke of claims.");
  // A previous text of blanks alone counts as none, so no joining space is left at the end of the
  // base.
  EXPECT_EQ(compose_chunk_prompt(source, "     ", 24000, 200), "Acme, Zeta");
  EXPECT_EQ(compose_chunk_prompt(none, " earlier text ", 24000, 200), "earlier text");
  EXPECT_EQ(compose_chunk_prompt(none, std::nullopt, 24000, 200), std::nullopt);

  // 250 characters in 300 bytes: a tail of 201 must start at a whole "ä", which a cut by bytes
  // would split.
  const std::string previous = repeat("ä", 50) + repeat("b", 200);
  EXPECT_EQ(compose_chunk_prompt(none, previous, 24000, 200), repeat("b", 200)) << "only the last 200 characters";
  EXPECT_EQ(compose_chunk_prompt(none, previous, 24000, 201), "ä" + repeat("b", 200));
  // The cap limits the base only.
  EXPECT_EQ(compose_chunk_prompt(source, "x y z", 4, 140), "Acme x y z");
}

}  // namespace
}  // namespace ferrowhistle::whisper
