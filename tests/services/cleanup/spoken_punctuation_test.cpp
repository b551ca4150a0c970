#include "services/cleanup/spoken_punctuation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture_lexicon.h"
#include "services/cleanup/spoken_marks.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::cleanup {
namespace {

using testing::fixture_lexicon;

struct PunctuationCase {
  const char* input;
  const char* expected;
};

std::string punctuate(std::string_view text) { return apply_spoken_punctuation(text, fixture_lexicon()); }

TEST(SpokenPunctuation, MarksInContext) {
  const PunctuationCase cases[] = {
      {"", ""},
      {"hello comma world new line how are you question mark", "hello, world\nHow are you?"},
      // Sentence marks attach to the word before and replace a comma before them.
      {"yes comma period", "yes."},
      {"done period.", "done."},
      {"x period period y", "x. Y"},
      {"period period period and then", "... and then"},
      {"wait dot dot dot", "wait..."},
      {"done new sentence two", "done. Two"},
      // A comma before a break stays.
      {"Dear Anna comma new line thanks", "Dear Anna,\nThanks"},
      {"see you comma new line", "see you,\n"},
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
      {"the waiting period. Next", "the waiting period. Next"},
      {"grace period new line", "grace period\n"},
      {"trial period, then", "trial period, then"},
      // "colon" after anatomy, determiners and before trailing nouns.
      {"sigmoid colon", "sigmoid colon"},
      {"the colon", "the colon"},
      {"colon cancer", "colon cancer"},
      {"note colon call back", "note: call back"},
      // "no" is a determiner except after wait/weight.
      {"wait no comma", "wait no,"},
      {"weight, no comma", "weight, no,"},
      {"they said no comma here", "they said no, here"},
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
      {"example dot com", "example.com"},
      {"well hyphen known", "well-known"},
      {"don apostrophe t", "don't"},
      {"fee percent sign", "fee%"},
      {"left paren x right paren", "(x)"},
      // Case-insensitive phrases, whole words only.
      {"hello COMMA world", "hello, world"},
      {"hello New Line world", "hello\nWorld"},
      {"3comma periodic semicolons dashboard", "3comma periodic semicolons dashboard"},
      {"check dash board", "check dash board"},
  };
  for (const PunctuationCase& c : cases) EXPECT_EQ(punctuate(c.input), c.expected) << c.input;
}

// Said in dictation, "comma" is punctuation; only a determiner that takes a noun keeps the word.
TEST(SpokenPunctuation, CommaIsPunctuationUnlessPlainlyTheNoun) {
  const PunctuationCase cases[] = {
      {"the roof comma and the gutters", "the roof, and the gutters"},
      {"the estimate comma for the roof", "the estimate, for the roof"},
      {"sent comma to the carrier", "sent, to the carrier"},
      {"the truth comma is that", "the truth, is that"},
      {"the claim comma was closed", "the claim, was closed"},
      {"the insured said no comma the claim", "the insured said no, the claim"},
      {"at fault comma scratch that comma the other driver", "at fault, scratch that, the other driver"},
      {"I called her comma and she agreed", "I called her, and she agreed"},
      // The noun.
      {"add a comma after the date", "add a comma after the date"},
      {"remove the comma", "remove the comma"},
      {"a comma splice", "a comma splice"},
      {"every comma counts", "every comma counts"},
      // Every mark and break: a pronoun or ordinal before it ends the clause.
      {"a voicemail for her period she", "a voicemail for her. She"},
      {"a copy of that question mark", "a copy of that?"},
      {"I spoke with her new paragraph the insured", "I spoke with her\n\nThe insured"},
      {"pay the lienholder first period", "pay the lienholder first."},
      {"like this period", "like this."},
      {"like this period the roof", "like this. The roof"},
      {"this comma is wrong", "this comma is wrong"},
      // The other marks keep the determiner and next-word rules.
      {"the colon cancer screening", "the colon cancer screening"},
      {"the policy period ends", "the policy period ends"},
      {"check dash board", "check dash board"},
  };
  for (const PunctuationCase& c : cases) EXPECT_EQ(punctuate(c.input), c.expected) << c.input;
}

// After a time-period word "period" is a word before a lowercase word that continues the sentence,
// and where the sentence could end only on a line that holds nothing else but a determiner; after a
// stretch of time it ends the sentence.
TEST(SpokenPunctuation, PeriodAfterTimePeriodWords) {
  const PunctuationCase cases[] = {
      {"the grace period new line", "the grace period\n"},
      {"the insured is in the waiting period new paragraph", "the insured is in the waiting.\n\n"},
      {"new line elimination period new line", "\nElimination period\n"},
      {"the policy period", "the policy period"},
      {"the waiting period. Next", "the waiting period. Next"},
      {"the grace period does not apply period", "the grace period does not apply."},
      {"the policy period ends", "the policy period ends"},
      {"the grace period period new line", "the grace period.\n"},
      // Where the time-period word does not head a noun phrase, "period" is the command.
      {"the carrier denied coverage period new line", "the carrier denied coverage.\n"},
      {"we paid it last week period new line", "we paid it last week.\n"},
      {"the premium is due within 30 days period", "the premium is due within 30 days."},
      {"it was a breach of contract period", "it was a breach of contract."},
      {"a copy of the policy period", "a copy of the policy."},
      {"frame time period the vehicle is drivable", "frame time. The vehicle is drivable"},
      {"your payment period your policy", "your payment. Your policy"},
      {"done period the grace period new line", "done. The grace period\n"},
      {"billing period period", "billing period."},
      {"during the policy period the insured filed", "during the policy period the insured filed"},
  };
  for (const PunctuationCase& c : cases) EXPECT_EQ(punctuate(c.input), c.expected) << c.input;
}

// Right before another sentence-mark command a mark word is the noun where the two marks cannot
// stand together; the same mark twice, or a comma before a mark, only after a determiner.
TEST(SpokenPunctuation, MarkWordBeforeAMarkCommand) {
  const PunctuationCase cases[] = {
      {"a perforated colon period", "a perforated colon."},
      {"the contestability period comma we", "the contestability period, we"},
      {"a perforated colon question mark", "a perforated colon?"},
      {"a perforated colon, period", "a perforated colon."},
      {"done period semicolon then", "done period; then"},
      {"during that period period", "during that period."},
      {"during that period full stop", "during that period."},
      {"remove that comma period", "remove that comma."},
      {"there was no period period", "there was no period."},
      // Marks that merge: a comma gives way, a repeated full stop is written once.
      {"yes comma period", "yes."},
      {"x period period y", "x. Y"},
      {"wait no comma period", "wait no."},
      {"during that period period period", "during that..."},
      {"the colon comma the liver", "the colon, the liver"},
      {"sigmoid colon period", "sigmoid colon."},
  };
  for (const PunctuationCase& c : cases) EXPECT_EQ(punctuate(c.input), c.expected) << c.input;
}

// "period" after a rate ends the sentence before a lowercase word, as after a counted stretch.
TEST(SpokenPunctuation, PeriodAfterARate) {
  const PunctuationCase cases[] = {
      {"$35 per day period rental ends", "$35 per day. Rental ends"},
      {"twice a week period mileage", "twice a week. Mileage"},
      {"85 dollars an hour period labor", "85 dollars an hour. Labor"},
      {"billed each month period storage", "billed each month. Storage"},
      {"per quarter period fees", "per quarter. Fees"},
      // Not a rate: the noun stays.
      {"the waiting period ended", "the waiting period ended"},
      {"a 30 day period ends", "a 30 day period ends"},
      {"for a ninety day period the rental", "for a ninety day period the rental"},
      {"for sixty days period rental", "for sixty days. Rental"},
      {"the day period", "the day."},
      {"the day period rental", "the day period rental"},
      {"a day period ends", "a day period ends"},
      {"per days period rental", "per days period rental"},
  };
  for (const PunctuationCase& c : cases) EXPECT_EQ(punctuate(c.input), c.expected) << c.input;
}

// "dash" between the pieces of an identifier is a hyphen; elsewhere the spaced em dash.
TEST(SpokenPunctuation, DashInsideAnIdentifier) {
  const PunctuationCase cases[] = {
      {"claim AU dash 25 dash 40718", "claim AU-25-40718"},
      {"HO3 dash 4471902 on file", "HO3-4471902 on file"},
      {"call 555 dash 0134.", "call 555-0134."},
      {"1999 dash 2003", "1999-2003"},
      {"25 dash AU", "25-AU"},
      // Not an identifier.
      {"AU dash NZ", "AU  \xE2\x80\x94 NZ"},
      {"5 dash the roof", "5  \xE2\x80\x94 the roof"},
      {"2019 dash I think", "2019  \xE2\x80\x94 I think"},
      {"$14,200 dash about", "$14,200  \xE2\x80\x94 about"},
      {"2:15 dash 3", "2:15  \xE2\x80\x94 3"},
      {"25, dash 40718", "25,  \xE2\x80\x94 40718"},
  };
  for (const PunctuationCase& c : cases) EXPECT_EQ(punctuate(c.input), c.expected) << c.input;
}

TEST(SpokenPunctuation, CommaBeforeABreakStays) {
  const PunctuationCase cases[] = {
      {"best regards comma new line Dana", "best regards,\nDana"},
      {"hi Sam comma new line", "hi Sam,\n"},
      {"Dear Anna comma new paragraph thank you", "Dear Anna,\n\nThank you"},
      {"the roof, new line the gutters", "the roof,\nThe gutters"},
      {"first comma line break second", "first,\nsecond"},
  };
  for (const PunctuationCase& c : cases) EXPECT_EQ(punctuate(c.input), c.expected) << c.input;
}

TEST(SpokenPunctuation, JoiningMarksBetweenWords) {
  const PunctuationCase cases[] = {
      {"well hyphen known", "well-known"},
      {"policy HO3 hyphen 4471902", "policy HO3-4471902"},
      {"acme dot com", "acme.com"},
      {"version 2 dot 5", "version 2.5"},
      {"dana dot lee at sign acme dot com", "dana.lee@acme.com"},
      {"dana underscore lee", "dana_lee"},
      {"open 24 slash 7", "open 24/7"},
      {"claims backslash 2024", "claims\\2024"},
      // Before a function word "slash", "dash" and "hyphen" are marks.
      {"the insured and slash or the claimant", "the insured and/or the claimant"},
      {"a statement dash and an EUO dash before", "a statement  \xE2\x80\x94 and an EUO  \xE2\x80\x94 before"},
      {"a 30 hyphen to 60 day", "a 30-to 60 day"},
      // "at" before a domain that "dot" joined.
      {"claims at harbor dot com", "claims@harbor.com"},
      {"meet at the office dot com", "meet at the office.com"},
      {"e-mail us at acme dot com", "e-mail us at acme.com"},
      // Only after a local part: a dotted name or a mailbox word, once per address.
      {"listed at autotrader dot com", "listed at autotrader.com"},
      {"the adjuster at dana dot lee at acme dot com", "the adjuster at dana.lee@acme.com"},
      {"to john no space smith at example dot com", "to johnsmith@example.com"},
      {"to the claims at acme dot com", "to the claims at acme.com"},
      // Said hyphens between a domain's labels, with or without one in the local part.
      {"claims at harbor hyphen mutual dot com", "claims@harbor-mutual.com"},
      {"dana dot lee at harbor hyphen mutual hyphen group dot co dot uk", "dana.lee@harbor-mutual-group.co.uk"},
      {"claims hyphen intake at harbor hyphen mutual dot com", "claims-intake@harbor-mutual.com"},
      {"listed at harbor hyphen mutual dot com", "listed at harbor-mutual.com"},
      {"j smith at harbor hyphen mutual dot com", "j smith at harbor-mutual.com"},
      // "dot dot dot" between two labels of an address: the middle one is the label "dot".
      {"safer dot fmcsa dot dot dot gov", "safer.fmcsa.dot.gov"},
      {"quickmap dot dot dot ca dot gov", "quickmap.dot.ca.gov"},
      {"see www dot dot dot state dot pa dot us", "see www.dot.state.pa.us"},
      {"she paused dot dot dot then answered", "she paused... then answered"},
      {"it was fine dot dot dot gov workers came later", "it was fine... gov workers came later"},
      // Not between two words: the mark is written as before.
      {"the prefix hyphen", "the prefix-"},
      {"hyphen then", "- then"},
  };
  for (const PunctuationCase& c : cases) EXPECT_EQ(punctuate(c.input), c.expected) << c.input;
}

TEST(SpokenPunctuation, OpeningAndClosingMarksTakeTheOuterSpace) {
  const PunctuationCase cases[] = {
      {"the adjuster open parenthesis Lee Park close parenthesis called", "the adjuster (Lee Park) called"},
      {"defines open quote occurrence close quote as", "defines \"occurrence\" as"},
      {"see open bracket 1 close bracket below", "see [1] below"},
      {"he said open single quote yes close single quote twice", "he said 'yes' twice"},
      {"open quote hi close quote", "\"hi\""},
      {"left paren x right paren", "(x)"},
      // No space before punctuation after a closing mark.
      {"the term open quote flood close quote comma which", "the term \"flood\", which"},
      {"open parenthesis see below close parenthesis period", "(see below)."},
      {"said colon open quote yes close quote", "said: \"yes\""},
      // A question or exclamation quoted inside a sentence: the sentence goes on without a capital;
      // a full stop inside the quote still ends it.
      {"she asked open quote who pays question mark close quote and left", "she asked \"who pays?\" and left"},
      {"he yelled open quote stop exclamation point close quote but", "he yelled \"stop!\" but"},
      {"he said open single quote why question mark close single quote twice", "he said 'why?' twice"},
      {"she said open quote done period close quote then left", "she said \"done.\" Then left"},
  };
  for (const PunctuationCase& c : cases) EXPECT_EQ(punctuate(c.input), c.expected) << c.input;
}

// A sign before a word keeps the space before it only; one between words keeps both.
TEST(SpokenPunctuation, SignsBeforeAndBetweenWords) {
  const PunctuationCase cases[] = {
      {"the deductible is dollar sign 500", "the deductible is $500"},
      {"see claim hashtag 4471", "see claim #4471"},
      {"hash sign 12 is open", "#12 is open"},
      {"Smith ampersand Jones", "Smith & Jones"},
      {"2 plus sign 2 equals sign 4", "2 + 2 = 4"},
  };
  for (const PunctuationCase& c : cases) EXPECT_EQ(punctuate(c.input), c.expected) << c.input;
}

TEST(SpokenPunctuation, PercentAfterASignWritesNoSecondSign) {
  const PunctuationCase cases[] = {
      {"the rate rose 20% percent", "the rate rose 20%"},
      {"20% percent sign this year", "20% this year"},
      {"fee percent sign", "fee%"},
      {"50 percent", "50%"},
  };
  for (const PunctuationCase& c : cases) EXPECT_EQ(punctuate(c.input), c.expected) << c.input;
}

TEST(SpokenPunctuation, StartsWithSpokenMark) {
  for (const char* text : {"period", "Period.", "new line and", "COMMA", "question mark"}) {
    EXPECT_TRUE(starts_with_spoken_mark(text)) << text;
  }
  for (const char* text : {"periodic", "new client", "", "a period", "questions"}) {
    EXPECT_FALSE(starts_with_spoken_mark(text)) << text;
  }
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
