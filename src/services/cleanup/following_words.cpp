#include "services/cleanup/following_words.h"

#include <array>
#include <string>
#include <vector>

#include "services/cleanup/sentence_words.h"
#include "services/cleanup/spoken_marks.h"
#include "services/cleanup/word_classes.h"
#include "util/text_case.h"
#include "util/unicode_class.h"
#include "util/utf8.h"
#include "util/words.h"

namespace ferrowhistle::cleanup {
namespace {

// How far a clause is read: the verb of a sentence that opens with a phrase comes within this.
constexpr std::size_t kWordsRead = 16;
// The most words a label before a colon holds ("cause of loss").
constexpr std::size_t kLabelWords = 3;

constexpr std::array<std::string_view, 5> kSubjectPronouns{"i", "we", "he", "she", "they"};
// A clause that "who" or "which" opens after a mark word is an aside between two commas as often.
constexpr std::array<std::string_view, 4> kAsideOpeners{"who", "whom", "whose", "which"};

// A word of the clause with what the reading asks of it, found once.
struct Word {
  std::string lower;
  std::string_view written;
  bool capital = false;
  bool digit = false;
  bool closed = false;   // a closed-class word
  bool aux = false;      // an auxiliary ("is", "won't"); "May" and "Will" written so are names
  bool opens = false;    // a determiner, a possessive, a count or an ordinal
  bool pronoun = false;  // "he", "them"
  WordClasses classes;   // for words of the open classes
};

// The words of a clause, and what ends it.
struct Clause {
  std::vector<Word> words;
  bool sentence_ends = true;  // the text ends, or a full stop, "?", "!", a line feed or a spoken one
  bool label = false;         // a spoken "colon" ends it: the words are a label ("next call colon")
};

// The words up to the end of the clause: a word that a clause mark ends is its last, a line feed
// or a spoken mark ends it before.
Clause read_clause(std::string_view rest) {
  Clause clause;
  std::vector<Word>& words = clause.words;
  bool& sentence_ends = clause.sentence_ends;
  for (const std::string_view written : words_after(rest, 0, kWordsRead + 1)) {
    const std::size_t at = static_cast<std::size_t>(written.data() - rest.data());
    const std::string_view from = rest.substr(at);
    if (rest.substr(0, at).find('\n') != std::string_view::npos) return clause;
    if (starts_with_spoken_mark(from)) {
      sentence_ends = starts_with_mark(from, kEndsSentence) || starts_with_mark(from, kPlainBreak);
      const SpokenMark* colon = spoken_mark_named("colon");
      clause.label = colon != nullptr && mark_at(from, 0, kSentenceMark) == colon;
      return clause;
    }
    const std::string_view bare = strip_non_word(written);
    if (bare.empty() || words.size() == kWordsRead) {
      sentence_ends = bare.empty() && is_one_of(written.front(), ".!?");
      return clause;
    }
    Word word;
    word.lower = text::lowercase_full(bare);
    word.written = bare;
    const char32_t first = utf8::char_at(bare, 0).ch;
    word.capital = text::is_uppercase(first);
    word.digit = text::is_ascii_digit(bare.front());
    word.closed = is_closed_class(word.lower);
    word.aux = (is_auxiliary(word.lower) || word.lower.ends_with("n't")) &&
               !(word.capital && (word.lower == "may" || word.lower == "will"));
    word.opens =
        is_determiner(word.lower) || is_possessive(bare) || is_count_word(word.lower) || is_ordinal(word.lower);
    word.pronoun = is_pronoun(word.lower);
    if (!word.closed) word.classes = word_classes(word.lower);
    words.push_back(std::move(word));
    if (is_one_of(written.back(), ",.;:!?")) {
      sentence_ends = is_one_of(written.back(), ".!?");
      clause.label = written.back() == ':';
      return clause;
    }
  }
  return clause;
}

// An object a word can follow with: a determiner, a possessive, a count, a pronoun or an adverb.
bool object_or_end(const std::vector<Word>& words, std::size_t k) {
  if (k >= words.size()) return true;
  const Word& word = words[k];
  return word.opens || word.pronoun || word.lower == "here" || word.lower == "there" ||
         (word.classes.adverb && !word.classes.noun && !word.classes.adjective);
}

// A verb with a tense ("is", "collapsed", "wants"): an auxiliary, a past form, or a form in -s; a
// form in -s that is also a plural only before what a verb takes ("the list matters here", "the
// exclusion changes its reach"; not "the insurance claims").
bool has_tense(const std::vector<Word>& words, std::size_t k) {
  const Word& word = words[k];
  if (word.aux) return true;
  if (word.capital || word.digit || word.closed) return false;
  const WordClasses& c = word.classes;
  if (c.past_form) return true;
  if (!c.verb_s_form) return false;
  return (!c.plural && !c.mainly_noun) || object_or_end(words, k + 1);
}

// A noun phrase from `k`: a pronoun object, or determiners, possessives and counts, modifiers, and
// the nouns of its head ("the laundry room", "the insured's name", "clause four", "June"). A tensed
// verb or a second determiner after the head ends it. Where it ends.
std::size_t skip_noun_phrase(const std::vector<Word>& words, std::size_t k) {
  if (k < words.size() && words[k].pronoun) return k + 1;
  bool head = false;
  bool modified = false;
  for (; k < words.size(); ++k) {
    const Word& word = words[k];
    if (head && has_tense(words, k)) break;
    if (word.opens) {
      if (modified && !head) break;
      // A number after the head names it ("clause four", "photo 12"); before a noun it opens the
      // next phrase ("the north slope three shingles").
      const bool next_noun = k + 1 < words.size() && (words[k + 1].classes.noun || words[k + 1].classes.plural) &&
                             !has_tense(words, k + 1);
      if (head && !(word.digit || (is_count_word(word.lower) && !next_noun))) break;
      head = head || word.digit;
      continue;
    }
    if (word.closed) break;
    const WordClasses& c = word.classes;
    if (word.capital || word.digit || c.noun || c.plural || !c.known()) {
      head = true;
      continue;
    }
    if (head || !(c.adjective || c.ing_form || c.past_form)) break;
    modified = true;
  }
  return k;
}

}  // namespace

bool sentence_ends_after_phrase(std::string_view rest) { return read_clause(rest).sentence_ends; }

FollowingWords read_following_words(std::string_view rest) {
  const Clause clause = read_clause(rest);
  const std::vector<Word>& words = clause.words;
  const std::size_t n = words.size();
  if (n == 0) return FollowingWords::PhraseOnly;
  // "next call colon Friday": a label opens a line of its own.
  if (clause.label && n <= kLabelWords) return FollowingWords::NewSentence;
  const Word& first = words[0];
  // A verb or a relative clause right after: the clause goes on with the mark word's phrase.
  if (has_tense(words, 0)) return FollowingWords::ClauseGoesOn;
  if (first.lower == "that" && n > 1 && has_tense(words, 1)) return FollowingWords::ClauseGoesOn;
  if (text::contains_word(kAsideOpeners, first.lower)) return FollowingWords::PhraseOnly;
  if (first.classes.ing_form && !first.classes.mainly_noun && !first.classes.mainly_adjective) {
    return FollowingWords::ClauseGoesOn;
  }
  // Over the phrases, each a preposition's object or free, up to the first verb: a free phrase or
  // a subject pronoun right before it is its subject.
  bool governed = false;       // the next phrase is a preposition's object
  bool last_governed = false;  // the last phrase was ("between the loss and the report")
  bool after_verb = false;     // the word before is the verb of "to ..."
  std::size_t free_end = 0;    // where the last free phrase ends; 0 for none
  for (std::size_t k = 0; k < n;) {
    const Word& word = words[k];
    // "there are", "it split": "there", "it" and "you" are the subject before a verb.
    const bool before_verb = k + 1 < n && (words[k + 1].aux || words[k + 1].classes.verb);
    if (text::contains_word(kSubjectPronouns, word.lower) ||
        ((word.lower == "there" || word.lower == "it" || word.lower == "you") && before_verb)) {
      return FollowingWords::NewSentence;
    }
    if (has_tense(words, k)) {
      return free_end == k && k > 0 ? FollowingWords::NewSentence : FollowingWords::ClauseGoesOn;
    }
    const bool particle = after_verb;
    after_verb = false;
    if (word.lower == "to" && k + 1 < n && !governed && (words[k + 1].classes.verb || words[k + 1].aux) &&
        !words[k + 1].opens) {
      k += 2;
      after_verb = true;
      continue;
    }
    if (is_preposition(word.lower)) {
      // "to follow up the supervisor will call": after the verb of "to ..." it is a particle; before
      // a verb it is an adverb, which keeps the subject before it ("the payment below reflects").
      governed = !particle && !(k + 1 < n && has_tense(words, k + 1));
      if (!governed && free_end == k) ++free_end;
      ++k;
      continue;
    }
    if (word.lower == "and" || word.lower == "or") {
      governed = last_governed;
      ++k;
      continue;
    }
    // "since then", "for now": an adverb as the preposition's object.
    if (governed && (word.lower == "then" || is_time_adverb(word.lower))) {
      governed = false;
      last_governed = true;
      ++k;
      continue;
    }
    const std::size_t end = skip_noun_phrase(words, k);
    if (end == k) {
      // Another closed word, or an adverb, which keeps the subject before it ("already").
      const bool adverb = word.classes.adverb && !word.classes.noun && !word.closed;
      if (adverb && free_end == k) ++free_end;
      ++k;
      continue;
    }
    const bool object_pronoun = word.pronoun && word.lower != "it" && word.lower != "you";
    if (!governed && !object_pronoun) free_end = end;
    last_governed = governed;
    governed = false;
    k = end;
  }
  return FollowingWords::PhraseOnly;
}

}  // namespace ferrowhistle::cleanup
