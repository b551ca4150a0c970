/*
 * Follows delimited text from raw characters to vocabulary rows. A delimiter is guessed from a
 * header line or detected from how the records split, parse_csv_records cuts the text into cells
 * that remember their starting line, and parse_delimited_rows turns those cells into terms,
 * skipped lines and notes. The last test sends random text down the same path and checks that the
 * output stays in proportion to the input.
 */
#include <gtest/gtest.h>

#include "services/vocab_import/delimited_rows.h"
#include "services/vocab_import/delimited_text.h"
#include "support/random_text.h"

namespace ferrowhistle::vocab_import {
namespace {

using Texts = std::vector<std::string>;
// "legal" is absent on purpose of the tests below: a row that names it must end up without a
// category.
const Texts kDelimitedCategories = {"general", "names", "technical", "healthcare", "insurance"};

TEST(CsvRecords, QuotingLinesAndCarriageReturns) {
  const std::vector<CellRow> records =
      parse_csv_records("a,\"b, \"\"quoted\"\"\nsecond line\",c\r\n\nx\"y,  \"spaced\" tail,\"open", ',');
  const std::vector<CellRow> expected = {
      {1, {"a", "b, \"quoted\"\nsecond line", "c"}},
      {3, {""}},
      {4, {"x\"y", "spaced tail", "open"}},
  };
  EXPECT_EQ(records, expected);
  EXPECT_EQ(parse_csv_records("a;b\r\nc;d\r\n", ';'), parse_csv_records("a;b\nc;d\n", ';'));
  EXPECT_EQ(parse_csv_records("a\n", ','), (std::vector<CellRow>{{1, {"a"}}}));
  EXPECT_EQ(parse_csv_records("", ','), std::vector<CellRow>{});
  // A trailing delimiter opens one more, empty cell, whereas the trailing line end above adds no
  // record.
  EXPECT_EQ(parse_csv_records("a,", ','), (std::vector<CellRow>{{1, {"a", ""}}}));
}

TEST(HeaderNames, RecognisedByNormalisedNames) {
  using R = HeaderRole;
  // Byte order mark, case, hyphens and underscores do not matter. An unrecognised name keeps its
  // place as Unknown, so that the roles still line up with the columns.
  EXPECT_EQ(classify_header_name({"\uFEFFTerm", "Spoken-Form", "CATEGORY", "Vocab_Set", "Notes"}),
            (std::vector<R>{R::Term, R::Alternatives, R::Category, R::Set, R::Unknown}));
  EXPECT_EQ(classify_header_name({"Category", " word or phrase "}), (std::vector<R>{R::Category, R::Term}));
  EXPECT_EQ(classify_header_name({"Spoken", "Category"}), std::nullopt);
  EXPECT_EQ(guess_header_delimiter("a;b,c;d"), ';');
  // One comma against one tab goes to the tab; in the next line the semicolons do not count
  // because they are quoted.
  EXPECT_EQ(guess_header_delimiter("a,b\tc"), '\t');
  EXPECT_EQ(guess_header_delimiter("\"a;b;c\",d"), ',');
  EXPECT_EQ(guess_header_delimiter("abc"), std::nullopt);
  EXPECT_EQ(first_content_line(" \r\n\t\nTerm,Alt\r\r\nx"), "Term,Alt");
  EXPECT_EQ(confirm_header_delimiter(',', "\nTerm,Alt\n"), ',');
  // The semicolon does not occur in the header line, so the guess is not confirmed.
  EXPECT_EQ(confirm_header_delimiter(';', "Term,Alt\n"), std::nullopt);
}

TEST(DelimiterDetection, PicksTheDelimiterMostRecordsShare) {
  // The comma splits two records into two cells each. The semicolon yields more cells, but in one
  // record only, and so loses.
  EXPECT_EQ(detect_delimiter("a,b\nc,d\ne;f;g\n"), ',');
  EXPECT_EQ(detect_delimiter("a;b;c\nd;e;f\ng,h\n"), ';');
  EXPECT_EQ(detect_delimiter("a\tb\nc\td\n"), '\t');
  EXPECT_EQ(detect_delimiter("a,b\nc;d\n"), ',');  // a full tie keeps the earlier candidate
  EXPECT_EQ(detect_delimiter("plain\nlist\n"), std::nullopt);

  EXPECT_EQ(detect_headerless_delimiter("Apple,Banana\nCherry,Date\n"), ',');
  EXPECT_EQ(detect_headerless_delimiter("Apple,Banana\n"), std::nullopt);  // one line
  // Without a header the bar is higher: eight of ten lines sharing the shape is too few, nine of
  // ten is enough.
  std::string eight_of_ten;
  for (int i = 0; i < 10; ++i) eight_of_ten += i < 8 ? "term,alt\n" : "term\n";
  EXPECT_EQ(detect_headerless_delimiter(eight_of_ten), std::nullopt);
  std::string nine_of_ten;
  for (int i = 0; i < 10; ++i) nine_of_ten += i < 9 ? "term,alt\n" : "term\n";
  EXPECT_EQ(detect_headerless_delimiter(nine_of_ten), ',');
  // The comma splits both lines of each text evenly, yet a backslash, a leading # or a spaced
  // equals sign marks a plain word list, and that wins.
  for (const char* plain : {"a,b\nc\\d,e\n", "a,b\n#c,d\n", "a,b\nc = d,e\n"}) {
    EXPECT_EQ(detect_headerless_delimiter(plain), std::nullopt) << plain;
  }
}

TEST(DelimitedRows, HeaderChoosesColumnsInAnyOrder) {
  const ParsedWordList parsed =
      parse_delimited_rows(parse_csv_records("\nCategory,Term,Spoken form,Set\n"
                                             "Medicine,Myocardial infarction,\"MI; heart attack\",Cardio\n"
                                             ",,,\n"
                                             "Misc,Adjuster,a juster,\n"
                                             "names,,orphan\n"
                                             "  ,Short\n",
                                             ','),
                           WordListFormat::Csv, kDelimitedCategories);
  ASSERT_EQ(parsed.rows.size(), 3u);
  EXPECT_EQ(parsed.rows[0].term, "Myocardial infarction");
  EXPECT_EQ(parsed.rows[0].alternatives, (Texts{"MI", "heart attack"}));
  EXPECT_EQ(parsed.rows[0].category, "healthcare");
  EXPECT_EQ(parsed.rows[0].vocab_set, "Cardio");
  EXPECT_EQ(parsed.rows[0].line, 3u);
  // "Misc" is unknown and makes up the one row in the note; the blank category of "Short" is not
  // counted.
  EXPECT_EQ(parsed.rows[1].category, std::nullopt);
  EXPECT_EQ(parsed.rows[1].vocab_set, std::nullopt);
  EXPECT_EQ(parsed.rows[2].term, "Short");
  ASSERT_EQ(parsed.skipped.size(), 1u);
  // The skipped text is the row's cells joined by spaces, so the empty term cell leaves two spaces
  // in a row.
  EXPECT_EQ(parsed.skipped[0], (SkippedLine{6, "names  orphan", SkipReason::NoTermInTermColumn}));
  EXPECT_EQ(parsed.notes, (Texts{"The first row was read as column names.",
                                 "1 row has a category this edition does not have; it uses the category you choose "
                                 "below."}));
}

TEST(DelimitedRows, WithoutHeaderTheFirstColumnsAreTermAlternativesCategorySet) {
  const ParsedWordList parsed =
      parse_delimited_rows(parse_csv_records("Spoken,Category\nApple,Banana\nLegal term,,legal\n", ','),
                           WordListFormat::Csv, kDelimitedCategories);
  ASSERT_EQ(parsed.rows.size(), 3u);
  EXPECT_EQ(parsed.rows[0].term, "Spoken");  // no term column: data, not a header
  EXPECT_EQ(parsed.rows[1].term, "Apple");
  EXPECT_EQ(parsed.rows[1].alternatives, (Texts{"Banana"}));
  EXPECT_EQ(parsed.rows[2].category, std::nullopt);  // not a category of this edition
  EXPECT_EQ(parsed.notes.size(), 1u);
}

TEST(CsvRecords, FuzzedTextNeverCrashes) {
  // The pieces are the characters the parsers treat specially, so random joins reach the quoting
  // and line-end branches far more often than plain letters would.
  test::RandomText random(4143,
                          {.pieces = {",", ";", "\t", "\"", "\"\"", "\n", "\r\n", "a", " ", "Term", "\\", "#", " = "},
                           .max_parts = 60,
                           .raw_bytes_percent = 5,
                           .scalar_percent = 5,
                           .repeat_percent = 10});
  for (int round = 0; round < 3000; ++round) {
    const std::string text = random.next();
    std::size_t cells = 0;
    for (const CellRow& record : parse_csv_records(text, ',')) cells += record.cells.size();
    // A cell ends at a delimiter, at a line end or at the end of the text, so n characters give at
    // most n + 1 cells; a lone "," gives two.
    EXPECT_LE(cells, text.size() + 1);
    (void)detect_headerless_delimiter(text);
    (void)confirm_header_delimiter(guess_header_delimiter(first_content_line(text)), text);
    const ParsedWordList parsed =
        parse_delimited_rows(parse_csv_records(text, ';'), WordListFormat::Csv, kDelimitedCategories);
    EXPECT_LE(parsed.rows.size() + parsed.skipped_total, text.size() + 1);
  }
}

}  // namespace
}  // namespace ferrowhistle::vocab_import
