#include "services/cleanup/spelling_mode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "restore_tokens.h"
#include "services/cleanup/placeholder_tokens.h"
#include "services/cleanup/spelled_letters.h"
#include "services/vocabulary/word_lists.h"
#include "services/vocabulary/word_tests.h"

namespace ferrowhistle::cleanup {
namespace {

using testing::restore_tokens;

// The decisions depend on which words are English, so the table owns its lexicon.
const vocabulary::WordLists& table_lexicon() {
  static const vocabulary::WordLists lists(vocabulary::WordListSources{
      .english_lexicon = "and\ncard\nfriend\nreport\nthen\ntoday\n",
      .drug_name_list = "",
      .specialty_core_terms = "{}",
  });
  return lists;
}

// The three passes in the order the clean-up runs them, with the tokens put back.
SpellingResult spell(std::string_view text, const vocabulary::WordLists& words = table_lexicon()) {
  PlaceholderList list;
  SpellingResult result = apply_spelling_pass(spell_after_doctor(spell_titled_names(text, words), words), list, words);
  EXPECT_EQ(list, result.spelled_words) << text;
  result.text = restore_tokens(result.text, list);
  return result;
}

using WordsSpelled = std::vector<std::string>;

TEST(SpellingMode, SpelledWords) {
  struct Case {
    const char* spoken;
    const char* written;
    WordsSpelled spelled;
  };
  const Case cases[] = {
      {"spell S M I T H", "Smith", {"Smith"}},
      {"please SPELL S M I T H today", "please Smith today", {"Smith"}},
      {"spell sierra mike india tango hotel", "Smith", {"Smith"}},
      {"spell S-M-I-T-H", "Smith", {"Smith"}},
      {"spell S, M, I, T, H", "Smith", {"Smith"}},
      {"spell L L O Y D", "Lloyd", {"Lloyd"}},  // doubled letters
      {"spell x ray R A Y and fox trot O X", "Xray and fox trot O X", {"Xray"}},
      {"spell fox trot O X", "Fox", {"Fox"}},
      // Capitals.
      {"spell all caps N A S A", "NASA", {"NASA"}},
      {"all caps spell N A S A", "NASA", {"NASA"}},
      {"spell NASA", "Nasa", {"Nasa"}},
      {"spell cap M C cap D O N A L D", "McDonald", {"McDonald"}},
      {"spell cap M cap C", "MC", {"MC"}},  // capital letters count as spelled letters too
      {"spell MCCAP D O N A L D", "McDonald", {"McDonald"}},
      {"spell capital oscar B R I E N", "Obrien", {"Obrien"}},
      {"cap spell S M I T H", "Smith", {"Smith"}},
      {"spell that S M I T H", "Smith", {"Smith"}},
      // Full stops between the letters.
      {"spell S. M. I. T. H. and", "Smith and", {"Smith"}},
      {"spell S. M. I. T. H. Then", "Smith. Then", {"Smith"}},
      {"spell S. M. I. T. H.", "Smith.", {"Smith"}},
      // The article after the letters.
      {"spell J O N E S a friend", "Jones a friend", {"Jones"}},
      {"spell J O N E S a Friend", "Jonesa Friend", {"Jonesa"}},
      // Spoken punctuation spelled along.
      {"spell S M I T H C O M M A", "Smith comma", {"Smith"}},
      {"spell SMITH COMMA", "Smith comma", {"Smith"}},
      {"spell S M I T H T H E N C O M M A", "Smith then comma", {"Smith"}},
      {"spell J O N E S S E M I C O L O N", "Jones semicolon", {"Jones"}},
      {"spell J O S E M I C O L O N", "Josemi colon", {"Josemi"}},  // three letters before the name
      // Hyphenated words after a hyphen-spelled sequence.
      {"spell S-M-I-T-H-report", "Smith report", {"Smith"}},
      {"spell S-M-I-T-H-Report-card", "Smith report card", {"Smith"}},
      {"spell S-M-I-T-H-Jones", "Smith-Jones", {"Smith"}},
      {"spell S M I T H-report", "Smith-report", {"Smith"}},                   // no hyphen inside the spelling
      {"spell S-M-I-T-H-spell J O N E S", "Smith-Jones", {"Smith", "Jones"}},  // no suffix over a spelling
      // Numbers end the letters; several words in one take.
      {"spell S M I T H 2", "Smith 2", {"Smith"}},
      {"spell 1 2 3", "spell 1 2 3", {}},
      {"spell S M I T H and spell J O N E S", "Smith and Jones", {"Smith", "Jones"}},
      {"spell S M I T H spell S M I T H", "Smith Smith", {"Smith", "Smith"}},
      // Too few letters, or only a and i.
      {"spell A", "spell A", {}},
      {"spell I a", "spell I a", {}},
      {"spell", "spell", {}},
      {"spell. S M I T H", "spell. S M I T H", {}},
      {"a spelling bee", "a spelling bee", {}},
      {"", "", {}},
  };
  for (const Case& c : cases) {
    const SpellingResult result = spell(c.spoken);
    EXPECT_EQ(result.text, c.written) << c.spoken;
    EXPECT_EQ(result.spelled_words, c.spelled) << c.spoken;
  }
}

// A last "I" or "a" is an article or the pronoun before a lowercase word, but a letter of the name
// before a spoken mark.
TEST(SpellingMode, LastLetterBeforeASpokenMark) {
  struct Case {
    const char* spoken;
    const char* written;
  };
  const Case cases[] = {
      {"spell K O W A L S K I period", "Kowalski period"},  {"spell G A R C I A comma then", "Garcia comma then"},
      {"spell M A R T I N I new line", "Martini new line"}, {"spell J O N E S a friend", "Jones a friend"},
      {"spell S M I T H I think", "Smith I think"},         {"spell J O N E S a new client", "Jones a new client"},
  };
  for (const Case& c : cases) EXPECT_EQ(spell(c.spoken).text, c.written) << c.spoken;
}

// A name said and then spelled is written once: the spelled form takes the place of the word it
// spells, as said or as the recogniser heard it.
TEST(SpellingMode, SpelledWordReplacesTheWordItSpells) {
  struct Case {
    const char* spoken;
    const char* written;
  };
  const Case cases[] = {
      {"Anna spell A N N A", "Anna"},
      {"my name is Anna spell A N N A period", "my name is Anna period"},
      {"the claimant brody spell B R O D Y", "the claimant Brody"},
      {"ask for Brodie spell B R O D Y", "ask for Brody"},
      {"ask for Catherine spell K A T H R Y N", "ask for Kathryn"},
      {"doctor Smith spell S M Y T H E", "Dr. Smythe"},
      {"NASA spell all caps N A S A", "NASA"},
      {"Kowalski spell K O W A L S K I and she", "Kowalski and she"},
      // A different word stays.
      {"send it to spell B R O D Y", "send it to Brody"},
      {"Jones spell S M I T H", "Jones Smith"},
      {"ask for brodie spell B R O D Y", "ask for brodie Brody"},
      {"Anna, spell A N N A", "Anna, Anna"},
      {"spell S M I T H spell S M I T H", "Smith Smith"},
  };
  for (const Case& c : cases) EXPECT_EQ(spell(c.spoken).text, c.written) << c.spoken;
}

TEST(SpellingMode, TitlesBeforeSpelling) {
  struct Case {
    const char* spoken;
    const char* written;
  };
  const Case cases[] = {
      {"doctor spell S M I T H", "Dr. Smith"},
      {"Doctor\tspell S M I T H", "Dr.\tSmith"},
      {"the doctor said spell S M I T H", "the doctor said Smith"},
      {"doctor spell Kowalski", "Dr. Kowalski"},
      {"Doctor spell Kowalski", "Dr. Kowalski"},
      {"Mr. spell, Nguyen", "Mr. Nguyen"},
      {"ask Judge spell: Okafor today", "ask Judge Okafor today"},
      {"Mr. spell Victor", "Mr. spell Victor"},  // a spelling-alphabet word
      {"Mr. spell Report", "Mr. spell Report"},  // an English word
      {"Mr. spell Ngo", "Mr. spell Ngo"},        // too short
      {"Mr. spell NGUYEN", "Mr. Nguyen"},        // a run of capitals is spelling
      {"the spell Kowalski", "the spell Kowalski"},
      {"Mr., spell Nguyen", "Mr., spell Nguyen"},
  };
  for (const Case& c : cases) EXPECT_EQ(spell(c.spoken).text, c.written) << c.spoken;
  EXPECT_EQ(spell_after_doctor("doctor spell S M I T H", table_lexicon()), "Dr. spell S M I T H");
  EXPECT_EQ(spell_titled_names("no keyword", table_lexicon()), "no keyword");
}

TEST(SpellingMode, TokensAndPlaceholderList) {
  EXPECT_EQ(placeholder_token(0), std::string("\x02\x10\x03", 3));
  EXPECT_EQ(placeholder_token(12), std::string("\x02\x11\x12\x03", 4));
  PlaceholderList list{"earlier"};
  const SpellingResult result = apply_spelling_pass("hi spell S M I T H, spell N A S A.", list, table_lexicon());
  EXPECT_EQ(result.text, "hi \x02\x11\x03, \x02\x12\x03.");
  EXPECT_EQ(list, (PlaceholderList{"earlier", "Smith", "Nasa"}));
  EXPECT_EQ(result.spelled_words, (WordsSpelled{"Smith", "Nasa"}));

  // Only the entries the spelling pass filled count as spelled words.
  EXPECT_FALSE(ends_with_spelled_word(result.text, 3));
  EXPECT_TRUE(ends_with_spelled_word("hi \x02\x12\x03", 3));
  EXPECT_FALSE(ends_with_spelled_word("hi \x02\x12\x03", 2));
  EXPECT_FALSE(ends_with_spelled_word("hi", 3));
}

TEST(SpellingMode, LetterLimit) {
  std::string spoken = "spell";
  for (int i = 0; i < 41; ++i) spoken += " B";
  const SpellingResult result = spell(spoken);
  EXPECT_EQ(result.spelled_words, (WordsSpelled{"B" + std::string(39, 'b')}));
  EXPECT_EQ(result.text, "B" + std::string(39, 'b') + " B");
}

TEST(SpellingMode, Pieces) {
  EXPECT_EQ(parse_letter_run("SMITH"), "smith");
  for (const char* word : {"S", "Smith", "AB1", "\xC3\x89T"}) EXPECT_FALSE(parse_letter_run(word)) << word;
  EXPECT_FALSE(parse_letter_run(std::string(41, 'A')));
  EXPECT_TRUE(parse_letter_run(std::string(40, 'A')));

  EXPECT_TRUE(is_spelling_gap(" ,-:;\t\xE2\x80\x90\xE2\x80\x91"));
  EXPECT_FALSE(is_spelling_gap(""));
  EXPECT_FALSE(is_spelling_gap(". "));
  EXPECT_TRUE(is_spelling_gap(". ", true));
  EXPECT_EQ(phonetic_letter("juliett"), 'j');
  EXPECT_FALSE(phonetic_letter("Juliett"));

  struct SuffixCase {
    const char* text;
    const char* suffix;  // nullptr: none
    std::size_t consumed;
  };
  const SuffixCase suffixes[] = {
      {"-report card", "report", 7},
      {"-Report", "report", 7},
      {"\xE2\x80\x91Report", "report", 9},
      {"-REPORT", "REPORT", 7},
      {"-Zentovar", "Zentovar", 9},
      {"-o'neil", "o'neil", 7},
      {"-Jones", nullptr, 0},  // a first name
      {"-x", nullptr, 0},
      {"-'x'", nullptr, 0},
      {"report", nullptr, 0},
      {"", nullptr, 0},
  };
  for (const SuffixCase& c : suffixes) {
    const auto suffix = spelled_word_suffix(c.text, table_lexicon());
    if (c.suffix == nullptr) {
      EXPECT_FALSE(suffix) << c.text;
      continue;
    }
    ASSERT_TRUE(suffix) << c.text;
    EXPECT_EQ(suffix->text, c.suffix) << c.text;
    EXPECT_EQ(suffix->consumed, c.consumed) << c.text;
  }
}

// The same words with the lexicon compiled into the program.
TEST(SpellingMode, EmbeddedLexicon) {
  const auto& words = vocabulary::embedded_word_lists();
  EXPECT_EQ(spell("doctor spell S M I T H", words).text, "Dr. Smith");
  EXPECT_EQ(spell("spell SMITH COMMA", words).text, "Smith comma");
  EXPECT_EQ(spell("spell S M I T H T H E N C O M M A", words).text, "Smith then comma");
  EXPECT_EQ(spell("Doctor spell Kowalski", words).text, "Dr. Kowalski");
  EXPECT_EQ(spell("spell S-M-I-T-H-Report", words).text, "Smith report");
  EXPECT_EQ(spell("spell S-M-I-T-H-Jones", words).text, "Smith-Jones");
  EXPECT_EQ(spell("bad \xC3 spell S M I T H", words).text, "bad \xEF\xBF\xBD Smith");
}

}  // namespace
}  // namespace ferrowhistle::cleanup
