#include "services/cleanup/spoken_punctuation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture_lexicon.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::cleanup {
namespace {

using testing::fixture_lexicon;

struct Case {
  const char* input;
  const char* expected;
};

std::string punctuate(std::string_view text) { return apply_spoken_punctuation(text, fixture_lexicon()); }

TEST(SpokenPunctuation, MarksInContext) {
  const Case cases[] = {
      {"", ""},
      {"hello comma world new line how are you question mark", "hello, world\nHow are you?"},
      // Sentence marks attach to the word before and replace a comma before them.
      {"yes comma period", "yes."},
      {"done period.", "done."},
      {"x period period y", "x. Y"},
      {"period period period and then", "... and then"},
      {"wait dot dot dot", "wait..."},
      {"done new sentence two", "done. Two"},
      // Commas before a break go, except after a short salutation.
      {"Dear Anna comma new line thanks", "Dear Anna,\nThanks"},
      {"see you comma new line", "see you\n"},
      {"hello line break world", "hello\nworld"},
      {"a new paragraph b", "a new paragraph b"},  // after a determiner: words
      {"ok new paragraph b", "ok\n\nB"},
      // Misheard commas only before a break command.
      {"Dear Sam kamaa new line", "Dear Sam,\n"},
      {"Dear Sam kham a new line", "Dear Sam,\n"},
      {"Dear Sam kama new line", "Dear Sam,\n"},
      {"kamaa", "kamaa"},
      {"he said kamaa again", "he said kamaa again"},
      // "period" after a time-period word.
      {"the waiting period ended", "the waiting period ended"},
      {"the waiting period. Next", "the waiting. Next"},
      {"grace period new line", "grace.\n"},
      {"trial period, then", "trial period, then"},
      // "colon" after anatomy, determiners and before trailing nouns.
      {"sigmoid colon", "sigmoid colon"},
      {"the colon", "the colon"},
      {"colon cancer", "colon cancer"},
      {"note colon call back", "note: call back"},
      // "no" is a determiner except after wait/weight.
      {"wait no comma", "wait no,"},
      {"weight, no comma", "weight, no,"},
      {"they said no comma here", "they said no comma here"},
      // Label words run together with a mark.
      {"Recolon meeting", "Re: meeting"},
      {"subjectcomma hello", "subject, hello"},
      {"SUBJECTcolon x", "SUBJECT: x"},
      // Run-together break commands only where they read as commands.
      {"add a newline here", "add a newline here"},
      {"Thanks. Newline", "Thanks.\n"},
      {"the newline character", "the newline character"},
      {"hello nu line world", "hello\nWorld"},
      {"Done. Nextparagraph Next", "Done.\n\nNext"},
      // Other marks.
      {"word dash word", "word  \xE2\x80\x94 word"},
      {"open quote hi close quote", "\"hi\""},
      {"example dot com", "example. com"},
      {"well hyphen known", "well- known"},
      {"don apostrophe t", "don't"},
      {"fee percent sign", "fee%"},
      {"left paren x right paren", "(x)"},
      // Case-insensitive phrases, whole words only.
      {"hello COMMA world", "hello, world"},
      {"hello New Line world", "hello\nWorld"},
      {"3comma periodic semicolons dashboard", "3comma periodic semicolons dashboard"},
      {"check dash board", "check dash board"},
  };
  for (const Case& c : cases) EXPECT_EQ(punctuate(c.input), c.expected) << c.input;
}

// Voice-command validation relies on every command phrase alone leaving no word character.
TEST(SpokenPunctuation, CommandPhrasesAloneLeaveNoWordCharacters) {
  const char* phrases[] = {"new paragraph",
                           "next paragraph",
                           "new line",
                           "next line",
                           "line break",
                           "new sentence",
                           "next sentence",
                           "end of sentence",
                           "period",
                           "full stop",
                           "dot",
                           "comma",
                           "question mark",
                           "exclamation point",
                           "exclamation mark",
                           "colon",
                           "semicolon",
                           "semi colon",
                           "em dash",
                           "en dash",
                           "dash",
                           "hyphen",
                           "open quote",
                           "begin quote",
                           "close quote",
                           "end quote",
                           "open single quote",
                           "close single quote",
                           "open parenthesis",
                           "close parenthesis",
                           "left paren",
                           "right paren",
                           "open bracket",
                           "close bracket",
                           "ellipsis",
                           "dot dot dot",
                           "ampersand",
                           "at sign",
                           "hashtag",
                           "hash sign",
                           "dollar sign",
                           "percent sign",
                           "percent",
                           "forward slash",
                           "slash",
                           "backslash",
                           "asterisk",
                           "underscore",
                           "plus sign",
                           "equals sign",
                           "apostrophe",
                           "newline",
                           "nuline",
                           "nu paragraph",
                           "nextparagraph"};
  for (const char* phrase : phrases) {
    const std::string out = punctuate(phrase);
    bool word_char = false;
    for (std::size_t pos = 0; pos < out.size();) {
      const utf8::CharAt c = utf8::char_at(out, pos);
      word_char = word_char || text::is_alphanumeric(c.ch);
      pos = c.end();
    }
    EXPECT_FALSE(word_char) << phrase << " -> " << out;
  }
}

TEST(SpokenPunctuation, MatchNextWordIsExactAndAdvances) {
  const std::vector<std::string> phrases{"open mail", "new line", "Send"};
  auto cursor = phrases.begin();
  EXPECT_TRUE(match_next_word(cursor, phrases.end(), "new line"));
  EXPECT_EQ(cursor, phrases.begin() + 2);
  EXPECT_FALSE(match_next_word(cursor, phrases.end(), "send"));  // case-sensitive
  EXPECT_EQ(cursor, phrases.end());
  EXPECT_FALSE(match_next_word(cursor, phrases.end(), "Send"));  // exhausted
}

TEST(SpokenPunctuation, FormattingRunsLast) {
  EXPECT_EQ(punctuate("Recolon cap smith claim"), "Re: Smith claim");
  EXPECT_EQ(apply_spoken_punctuation("hello comma cap john"), "hello, John");  // embedded lexicon
}

}  // namespace
}  // namespace ferrowhistle::cleanup
