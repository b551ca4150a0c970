// The candidate finder over page texts: what each kind of term gives, and the finishing rules.
#include <gtest/gtest.h>

#include "services/doc_terms/candidate_finder.h"
#include "services/doc_terms/candidate_tokens.h"

namespace ferrowhistle::doc_terms {
namespace {

// Feeds short page texts to a CandidateFinder and compares the terms, kinds, counts and order it
// gives. The path is add_page for one or more pages, then finish_candidates, which applies the
// rules that need the whole text, such as a lower-case use on a later page. found_in wraps that
// path and reduces the answer to Found pairs, while the tests of snippets, marks and ranking drive
// a finder themselves.
struct Found {
  std::string term;
  std::string kind;
  friend bool operator==(const Found&, const Found&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Found& f) { return out << f.term << "/" << f.kind; }
};

// The two empty arguments mean that no term is marked as always on and none belongs to a named
// set.
std::vector<DocCandidate> finish(const CandidateFinder& finder) { return finder.finish_candidates({}, {}); }

// The pages share file number 0, so a term here comes from one file however many pages hold it.
std::vector<Found> found_in(const std::vector<std::string>& pages, bool ocr = false) {
  CandidateFinder finder;
  for (const auto& page : pages) finder.add_page({page, ocr}, 0);
  std::vector<Found> found;
  for (const auto& candidate : finish(finder)) found.push_back({candidate.term, candidate.kind});
  // finish_candidates puts the best-ranked term first. Sorting by term lets the cases list what
  // they expect without depending on the scores.
  std::ranges::sort(found, [](const Found& a, const Found& b) { return a.term < b.term; });
  return found;
}

TEST(CandidateFinder, TermsOfEachKind) {
  struct Case {
    std::string text;
    std::vector<Found> found;
  };
  // The pairs of similar texts show where a rule ends. A comma splits two names but a line break
  // inside one does not, a weekday after a name is left off, and runs of six or eight capitalised
  // words give nothing. Eleven capitals in a row and a line wholly in capitals give nothing
  // either.
  const std::vector<Case> cases = {
      {"IBM's results", {{"IBM", "acronym"}}},
      {"We met in Smith v. Jones, the court said", {{"Smith v. Jones", "case"}}},
      {"We met in Smith vs. Jones today", {{"Smith vs. Jones", "case"}}},
      {"We called Bank of America twice", {{"Bank of America", "name"}}},
      {"We saw Quillby and the others", {{"Quillby", "name"}}},
      {"We met John Quillby, Mary Zorbin today", {{"John Quillby", "name"}, {"Mary Zorbin", "name"}}},
      {"then John Quillby said", {{"John Quillby", "name"}}},
      {"then John\nQuillby said", {{"John Quillby", "name"}}},
      {"Dear John Quillby,", {{"John Quillby", "name"}}},
      {"we met John Quillby Monday", {{"John Quillby", "name"}}},
      {"a run Abe Bob Cal Dee Eve Fay Gus Hal ends", {}},
      {"a run Abe Bob Cal Dee Eve Fay ends", {}},
      {"NO OK III on the line", {}},
      {"see A1 and ABCDEFGHIJK here", {{"A1", "name"}}},
      {"the zorblaxian file and the abcd and the naïve one", {{"zorblaxian", "word"}}},
      {"ZORBLAX HOLDINGS LTD\nnothing here", {}},
      {"The Company", {}},
      {"a mother-in-law and O'Brien went well--known", {{"O'Brien", "name"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(found_in({c.text}), c.found) << c.text;
}

TEST(CandidateFinder, CommonCapitalisedWordsNeedToRecur) {
  EXPECT_EQ(found_in({"The Company sent it. The Company agreed."}), (std::vector<Found>{{"Company", "name"}}));
  // One lower-case use on another page is enough to drop the single word, although it was
  // capitalised twice.
  EXPECT_EQ(found_in({"The Company sent it. The Company agreed.", "the company was late"}), std::vector<Found>{});
  EXPECT_EQ(found_in({"we asked General Motors twice"}), (std::vector<Found>{{"General Motors", "name"}}));
  EXPECT_EQ(found_in({"we asked General Motors twice", "the general motors trade"}), std::vector<Found>{});
  // The two-word name survives the same lower-case use once it occurs twice. With one occurrence,
  // as in the check before, it is dropped.
  EXPECT_EQ(found_in({"we asked General Motors, then General Motors again", "the general motors trade"}),
            (std::vector<Found>{{"General Motors", "name"}}));
}

TEST(CandidateFinder, RecognisedTextMisreadingsAreDropped) {
  EXPECT_EQ(found_in({"the compuler broke"}, true), std::vector<Found>{});
  EXPECT_EQ(found_in({"the compuler broke"}, false), (std::vector<Found>{{"compuler", "word"}}));
  // A digit inside one word of a recognised name costs the whole name, so the second word is not
  // offered alone.
  EXPECT_EQ(found_in({"we met Sm1th Jones"}, true), std::vector<Found>{});
}

TEST(CandidateFinder, CaseShapes) {
  EXPECT_EQ(case_shape("Zurich"), CaseShape::Capitalised);
  EXPECT_EQ(case_shape("McNeil"), CaseShape::Capitalised);
  EXPECT_EQ(case_shape("DVDs"), CaseShape::Capitalised);
  // A single capital with a digit counts as Capitalised, while several capitals followed by digits
  // stay AllCaps.
  EXPECT_EQ(case_shape("B2"), CaseShape::Capitalised);
  EXPECT_EQ(case_shape("NASA"), CaseShape::AllCaps);
  EXPECT_EQ(case_shape("COVID19"), CaseShape::AllCaps);
  EXPECT_EQ(case_shape("iPhone"), CaseShape::Other);
  EXPECT_EQ(case_shape("3am"), CaseShape::Other);
}

TEST(CandidateFinder, CountsFilesSnippetsAndMarks) {
  CandidateFinder finder;
  const std::string filler(70, '1');
  // The five counted words are the two uses of the term, "here", "again" and the run of digits.
  EXPECT_EQ(finder.add_page({"zorblax here " + filler + " zorblax again", false}, 0), 5u);
  finder.add_page({"the zorblax once more", true}, 1);
  finder.add_page({"and zorblax a fourth time", false}, 2);
  const auto candidates = finder.finish_candidates({"zorblax"}, {{"zorblax", {"Claims", "Auto"}}});
  ASSERT_EQ(candidates.size(), 1u);
  const DocCandidate& c = candidates[0];
  EXPECT_EQ(c.count, 4u);
  EXPECT_EQ(c.files, 3u);
  // "zorblax here " is 13 characters, so 54 digits fill the snippet to 67 and the dots bring it to
  // 70. The second use in file 0 and the use in file 2 add no snippet.
  EXPECT_EQ(c.snippets,
            (std::vector<std::string>{"zorblax here " + filler.substr(0, 67 - 13) + "...", "the zorblax once more"}));
  EXPECT_TRUE(c.always_on);
  EXPECT_EQ(c.in_sets, (std::vector<std::string>{"Claims", "Auto"}));
  // One recognised page among three does not mark the term as ocr.
  EXPECT_FALSE(c.ocr);
}

TEST(CandidateFinder, KeepsTheBestFourHundred) {
  CandidateFinder finder;
  std::string text;
  for (int i = 0; i < 401; ++i) {
    std::string word = "zq";
    // Writes i in base 26 with the lowest digit first, padded to four letters: 0 gives "zqaaaa"
    // and 389 = 14 * 26 + 25 gives "zqzoaa", the greatest of the 401 words.
    for (int n = i; word.size() < 6; n /= 26) word.push_back(static_cast<char>('a' + n % 26));
    text += word + " ";
  }
  finder.add_page({text, false}, 0);
  finder.add_page({"zqaaaa", false}, 1);  // the first word, now in two files, ranks first
  const auto candidates = finish(finder);
  ASSERT_EQ(candidates.size(), 400u);
  EXPECT_EQ(candidates.front().term, "zqaaaa");
  // Among equal scores the greatest term goes.
  EXPECT_TRUE(std::ranges::none_of(candidates, [](const DocCandidate& c) { return c.term == "zqzoaa"; }));
}

}  // namespace
}  // namespace ferrowhistle::doc_terms
