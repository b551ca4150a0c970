/*
 * Exercises how an import list is built up from single lines and then finished. Raw text is
 * cleaned first, kept rows and skipped lines gather in one RowCollector, and finish_word_list
 * takes that collector by move and returns the ParsedWordList, so a test has to fill in rows and
 * counters before that call. Repeated spellings inside one row are dropped while it is added,
 * whereas the tests look for rows that repeat each other in the finished list.
 */
#include "services/vocab_import/word_list_rows.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace ferrowhistle::vocab_import {
namespace {

// Folds both outcomes into one string so that a single table can hold them: the cleaned text, or
// "!" followed by the reason for refusal.
std::string cleaned(std::string_view text) {
  auto result = clean_import_text(text);
  return result ? *result : "!" + std::string(display(result.error()));
}

TEST(WordListRows, CleansTerms) {
  // The limit applies to the cleaned text: 60 leading spaces and 120 letters pass, while 119
  // letters, one collapsed space and "b" make 121 and fail. A \x escape swallows each hex digit
  // after it, so the letter following \x01 in a literal must not be a to f.
  const std::pair<std::string, std::string> cases[] = {
      {"  claims \t adjuster\n", "claims adjuster"},
      {"sub\u200Bro\u2060gation\uFEFF", "subrogation"},
      {"\u200B\u200C\u200D", "!No term on this line"},
      {" \u00A0 ", "!No term on this line"},
      {"bad\x01term", "!Has characters that are not text"},
      {"bad\u0085", "bad"},  // NEL is white space
      {"bad\u0090term", "!Has characters that are not text"},
      {"bad\uFFFDterm", "!Has characters that are not text"},
      {std::string(120, 'a'), std::string(120, 'a')},
      {std::string(121, 'a'), "!Longer than 120 characters"},
      {std::string(60, ' ') + std::string(120, 'e') + "  ", std::string(120, 'e')},
      // Past the limit the text is no longer kept, but what follows still counts.
      {std::string(300, 'a') + "\x01", "!Has characters that are not text"},
      {std::string(119, 'a') + " \u200B\t b", "!Longer than 120 characters"},
      {"claims" + std::string(1 << 20, ' ') + "\u200Badjuster", "claims adjuster"},
  };
  for (const auto& [raw, expected] : cases) EXPECT_EQ(cleaned(raw), expected) << raw;
  std::string accented;
  // Each accented letter takes two bytes, so this text is 240 bytes long and still within 120
  // characters.
  for (int i = 0; i < 120; ++i) accented += "\u00E9";
  EXPECT_EQ(cleaned(accented), accented);  // counted in characters, not bytes
}

TEST(WordListRows, AlternativesAreCleanedDeduplicatedAndCapped) {
  RowCollector collector;
  // "STRASSE" stays because ß and SS do not compare equal, and "strasse" then repeats it. "straße
  // " equals the term once trimmed, and the blank and the control character entries fail cleaning.
  // A bad alternative costs neither the row nor its other alternatives.
  add_import_row(collector, 1, "Straße", {"STRASSE", "strasse", "straße ", "  ", "bad\x02", "sb", "SB", "s b"});
  ASSERT_EQ(collector.rows.size(), 1u);
  // Spellings equal to the term or to a kept one ignoring case go; a different spelling stays.
  EXPECT_EQ(collector.rows[0].alternatives, (std::vector<std::string>{"STRASSE", "sb", "s b"}));

  std::vector<std::string> many;
  for (int i = 0; i < 25; ++i) many.push_back(fmt::format("alt {}", i));
  add_import_row(collector, 2, "Many", many);
  EXPECT_EQ(collector.rows[1].alternatives.size(), 20u);
  EXPECT_EQ(collector.rows[1].alternatives.back(), "alt 19");
  // Just the overflow of the second row counts here, 25 - 20 = 5; the five entries dropped from
  // the first row were repeats or unusable and leave the counter alone.
  EXPECT_EQ(collector.alternatives_capped, 5u);
}

TEST(WordListRows, SkipsWithReasonsAndKeepsTheRowLimit) {
  RowCollector collector;
  add_import_row(collector, 1, "in set", {}, std::nullopt, std::string_view("  Claims   team "));
  // A set name of 61 characters is refused and takes the whole row with it, so rows[1] below is
  // the line with the blank set, which simply has no set.
  add_import_row(collector, 2, "bad set", {}, std::nullopt, std::string_view(std::string(61, 's')));
  add_import_row(collector, 3, "blank set", {}, std::nullopt, std::string_view("  "));
  EXPECT_EQ(collector.rows[0].vocab_set, "Claims team");
  EXPECT_EQ(collector.rows[1].vocab_set, std::nullopt);
  ASSERT_EQ(collector.skipped.size(), 1u);
  EXPECT_EQ(collector.skipped[0], (SkippedLine{2, "bad set", SkipReason::BadSetName}));

  // Starts at the rows already kept so that the total lands exactly on the limit. The repeated
  // term "t" is accepted each time, as adding does not compare rows with each other.
  for (std::size_t i = collector.rows.size(); i < kMaxImportRows; ++i) add_import_row(collector, 10 + i, "t", {});
  EXPECT_EQ(collector.rows.size(), kMaxImportRows);
  for (int i = 0; i < 400; ++i) add_import_row(collector, 1'000'000, "over", {});
  EXPECT_EQ(collector.rows.size(), kMaxImportRows);
  // The 400 rows over the limit plus the bad set name. The total goes on counting after the list
  // of skipped lines is full.
  EXPECT_EQ(collector.skipped_total, 401u);
  EXPECT_EQ(collector.skipped.size(), kMaxListedSkips);
  EXPECT_EQ(collector.skipped.back().reason, SkipReason::OverRowLimit);
}

TEST(WordListRows, SkippedLinePreviewsTheFirst80Characters) {
  RowCollector collector;
  add_skipped_line(collector, 1, std::string(80, 'x'), SkipReason::NoTerm);
  add_skipped_line(collector, 2, std::string(81, 'y'), SkipReason::NoTerm);
  // 82 characters go in. The tab and \x01 are dropped, the other 80 are shown, and the dots still
  // follow.
  add_skipped_line(collector, 3, "a\tb\x01" + std::string(78, 'c'), SkipReason::NotText);
  EXPECT_EQ(collector.skipped[0].text, std::string(80, 'x'));
  EXPECT_EQ(collector.skipped[1].text, std::string(80, 'y') + "...");
  // Control characters are left out of the preview but count towards its length.
  EXPECT_EQ(collector.skipped[2].text, "ab" + std::string(78, 'c') + "...");
}

TEST(WordListRows, FinishMarksDuplicatesAndMergesTheirAlternatives) {
  RowCollector collector;
  add_import_row(collector, 1, "Adjuster", {"a juster"}, std::nullopt, std::string_view("Claims"));
  add_import_row(collector, 2, "ADJUSTER", {"A Juster", "ad juster"}, std::nullopt, std::string_view("claims"));
  add_import_row(collector, 3, "adjuster", {"other"}, std::nullopt, std::string_view("Other set"));
  // Set by hand to trigger the note about categories, which comes after the notes passed in.
  collector.unknown_categories = 2;
  const ParsedWordList parsed = finish_word_list(std::move(collector), WordListFormat::Csv, {"First note."});
  ASSERT_EQ(parsed.rows.size(), 3u);
  EXPECT_FALSE(parsed.rows[0].duplicate);
  EXPECT_EQ(parsed.rows[0].alternatives, (std::vector<std::string>{"a juster", "ad juster"}));
  EXPECT_TRUE(parsed.rows[1].duplicate);
  EXPECT_EQ(parsed.rows[1].alternatives.size(), 2u);
  EXPECT_FALSE(parsed.rows[2].duplicate);  // another set
  EXPECT_EQ(parsed.notes, (std::vector<std::string>{"First note.",
                                                    "2 rows have a category this edition does not have; they use "
                                                    "the category you choose below."}));
  EXPECT_EQ(parsed.encoding, "UTF-8");
  EXPECT_EQ(parsed.format, WordListFormat::Csv);
}

// Here the category is part of what makes two rows equal: "mi" under general stands beside "MI"
// under healthcare, while "Mi" under healthcare repeats it. The count of 1 also checks the
// singular wording of the note.
TEST(WordListRows, ExportRowsAreKeptApartByCategory) {
  RowCollector collector;
  add_import_row(collector, 1, "MI", {}, "healthcare");
  add_import_row(collector, 2, "mi", {}, "general");
  add_import_row(collector, 3, "Mi", {}, "healthcare");
  collector.unknown_categories = 1;
  const ParsedWordList parsed = finish_word_list(std::move(collector), WordListFormat::FerrowhistleExport, {});
  EXPECT_FALSE(parsed.rows[1].duplicate);
  EXPECT_TRUE(parsed.rows[2].duplicate);
  EXPECT_EQ(parsed.notes,
            (std::vector<std::string>{
                "1 row has a category this edition does not have; it uses the category you choose below."}));
}

}  // namespace
}  // namespace ferrowhistle::vocab_import
