#include "services/cleanup/mark_word_sense.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "services/cleanup/following_words.h"
#include "services/cleanup/label_prefixes.h"
#include "services/cleanup/mark_word_place.h"
#include "services/cleanup/period_of_time.h"
#include "services/cleanup/sentence_words.h"
#include "services/cleanup/spoken_addresses.h"
#include "services/cleanup/trailing_words.h"
#include "services/cleanup/word_classes.h"
#include "util/text_case.h"
#include "util/trim.h"
#include "util/words.h"

namespace ferrowhistle::cleanup {
namespace {

constexpr std::array<std::string_view, 13> kAnatomicalColonWords{
    "left",    "right",     "upper",     "lower",     "distal",     "proximal",  "sigmoid",
    "spastic", "ascending", "irritable", "redundant", "descending", "transverse"};

// A determiner that can end a phrase, or an ordinal: after it "period" is the noun only while the
// clause goes on ("which period applies", "her period came late"; not "for her period new line").
bool may_end_phrase(std::string_view lower) {
  return (is_determiner(lower) && !needs_a_noun(lower)) || is_ordinal(lower) || lower == "which" || lower == "what";
}

// A mark word right before another sentence-mark command is the noun where the two marks cannot
// stand together (":." or ".,"). Where they merge (the same mark twice, or a comma the next mark
// replaces) a determiner makes it the noun ("during that period period"); three or more full
// stops stay an ellipsis. "dot" never ends a sentence before one, so it is the noun there
// ("the blue dot period").
bool before_another_mark(const MarkWordPlace& place) {
  const SpokenMark& entry = place.mark();
  const std::size_t end = place.end();
  const SpokenMark* next = mark_at(place.text(), skip_bytes(place.text(), end, "\t ,"), kSentenceMark);
  if (next == nullptr) return false;
  if (entry.phrase == "dot") return dot_series_from(place.text(), end).count < 3;
  if (entry.mark != "," && entry.mark != next->mark) return true;
  const std::optional<std::string>& previous = place.previous();
  if (!previous || place.after_boundary() || !opens_noun_phrase(*previous)) return false;
  if (entry.mark == "." && dot_series_from(place.text(), end).count >= 3) return false;
  if (*previous != "no") return true;
  const std::string said = place.word_before_previous();
  return said != "wait" && said != "weight";
}

// Modifiers back to a word that opens a noun phrase: a determiner, a possessive or a count
// ("a small red", "the driver's", "two").
bool noun_phrase_opens(std::span<const std::string_view> words) {
  for (std::size_t k = 0; k < words.size() && k < 3; ++k) {
    const std::string lower = text::lowercase_full(words[k]);
    if (is_determiner(lower) || is_possessive(words[k]) || is_count_word(lower)) return true;
    if (!can_modify_noun(lower)) return false;
  }
  return false;
}

// "a knife slash across the top", "the vinyl dash split along the seam": after a noun that a
// determiner or a count opens, a joining mark the sentence goes on after (a preposition, a verb)
// is a noun compounded with it. A dash said earlier in the clause opened an aside that this one
// closes ("the roofer dash a local contractor dash gave us a quote").
bool noun_compound_goes_on(const MarkWordPlace& place, const std::string& previous, std::string_view first,
                           const std::string& next, std::span<const std::string_view> words) {
  if (!place.is("dash") && !place.is("slash")) return false;
  if (next.empty() || !word_classes(first).noun || !word_classes(previous).noun) return false;
  if (!noun_phrase_opens(words.subspan(1))) return false;
  const WordClasses after = word_classes(next);
  const bool verb_follows = after.mainly_verb && !after.mainly_noun && !after.plural;
  if (!continues_after_noun(next) && !verb_follows) return false;
  // "the repair slash replace decision": between a noun that is also a verb and a verb's plain
  // form the mark joins two verbs.
  if (!continues_after_noun(next) && word_classes(previous).verb) return false;
  return !place.is("dash") || !place.other_dash_in_clause();
}

// A mark or break word is the noun of the phrase before it: after a possessive ("the car's
// dash"), after an adjective that a determiner opens ("a long slash", "the cracked dash", "a
// small red dot"), or after a noun that forms one noun with its first word ("polka dot", "a water
// line break"). A break is that noun only where the sentence goes on after it ("a sewer line
// break near the street"); a joining mark between two words of one class joins them ("the front
// slash rear doors").
bool heads_noun_phrase(const MarkWordPlace& place) {
  if (place.word_before() == nullptr) return false;
  const SpokenMark& entry = place.mark();
  if (entry.phrase == "dot" && dot_series_from(place.text(), place.end()).count >= 3) return false;
  const std::vector<std::string_view> words = place.clause_words_before(4);
  if (words.empty() || words.front().empty()) return false;
  const std::string previous = text::lowercase_full(words.front());
  if (is_closed_class(previous)) return false;
  const std::string_view first = entry.phrase.substr(0, entry.phrase.find(' '));
  const bool compound = word_classes(previous + "_" + std::string(first)).noun;
  const std::string next = place.word_after();
  if (entry.mark.front() == '\n') {
    const bool noun_before = compound || (word_classes(first).noun && word_classes(previous).noun &&
                                          !can_modify_noun(previous) && noun_phrase_opens(std::span(words).subspan(1)));
    return noun_before && (next.empty() || continues_after_noun(next));
  }
  if (compound || is_possessive(words.front())) return true;
  if (!can_modify_noun(previous)) return noun_compound_goes_on(place, previous, first, next, words);
  if (!noun_phrase_opens(std::span(words).subspan(1))) return false;
  const WordClasses after = word_classes(next);
  const bool noun_follows =
      !next.empty() && !is_closed_class(next) && after.noun && !starts_with_spoken_mark(place.rest_after());
  // "the insured slash claimant", "wind slash hail": a slash between two words joins them.
  if (entry.phrase == "slash" && noun_follows) return false;
  // After a word that is only an adjective the mark is the noun; after one that is also a noun
  // ("the insured dash not the claimant") only where the noun phrase goes on: a mark, a
  // preposition, a verb or a noun it compounds with.
  if (!word_classes(previous).noun) return true;
  return next.empty() || starts_with_spoken_mark(place.rest_after()) || continues_after_noun(next) || noun_follows;
}

// The noun phrase a mark word would be the noun of: back from the word before it over adjectives
// and nouns to the word that opens it (a determiner, a possessive or a count), and where that word
// stands in its clause.
struct OpenedPhrase {
  std::string head;                // the word before the mark, lowercased
  std::string opener;              // the determiner, possessive or count that opens it, lowercased
  bool capital_head = false;       // the head is written with a capital: a name ("the Oxford comma")
  bool adjective_head = false;     // the head modifies a noun, so the phrase wants one ("a brief")
  bool opens_clause = false;       // nothing of the clause comes before the opener
  bool after_time_opener = false;  // only a preposition of time does ("during the outage")
  bool after_comma = false;        // a comma, written or said, stands right before the opener
};

// Up to three words back to the opener: adjectives (an ordinal only right after it) before an
// adjective head; adjectives and nouns before a noun head ("a spray paint dot"). A verb's past
// form before the head is more likely the clause's verb ("the insured paid late"); as the head
// after an opener it is a participle ("a bruised colon"). A count that opens its clause opens
// its own phrase ("one comma in the payee line").
std::optional<OpenedPhrase> opened_phrase_before(const MarkWordPlace& place) {
  if (place.word_before() == nullptr) return std::nullopt;
  const std::vector<std::string_view> words = place.clause_words_before(4);
  if (words.empty() || words.front().empty()) return std::nullopt;
  OpenedPhrase phrase;
  phrase.head = text::lowercase_full(words.front());
  if (is_closed_class(phrase.head) || is_possessive(words.front())) return std::nullopt;
  phrase.capital_head = !first_char_is_lowercase(words.front());
  const WordClasses head = word_classes(phrase.head);
  phrase.adjective_head =
      can_modify_noun(phrase.head) || is_ordinal(phrase.head) || (head.past_form && !head.noun && !head.verb);
  if (!phrase.adjective_head && !head.noun && !head.plural && head.known()) return std::nullopt;
  if (words.size() == 1 && is_count_word(phrase.head) && place.short_clause_before(1)) {
    phrase.opener = phrase.head;
    phrase.opens_clause = true;
    return phrase;
  }
  for (std::size_t k = 1; k < words.size(); ++k) {
    const std::string lower = text::lowercase_full(words[k]);
    if (is_determiner(lower) || is_possessive(words[k]) || is_count_word(lower)) {
      if (is_ordinal(phrase.head) && k > 1) return std::nullopt;
      phrase.opener = lower;
      const std::size_t at = static_cast<std::size_t>(words[k].data() - place.text().data());
      const std::string_view before = text::trim_white_space_end(place.text().substr(0, at));
      phrase.after_comma = (!before.empty() && before.back() == ',') ||
                           text::ascii_iequals(text::last_white_space_word(before), "comma");
      // Where the clause begins: right at the opener, or one preposition of time before it
      // ("during", "after", "for"; not "in", which as often places: "in the kitchen period").
      const std::optional<std::vector<std::string>> clause = place.short_clause_before(k + 2);
      phrase.opens_clause = clause && clause->size() == k + 1;
      phrase.after_time_opener = clause && clause->size() == k + 2 && clause->back() != "in" &&
                                 (is_time_preposition(clause->back()) || clause->back() == "for");
      return phrase;
    }
    const WordClasses c = word_classes(lower);
    const bool modifier = (can_modify_noun(lower) && !c.past_form) || is_ordinal(lower);
    if (is_closed_class(lower) || !(modifier || (!phrase.adjective_head && (c.noun || c.plural)))) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// The clause goes on after the mark word as after a subject: a verb's helper or a verb form
// ("the vacancy period started", "a stray comma split the amount").
bool predicate_follows(const MarkWordPlace& place) {
  const std::string next = place.word_after();
  return !next.empty() && first_char_is_lowercase(place.rest_after()) && continues_after_noun(next) &&
         !is_preposition(next);
}

// A hyphen said between a modifier and a word it joins to it: a word of its own follows ("a first
// hyphen time claimant"), or a function word and a bare noun or another hyphen ("the walk hyphen
// in cooler", "a hit hyphen and hyphen run driver"); not a phrase a determiner opens ("an extra
// hyphen between the last digits").
bool hyphen_joins_a_word(const MarkWordPlace& place) {
  const std::vector<std::string_view> after = words_after(place.text(), place.end(), 2);
  if (after.empty()) return false;
  const std::string next = text::lowercase_full(strip_non_word(after[0]));
  if (next.empty()) return false;
  if (!is_closed_class(next)) return true;
  if (after.size() < 2 || is_one_of(after[0].back(), ",.;:!?")) return false;
  const std::string then = text::lowercase_full(strip_non_word(after[1]));
  return then == "hyphen" || !(opens_noun_phrase(then) || is_pronoun(then) || is_possessive(after[1]));
}

// "the missing comma", "a stray comma that splits the name", "the serial comma in the list matters",
// "a perforated colon requiring surgery", "the Oxford comma in the clause changes its reach", "the
// vacancy period started": the mark word is the noun of a phrase a determiner opens. After a word
// that is only an adjective, or an ordinal, the phrase wants its noun. After one that can be a noun
// too ("the insured", "the extra") or a participle ("the enclosed") only where the phrase goes on:
// a predicate, a noun, a verb after a phrase of its own; or where "a" opened it and the sentence
// ends with it or a phrase after it ("a stray comma period", "an extra hyphen between the last
// digits"): "a" makes no whole phrase of such a word. After a noun that modifies another, the mark
// is the noun where a preposition or "that" and then a verb follow: the rest of a clause the phrase
// is the subject of.
// "period" after a noun is read by its own rules below.
bool noun_of_an_opened_phrase(const MarkWordPlace& place) {
  const std::optional<OpenedPhrase> phrase = opened_phrase_before(place);
  if (!phrase || names_time(phrase->head)) return false;
  if (place.is("hyphen") && hyphen_joins_a_word(place)) return false;
  // "the injured comma a pedestrian comma was taken": a comma after a phrase that a comma opened
  // closes that aside.
  if (place.is("comma") && phrase->after_comma) return false;
  const bool period = place.is("period");
  const WordClasses head = word_classes(phrase->head);
  const std::string_view rest = place.rest_after();
  const std::string next = place.word_after();
  if (phrase->adjective_head) {
    if (is_ordinal(phrase->head) || (!head.noun && !head.past_form)) return true;
    if (predicate_follows(place)) return true;
    const FollowingWords following = read_following_words(rest);
    if (following == FollowingWords::ClauseGoesOn) return true;
    if (following == FollowingWords::PhraseOnly) {
      const bool article = phrase->opener == "a" || phrase->opener == "an";
      // Nor does any determiner make one of a word seldom a noun, where a phrase a preposition
      // opens ends the sentence ("remove the extra comma after the name"; not "shut off the main
      // period").
      const bool seldom_noun = !period && !head.mainly_noun && !head.past_form && is_preposition(next);
      if ((article || seldom_noun) && sentence_ends_after_phrase(rest)) return true;
    } else if (place.noun_follows()) {
      return true;
    }
  } else if (!period) {
    // Only a noun that modifies another: a name ("the Oxford comma"), a form in -ing ("the
    // trailing comma") or one that is an adjective too; not "the roof comma in the back is damaged".
    const bool modifier = phrase->capital_head || head.ing_form || head.adjective;
    return modifier && (is_preposition(next) || next == "that") &&
           read_following_words(rest) == FollowingWords::ClauseGoesOn;
  }
  if (!period) return false;
  // "no answer period left a voicemail": a note of its own, whatever follows.
  if (phrase->opener == "no") return false;
  if (phrase->opens_clause && (predicate_follows(place) || next == "of" ||
                               (is_preposition(next) && read_following_words(rest) == FollowingWords::ClauseGoesOn))) {
    return true;
  }
  return phrase->after_time_opener && first_char_is_lowercase(rest) && !starts_with_mark(rest, kPlainBreak);
}

// "a chalk dot new line", "a marker dot on each tile": after a noun that a determiner opens, "dot"
// is a noun compounded with it where a break or a word that goes on after a noun follows; said
// last it ends the sentence ("let's meet at the office dot").
bool dot_after_an_opened_noun(const MarkWordPlace& place) {
  const std::optional<OpenedPhrase> phrase = opened_phrase_before(place);
  if (!phrase || phrase->adjective_head) return false;
  if (starts_with_mark(place.rest_after(), kPlainBreak)) return true;
  const std::string next = place.word_after();
  return !next.empty() && first_char_is_lowercase(place.rest_after()) && continues_after_noun(next);
}

// "there is no hyphen", "the claim number has no dash": a joining mark that nothing follows in its
// clause joins nothing; after a determiner it is the noun.
bool joins_nothing_after_a_determiner(const MarkWordPlace& place) {
  const std::string* p = place.word_before();
  return p != nullptr && is_determiner(*p) && place.word_after().empty() &&
         !starts_with_spoken_mark(place.rest_after());
}

// "DOT number 45521": the acronym.
bool acronym(const MarkWordPlace& place) { return is_written_acronym(place.text(), place.pos(), place.end()); }

// Said in dictation, a mark is punctuation unless a determiner makes it the noun ("add a comma",
// "the colon", "this comma is wrong"). "of" never ends its phrase: "a history of colon problems".
bool after_a_determiner(const MarkWordPlace& place) {
  const std::string* p = place.word_before();
  return p != nullptr && (needs_a_noun(*p) || *p == "of" || (*p == "this" && place.noun_phrase_goes_on()));
}

// "which period applies", "her period came late", "her colon injury": after a determiner that may
// end its phrase, the noun while the clause goes on; not the retraction "scratch that period",
// whose next sentence may open with any word ("scratch that period did the insured call").
bool after_a_determiner_going_on(const MarkWordPlace& place) {
  const std::string* p = place.word_before();
  if (p == nullptr || !may_end_phrase(*p) || !place.noun_phrase_goes_on()) return false;
  return *p != "that" || place.word_before_previous() != "scratch";
}

// "the waiting period", "a 30 day period"; not after a name ("towed to Ace Towing period").
bool stretch_of_time(const MarkWordPlace& place) {
  return place.word_before() != nullptr && !place.after_a_name() && period_names_a_stretch(place);
}

// "sigmoid colon", "spastic colon".
bool after_anatomy(const MarkWordPlace& place) {
  const std::string* p = place.word_before();
  return p != nullptr && text::contains_word(kAnatomicalColonWords, *p);
}

// "had colon surgery", "in colon tissue": a verb's helper or a preposition wants its object and no
// list after it, so a noun said next makes the word a noun of that object; not where the word
// alone opens the line as a label ("to colon file"), nor after a word that labels ("route the
// file to colon subrogation").
bool organ_after_helper_or_preposition(const MarkWordPlace& place) {
  const std::string* p = place.word_before();
  return p != nullptr && (is_auxiliary(*p) || is_preposition(*p)) && !is_label_word(*p) && place.noun_follows() &&
         !place.short_clause_before(1);
}

// "colon cancer", "dash board", "the period ends": a lowercase trailing noun follows; not a
// function word after a mark that is a mark before one ("and slash or"). After "period" and
// "colon" a function word other than "of" says nothing by itself: it as often opens what comes
// next ("the basement period in the laundry room the floor is buckled", "reminder colon after the
// appraisal call the mortgagee"), so the phrase before has to make the word a noun.
bool before_a_trailing_noun(const MarkWordPlace& place) {
  const std::string_view text = place.text();
  const std::size_t end = place.end();
  if (end >= text.size() || text[end] != ' ') return false;
  const std::string_view following = text::first_white_space_word(text.substr(end));
  const std::string noun = text::lowercase_full(strip_non_word_end(following));
  if (!first_char_is_lowercase(following) || !is_trailing_noun_word(noun)) return false;
  if (!is_trailing_function_word(noun)) return true;
  if (place.mark().has(kBeforeFunctionWords)) return false;
  return noun == "of" || !(place.is("period") || place.is("colon"));
}

// "colon surgery is scheduled for June": at the start of a sentence a mark has nothing to stand
// after, so a noun after it makes it the organ.
bool organ_opens_sentence(const MarkWordPlace& place) {
  return after_boundary(place.text().substr(0, place.pos()), "!.?", true) && place.noun_follows();
}

// "the adjuster wrote semicolon instead of colon": a mark word set against another is named.
bool set_against_another_mark(const MarkWordPlace& place) {
  const std::vector<std::string_view> after = words_after(place.text(), place.end(), 2);
  if (after.size() < 2) return false;
  const std::string first = text::lowercase_full(after[0]);
  const std::string second = text::lowercase_full(after[1]);
  if (!((first == "instead" && second == "of") || (first == "rather" && second == "than"))) return false;
  const std::size_t at = static_cast<std::size_t>(after[1].data() - place.text().data()) + after[1].size();
  return starts_with_spoken_mark(text::trim_white_space_start(place.text().substr(at)));
}

// "submit the form at dot dot texas dot gov": the first "dot" is the address's first label.
bool first_label_of_an_address(const MarkWordPlace& place) {
  return dot_opens_an_address(place.text(), place.pos(), place.end());
}

using SenseRule = bool (*)(const MarkWordPlace&);

// The rules that find each mark word a word of the sentence; an empty slot ends a row.
struct SenseRow {
  std::string_view word;
  std::array<SenseRule, 9> rules;
};

constexpr std::array<SenseRow, 9> kSenseRows{{
    {"period",
     {set_against_another_mark, before_another_mark, after_a_determiner, after_a_determiner_going_on,
      noun_of_an_opened_phrase, stretch_of_time, before_a_trailing_noun}},
    {"comma", {set_against_another_mark, before_another_mark, after_a_determiner, noun_of_an_opened_phrase}},
    {"colon",
     {set_against_another_mark, before_another_mark, after_a_determiner, after_a_determiner_going_on, after_anatomy,
      organ_after_helper_or_preposition, organ_opens_sentence, noun_of_an_opened_phrase, before_a_trailing_noun}},
    {"semicolon", {set_against_another_mark, before_another_mark, after_a_determiner, noun_of_an_opened_phrase}},
    {"semi colon", {set_against_another_mark, before_another_mark, after_a_determiner, noun_of_an_opened_phrase}},
    {"dot",
     {acronym, first_label_of_an_address, before_another_mark, heads_noun_phrase, dot_after_an_opened_noun,
      after_a_determiner, before_a_trailing_noun}},
    {"dash",
     {set_against_another_mark, heads_noun_phrase, after_a_determiner, joins_nothing_after_a_determiner,
      before_a_trailing_noun}},
    {"slash",
     {set_against_another_mark, heads_noun_phrase, after_a_determiner, joins_nothing_after_a_determiner,
      before_a_trailing_noun}},
    {"hyphen",
     {set_against_another_mark, after_a_determiner, joins_nothing_after_a_determiner, noun_of_an_opened_phrase,
      before_a_trailing_noun}},
}};

// Any other mark is read by what its table row says it is.
bool other_mark_is_word(const MarkWordPlace& place) {
  const SpokenMark& mark = place.mark();
  return (mark.has(kNounBeforeMark) && before_another_mark(place)) ||
         (mark.has(kNamesThing) && heads_noun_phrase(place)) || after_a_determiner(place) ||
         (mark.has(kCompounds) && before_a_trailing_noun(place));
}

}  // namespace

MarkWordSense mark_word_sense(std::string_view text, std::size_t pos, const SpokenMark& mark) {
  const MarkWordPlace place(text, pos, mark);
  for (const SenseRow& row : kSenseRows) {
    if (row.word != mark.phrase) continue;
    for (const SenseRule rule : row.rules) {
      if (rule == nullptr) break;
      if (rule(place)) return MarkWordSense::Word;
    }
    return MarkWordSense::Command;
  }
  return other_mark_is_word(place) ? MarkWordSense::Word : MarkWordSense::Command;
}

}  // namespace ferrowhistle::cleanup
