#include "services/cleanup/period_of_time.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "services/cleanup/following_words.h"
#include "services/cleanup/sentence_words.h"
#include "services/cleanup/word_classes.h"
#include "util/text_case.h"
#include "util/trim.h"
#include "util/unicode_class.h"
#include "util/words.h"

namespace ferrowhistle::cleanup {
namespace {

// Units of time ("day", "quarter"), singular.
constexpr std::array<std::string_view, 7> kTimeUnits{"day", "week", "month", "year", "hour", "minute", "quarter"};

bool is_time_unit(std::string_view lower) { return text::contains_word(kTimeUnits, lower); }

// "days", "quarters".
bool is_plural_time_unit(std::string_view lower) {
  return lower.size() > 1 && lower.back() == 's' && is_time_unit(lower.substr(0, lower.size() - 1));
}

// Words that "period" after them makes a stretch of time that word classes do not tell: the
// stretch's purpose or its place in a sequence.
constexpr std::array<std::string_view, 41> kTimePeriodWords{
    "trial",         "grace",         "waiting",    "probationary", "policy",      "reporting",
    "billing",       "notice",        "cooling",    "washout",      "recovery",    "postpartum",
    "postoperative", "perioperative", "refractory", "menstrual",    "fiscal",      "accounting",
    "lookback",      "review",        "audit",      "interim",      "initial",     "extended",
    "coverage",      "benefit",       "contract",   "lease",        "holding",     "lockup",
    "lock-up",       "blackout",      "discovery",  "statutory",    "limitations", "prior",
    "current",       "same",          "warranty",   "guarantee",    "tax"};

// A word that "period" after it makes a stretch of time: time itself, one of the list, or a noun
// naming an activity, which takes place over one ("the appraisal period", "the drying period",
// "the inspection period").
bool names_a_stretch(std::string_view lower) {
  if (names_time(lower) || text::contains_word(kTimePeriodWords, lower)) return true;
  const WordClasses classes = word_classes(lower);
  // "drying", not "dwelling": a form of a verb, not a noun of its own.
  if (classes.ing_form && !classes.mainly_noun) return true;
  if (!classes.noun || lower.size() < 6) return false;
  for (const std::string_view ending : {"tion", "sion", "ment", "ance", "ence"}) {
    if (lower.ends_with(ending)) return true;
  }
  // "appraisal", "renewal", "approval": a noun made of a verb with "-al".
  if (!lower.ends_with("al")) return false;
  const std::string_view stem = lower.substr(0, lower.size() - 2);
  return word_classes(stem).verb || word_classes(std::string(stem) + "e").verb;
}

// "10 days", "two weeks", "30 calendar days": a counted stretch of time ends the clause, so the
// "period" after it is the mark even before a lowercase word ("for 10 days period rental was paid").
bool counted_time_unit_before(const MarkWordPlace& place, std::string_view unit) {
  if (!is_plural_time_unit(unit)) return false;
  std::string_view before = text::trim_white_space_end(place.text().substr(0, place.pos()));
  before.remove_suffix(text::last_white_space_word(before).size());
  for (int words = 0; words < 2; ++words) {
    before = text::trim_white_space_end(before);
    const std::string_view word = text::last_white_space_word(before);
    if (word.empty() || (!first_char_is_lowercase(word) && !text::is_ascii_digit(word.front()))) return false;
    if (std::any_of(word.begin(), word.end(), text::is_ascii_digit) ||
        is_count_word(text::lowercase_full(strip_non_word(word)))) {
      return true;
    }
    before.remove_suffix(word.size());
  }
  return false;
}

// "10 days", and a rate's unit ("$35 per day", "twice a week"): a stretch of time that ends the
// clause, so the "period" after it is the mark even before a lowercase word.
bool time_unit_ends_clause(const MarkWordPlace& place, std::string_view unit) {
  if (counted_time_unit_before(place, unit)) return true;
  if (!is_time_unit(unit)) return false;
  std::string_view before = text::trim_white_space_end(place.text().substr(0, place.pos()));
  before = text::trim_white_space_end(before.substr(0, before.size() - text::last_white_space_word(before).size()));
  return makes_a_rate(text::lowercase_full(text::last_white_space_word(before)));
}

// "period" after a time-period word. Before a lowercase word it is the noun ("the waiting period
// ended") unless that word opens a new sentence, and then still the noun after a preposition of
// time ("during the policy period the insured ..."). Where the sentence may end (a break, the
// end, a capital) it is the noun only when the line holds nothing but an optional determiner and
// the phrase ("The grace period" as a heading) and the word is not itself a stretch of time.
bool period_used_as_word(const MarkWordPlace& place, const std::string& previous) {
  const std::string_view text = place.text();
  std::size_t next = skip_bytes(text, place.end(), " ");
  if (next < text.size() && (text[next] == ',' || text[next] == ';')) next = skip_bytes(text, next + 1, " ");
  const std::string_view rest = text.substr(next);
  const bool break_follows = starts_with_mark(rest, kPlainBreak);
  const std::optional<std::vector<std::string>> clause = place.short_clause_before(3);
  if (!rest.empty() && !break_follows && first_char_is_lowercase(rest)) {
    if (time_unit_ends_clause(place, previous)) return false;
    const std::string following = text::lowercase_full(strip_non_word_end(text::first_white_space_word(rest)));
    const bool time_opener = clause && clause->size() >= 2 && is_time_preposition(clause->back());
    if (!opens_noun_phrase(following) && !is_pronoun(following) && following != "please") {
      // Not before words that make a sentence of their own ("the engineer inspected the foundation
      // period in his opinion the crack is old").
      return following == "of" || time_opener || read_following_words(rest) != FollowingWords::NewSentence;
    }
    return time_opener && (clause->size() == 2 || opens_noun_phrase((*clause)[1]));
  }
  if (names_time(previous)) return false;
  return clause && (clause->size() == 1 || (clause->size() == 2 && opens_noun_phrase((*clause)[1])));
}

// "a 30 day", "three month", "a 90-day": a count before a unit of time names a length, and the
// "period" after it is that stretch, whatever follows ("during a three month period the roof
// leaked twice"). A count of one needs a determiner before it: "for one day period" may end its
// sentence.
// `previous` is the word before "period" as the place gives it.
bool length_of_time_before(const MarkWordPlace& place, std::string_view previous) {
  const std::size_t dash = previous.rfind('-');
  if (!is_time_unit(dash == std::string_view::npos ? previous : previous.substr(dash + 1))) {
    return false;
  }
  std::string_view before = text::trim_white_space_end(place.text().substr(0, place.pos()));
  before.remove_suffix(text::last_white_space_word(before).size());
  std::string_view count = previous.substr(0, dash == std::string_view::npos ? 0 : dash);
  if (dash == std::string_view::npos) {
    before = text::trim_white_space_end(before);
    count = text::last_white_space_word(before);
    before.remove_suffix(count.size());
  }
  if (!is_count_word(text::lowercase_full(count))) return false;
  if (count != "1" && !text::ascii_iequals(count, "one")) return true;
  const std::string determiner =
      text::lowercase_full(strip_non_word(text::last_white_space_word(text::trim_white_space_end(before))));
  // "twenty one day": a compound count is a count, whatever stands before it.
  if (determiner != "one" && is_count_word(determiner)) return true;
  return opens_noun_phrase(determiner);
}

}  // namespace

bool names_time(std::string_view lower) { return lower == "time" || is_time_unit(lower) || is_plural_time_unit(lower); }

bool period_names_a_stretch(const MarkWordPlace& place) {
  const std::string& previous = *place.previous();
  return (names_a_stretch(previous) && period_used_as_word(place, previous)) || length_of_time_before(place, previous);
}

}  // namespace ferrowhistle::cleanup
