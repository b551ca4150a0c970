/*
 * Runs the parsers for plain word lists, JSON exports and XML exports, along with the small
 * splitters for alternatives, spoken forms and equals signs. The parsers share one result type, in
 * which a readable entry becomes a row and a refused one a skipped line with a reason. The two
 * helpers below flatten rows and skipped lines to short texts, so a whole result can be compared
 * at once. Input of the wrong kind altogether gives an error instead of a result.
 */
#include <gtest/gtest.h>

#include "services/vocab_import/line_parsers.h"
#include "services/vocab_import/markup_parsers.h"

namespace ferrowhistle::vocab_import {
namespace {

using ParsedTexts = std::vector<std::string>;
// Has neither "legal" nor "healthcare", so an entry that names "legal" loses its category and adds
// to a note.
const ParsedTexts kParserCategories = {"general", "names", "technical", "insurance"};

// Rows as "line:term[alt|alt]" and skipped lines as "line:text=reason".
ParsedTexts rows_of(const ParsedWordList& parsed) {
  ParsedTexts out;
  for (const ImportRow& row : parsed.rows) {
    std::string text = std::to_string(row.line) + ":" + row.term;
    // Leaves the brackets out when there are no alternatives, so "5:C" also shows that no empty
    // spoken form was stored.
    if (!row.alternatives.empty()) {
      text += "[";
      for (std::size_t i = 0; i < row.alternatives.size(); ++i) text += (i ? "|" : "") + row.alternatives[i];
      text += "]";
    }
    out.push_back(text);
  }
  return out;
}
ParsedTexts skips_of(const ParsedWordList& parsed) {
  ParsedTexts out;
  for (const SkippedLine& s : parsed.skipped)
    out.push_back(std::to_string(s.line) + ":" + s.text + "=" + std::string(display(s.reason)));
  return out;
}

TEST(Splitters, SplitAsTheFormatsWriteThem) {
  // Comma, semicolon and bar all separate; pieces are trimmed and blank ones dropped.
  EXPECT_EQ(split_alternatives(" a, b;c | |d,"), (ParsedTexts{"a", "b", "c", "d"}));
  EXPECT_EQ(split_alternatives(""), ParsedTexts{});
  // The text is C\\sharp\x once the escapes are read. The doubled backslash counts as one
  // separator, and a later one stays in the spoken form.
  const auto pair = split_written_spoken("C\\\\sharp\\x");
  EXPECT_EQ(pair.written, "C");
  EXPECT_EQ(pair.spoken, "sharp\\x");
  EXPECT_EQ(split_written_spoken("IV\\eye vee").spoken, "eye vee");
  EXPECT_EQ(split_written_spoken("plain").spoken, std::nullopt);
  // The halves come back untrimmed, so trimming is left to the caller.
  EXPECT_EQ(split_term_equals("IV = intravenous; i.v."),
            (std::pair<std::string_view, std::string_view>{"IV ", " intravenous; i.v."}));
  // An equals sign splits only with a blank on at least one side, which keeps formulas whole. In
  // "a=b =c" the first sign is therefore passed over and the second one splits.
  EXPECT_EQ(split_term_equals("E=mc2"), std::nullopt);
  EXPECT_EQ(split_term_equals("a=b =c")->first, "a=b ");
  EXPECT_EQ(split_term_equals("= x")->first, "");
  EXPECT_EQ(split_term_equals("=x"), std::nullopt);
  EXPECT_EQ(split_term_equals("="), std::nullopt);
}

TEST(PlainWordList, ReadsTermsMisrecognitionsAndComments) {
  const ParsedWordList parsed = parse_plain_word_list(
      "# my list\r\n\nsubrogation\r\n  IV = intravenous; i.v.  \nE=mc2\n= orphan\n\uFEFFcoinsurance\uFEFF\n");
  EXPECT_EQ(parsed.format, WordListFormat::WordList);
  EXPECT_EQ(rows_of(parsed), (ParsedTexts{"3:subrogation", "4:IV[intravenous|i.v.]", "5:E=mc2", "7:coinsurance"}));
  EXPECT_EQ(skips_of(parsed), (ParsedTexts{"6:= orphan=No term before the equals sign"}));
  EXPECT_TRUE(parsed.notes.empty());
}

TEST(PlainWordList, DragonFormFromVersionLineOrBackslash) {
  // After a version line, # no longer starts a comment, so "#hashtag" is a term.
  const ParsedWordList versioned = parse_plain_word_list("@VERSION 1\n#hashtag\nTPA\n");
  EXPECT_EQ(versioned.format, WordListFormat::DragonList);
  EXPECT_EQ(rows_of(versioned), (ParsedTexts{"2:#hashtag", "3:TPA"}));
  EXPECT_EQ(versioned.notes,
            (ParsedTexts{"Spoken forms become misrecognitions: when Ferrowhistle hears one, it writes the term."}));

  // Without a version line, a backslash in the text selects the same form. The opening "# comment"
  // is still dropped, whereas "#after", which follows the first backslash line, is kept as a term.
  const ParsedWordList backslash = parse_plain_word_list("# comment\nTPA\\tee pee ay\n#after\n\\spoken only\nC\\\\\n");
  EXPECT_EQ(backslash.format, WordListFormat::DragonList);
  EXPECT_EQ(rows_of(backslash), (ParsedTexts{"2:TPA[tee pee ay]", "3:#after", "5:C"}));
  EXPECT_EQ(skips_of(backslash), (ParsedTexts{"4:\\spoken only=No written form before the backslash"}));
}

TEST(DictionaryExportJson, ReadsEntriesThroughTheSameCleaning) {
  // An entry's position, counted from 1, serves as its line number. In the first entry the number
  // 3 is not a text and "SUBROGATION" repeats the term, so one alternative remains.
  const auto parsed = parse_dictionary_export_json(
      R"([{"term":" Subrogation ","alternatives":["sub row gation",3,"SUBROGATION"],"category":"insurance","use_in_prompt":false,"vocab_set":" Claims "},
          {"term":"Acme Corp","category":"Names","use_in_prompt":"yes"},
          {"term":"Law term","category":"legal"},
          {"term":"   "}, 42, {"alternatives":["x"]},
          {"term":"bad\u0001"},
          {"term":"Blank category","category":"  "}])",
      kParserCategories);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->format, WordListFormat::FerrowhistleExport);
  EXPECT_EQ(rows_of(*parsed),
            (ParsedTexts{"1:Subrogation[sub row gation]", "2:Acme Corp", "3:Law term", "8:Blank category"}));
  EXPECT_EQ(parsed->rows[0].category, "insurance");
  EXPECT_EQ(parsed->rows[0].use_in_prompt, false);
  EXPECT_EQ(parsed->rows[0].vocab_set, "Claims");
  EXPECT_EQ(parsed->rows[1].category, "names");
  // The text "yes" is not a boolean, so the entry is used in prompts.
  EXPECT_EQ(parsed->rows[1].use_in_prompt, true);
  EXPECT_EQ(parsed->rows[2].category, std::nullopt);  // this edition has no legal category
  // A blank category becomes "general", unlike an unknown one, which is left unset for the user to
  // choose.
  EXPECT_EQ(parsed->rows[3].category, "general");
  // An entry with a term text shows that text, even if blank; one without gets "Entry 5" and the
  // like. The control character is removed from the text shown for entry 7.
  EXPECT_EQ(skips_of(*parsed), (ParsedTexts{"4:   =Entry has no term", "5:Entry 5=Entry has no term",
                                            "6:Entry 6=Entry has no term", "7:bad=Has characters that are not text"}));
  EXPECT_EQ(parsed->notes,
            (ParsedTexts{"1 row has a category this edition does not have; it uses the category you choose below."}));
}

TEST(DictionaryExportJson, ExportRowsKeepTheLimits) {
  // The first entry's term has 121 characters and is skipped, so rows[0] is the second entry. Of
  // its 25 alternatives 20 are kept, and the other 5 are counted rather than silently lost.
  std::string json = "[";
  json += R"({"term":")" + std::string(121, 'x') + R"("},)";
  json += R"({"term":"many","alternatives":[)";
  for (int i = 0; i < 25; ++i) json += (i ? "," : "") + std::string("\"alt") + std::to_string(i) + "\"";
  json += "]}]";
  const auto parsed = parse_dictionary_export_json(json, kParserCategories);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(skips_of(*parsed).size(), 1u);
  EXPECT_EQ(parsed->skipped[0].reason, SkipReason::TooLong);
  EXPECT_EQ(parsed->rows[0].alternatives.size(), 20u);
  EXPECT_EQ(parsed->alternatives_capped, 5u);
}

TEST(DictionaryExportJson, RefusesWhatIsNotAnArray) {
  // An object, a cut-off array, plain text and empty input all give the same message.
  for (const char* text : {"{\"term\":\"x\"}", "[1,2", "not json", ""}) {
    const auto parsed = parse_dictionary_export_json(text, kParserCategories);
    ASSERT_FALSE(parsed.has_value()) << text;
    EXPECT_EQ(display(parsed.error()), "This JSON file is not a Ferrowhistle dictionary export.");
  }
}

TEST(DragonXml, ReadsWordsAndRewrites) {
  // A rewrite text becomes the term, and the written and spoken forms become its alternatives.
  // Words are numbered by position: the unclosed fifth yields neither a row nor a skipped line,
  // but still counts, so "Next" is 6. A missing name and a blank one are both skipped as having no
  // written form.
  const auto parsed = parse_dragon_xml(R"(<?xml version="1.0"?><WordExport version="2">
    <Word name="TPA\\tee pee ay"><RewriteText>Third-party administrator</RewriteText></Word>
    <Word name="Acme"/>
    <Word><Property/></Word>
    <Word name="CMS\see em ess" extra="1"><Spoken/></Word>
    <Word name="Open"><RewriteText>unfinished
    <Word name="Next"></Word>
    <Word name="  "><RewriteText>  </RewriteText></Word>
  </WordExport>)");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->format, WordListFormat::DragonXml);
  EXPECT_EQ(rows_of(*parsed),
            (ParsedTexts{"1:Third-party administrator[TPA|tee pee ay]", "2:Acme", "4:CMS[see em ess]", "6:Next"}));
  EXPECT_EQ(skips_of(*parsed), (ParsedTexts{"3:=No written form", "7:  =No written form"}));
  EXPECT_EQ(parsed->notes.size(), 2u);
}

TEST(DragonXml, RefusesWordsOutsideAnExport) {
  // A Word element is not enough; outside a WordExport element the text is refused.
  const auto parsed = parse_dragon_xml("<Words><Word name=\"x\"/></Words>");
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(display(parsed.error()), "This XML file is not a Dragon custom word export.");
}

}  // namespace
}  // namespace ferrowhistle::vocab_import
