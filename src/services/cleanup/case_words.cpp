/*
 * Splits a text into words and answers questions about their case, their place in a sentence and
 * their likely role. Most answers come from fixed tables of lowercase words; whether a word is
 * ordinary also depends on the lexicon the caller passes in. CaseText ties these together for one
 * text: it splits once, reduces each lowercase form to its stem, and then answers by word index.
 * Its tests build on each other, with the probable-name test resting on the title-case, title,
 * modal, common-word and first-name tests.
 */
#include "services/cleanup/case_words.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "services/cleanup/first_names.h"
#include "services/vocabulary/word_lists.h"
#include "util/text_case.h"
#include "util/unicode_class.h"
#include "util/utf8.h"
#include "util/words.h"

namespace ferrowhistle::cleanup {

namespace {

// Forms of address, greetings and a few dictation words. is_probable_name turns them all down, so
// "Dear" or "Nurse" is no name even in title case. Abbreviations stand without their dot because a
// dot is never part of a word.
constexpr std::array<std::string_view, 40> kTitleWords{
    "dr",        "doctor",    "mr",      "mrs",     "ms",       "miss",    "mx",      "prof",
    "professor", "judge",     "justice", "dear",    "hi",       "hello",   "hey",     "cap",
    "capital",   "spell",     "nurse",   "officer", "sergeant", "captain", "senator", "president",
    "attorney",  "counselor", "sister",  "brother", "uncle",    "aunt",    "saint",   "st",
    "mt",        "lord",      "lady",    "sir",     "madam",    "pastor",  "father",  "rabbi"};

// Singular, plural and both spellings of "neighbors" have entries of their own, since
// is_group_noun passes the word on as it stands.
constexpr std::array<std::string_view, 22> kGroupNouns{
    "all",       "team",      "client",    "parent",     "family",     "counsel",   "clients",  "members",
    "patient",   "parents",   "friends",   "everyone",   "partners",   "patients",  "customer", "colleague",
    "customers", "neighbors", "applicant", "colleagues", "neighbours", "applicants"};

// Months and weekdays.
constexpr std::array<std::string_view, 19> kCalendarWords{
    "january",  "february", "march",  "april",   "may",       "june",     "july",   "august",   "september", "october",
    "november", "december", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};

// Ordinary words that are also names.
constexpr std::array<std::string_view, 97> kNameLikeWords{
    "mark",    "bill",   "will",   "rose",    "grace",    "hope",     "faith",    "joy",    "frank",  "grant",
    "hunter",  "chase",  "dawn",   "ivy",     "lily",     "daisy",    "jack",     "john",   "young",  "king",
    "brown",   "white",  "green",  "black",   "gray",     "grey",     "hill",     "wood",   "stone",  "rich",
    "long",    "little", "baker",  "cook",    "miller",   "smith",    "carter",   "turner", "walker", "hall",
    "lee",     "rice",   "price",  "page",    "bell",     "ward",     "fox",      "wolf",   "lamb",   "bush",
    "moore",   "lane",   "dean",   "pierce",  "rob",      "ray",      "guy",      "sue",    "pat",    "don",
    "art",     "gene",   "bob",    "penny",   "sandy",    "robin",    "jay",      "drew",   "wade",   "max",
    "nick",    "victor", "earl",   "duke",    "prince",   "noble",    "sterling", "bishop", "porter", "fisher",
    "mason",   "weaver", "taylor", "potter",  "hunt",     "wells",    "banks",    "rivers", "woods",  "christian",
    "english", "french", "german", "spanish", "american", "canadian", "god"};

// The tables overlap on purpose of lookup only: "court" is here and among the street words,
// "amendment" here and among the numbered references. One word can therefore pass several tests,
// and a caller has to choose which to ask first.
constexpr std::array<std::string_view, 34> kInstitutionWords{
    "court",     "courts",     "county",     "university", "college",     "hospital",   "clinic",
    "center",    "centre",     "department", "agency",     "corporation", "corp",       "company",
    "inc",       "llc",        "llp",        "bank",       "association", "commission", "council",
    "institute", "foundation", "ministry",   "authority",  "district",    "circuit",    "township",
    "act",       "amendment",  "treaty",     "convention", "regulations", "statute"};

// Places whose names English word lists also hold in lower case: "New York", "West Virginia".
constexpr std::array<std::string_view, 8> kPlaceWords{"boston", "jersey", "louis",    "orleans",
                                                      "vegas",  "wales",  "virginia", "york"};

// The last word of a street's name after a house number: "18 Birch Street", "22 Oak Avenue".
constexpr std::array<std::string_view, 16> kStreetWords{"street",    "avenue", "road",  "drive",  "lane",    "court",
                                                        "boulevard", "way",    "place", "circle", "parkway", "terrace",
                                                        "highway",   "trail",  "pike",  "square"};

// Words that keep their capital before a number: "Rule 12", "Exhibit 4".
constexpr std::array<std::string_view, 27> kNumberedReferenceWords{
    "rule",      "rules", "exhibit", "exhibits",      "topic",    "section", "article", "chapter", "paragraph",
    "count",     "claim", "title",   "schedule",      "appendix", "tab",     "docket",  "volume",  "part",
    "amendment", "form",  "bates",   "interrogatory", "request",  "figure",  "table",   "room",    "bed"};

// These count as common without asking the lexicon. Any other word this short, "i" included,
// depends on what the lexicon holds.
constexpr std::array<std::string_view, 27> kShortCommonWords{"a",  "an", "am", "as", "at", "be", "by", "do", "go",
                                                             "he", "if", "in", "is", "it", "me", "my", "no", "of",
                                                             "oh", "ok", "on", "or", "so", "to", "up", "us", "we"};

// Articles, pronouns, prepositions, conjunctions and auxiliaries: the words of the sentence around
// a name, never a part of it ("Spoke With Maria About The Roof", "Bank Of America").
constexpr std::array<std::string_view, 84> kFunctionWords{
    "a",       "an",      "the",   "this",   "that",    "these",  "those",  "his",     "her",     "its",    "our",
    "their",   "your",    "my",    "i",      "me",      "you",    "he",     "him",     "she",     "it",     "we",
    "us",      "they",    "them",  "who",    "whom",    "which",  "what",   "about",   "above",   "across", "after",
    "against", "along",   "among", "around", "at",      "before", "behind", "below",   "between", "by",     "during",
    "for",     "from",    "in",    "into",   "of",      "off",    "on",     "onto",    "over",    "per",    "since",
    "than",    "through", "to",    "toward", "towards", "under",  "until",  "upon",    "via",     "with",   "within",
    "without", "and",     "but",   "or",     "nor",     "so",     "if",     "because", "while",   "is",     "are",
    "was",     "were",    "be",    "been",   "has",     "have",   "had"};

// Commands that are complete in one word; those of two words are in the pairs below, as "mark" or
// "line" alone is no command.
constexpr std::array<std::string_view, 4> kSpokenPunctuationWords{"comma", "colon", "semicolon", "period"};

// Both halves in spoken order and in lower case.
struct WordPair {
  std::string_view first;
  std::string_view second;
};
// Every word of these pairs and of the single-word commands above is repeated in kNotAfterModal. A
// command added here needs its words added there too, or "May" before it would read as a verb.
constexpr std::array<WordPair, 6> kSpokenPunctuationPairs{{{"question", "mark"},
                                                           {"next", "line"},
                                                           {"next", "paragraph"},
                                                           {"full", "stop"},
                                                           {"new", "line"},
                                                           {"new", "paragraph"}}};

// Words after "may", "can" or "will" that make it a month, a name or part of a spoken command.
constexpr std::array<std::string_view, 12> kNotAfterModal{
    "new", "line", "next", "mark", "full", "stop", "comma", "colon", "period", "question", "semicolon", "paragraph"};

// "may" is also a month and "will" also a name, so membership alone decides nothing; is_modal_use
// looks at the next word as well.
constexpr std::array<std::string_view, 3> kModalWords{"may", "can", "will"};

// Shared by the splitting of a text and by is_common_word. The two must agree: a joiner known only
// to the splitter would stay inside a part and make common_word_part refuse it as a non-letter.
bool is_word_joiner(char32_t ch) { return ch == U'\'' || ch == U'\u2019' || ch == U'-'; }

// True for an empty part as well; both callers test for emptiness themselves.
bool all_ascii_digits(std::string_view part) {
  return std::ranges::all_of(part, [](char c) { return text::is_ascii_digit(c); });
}

// Capital first character and no other capital.
bool starts_title_case(std::string_view part) {
  bool first = true;
  for (std::size_t pos = 0; pos < part.size();) {
    const utf8::CharAt c = utf8::char_at(part, pos);
    // One comparison covers both rules: the first character must be a capital and later ones must
    // not be. "Smith" passes, "McKay" fails at its K and "3rd" at its first character.
    if (text::is_uppercase(c.ch) != first) return false;
    first = false;
    pos = c.end();
  }
  return true;
}

// Judges one piece of a word between joiners. Empty pieces pass, so a doubled or leading joiner
// does not by itself make a word uncommon.
bool common_word_part(std::string_view part, const vocabulary::WordLists& lexicon) {
  if (part.empty() || all_ascii_digits(part)) return true;
  // The check runs over bytes, so a piece with an accented letter, or one mixing letters and
  // digits such as "b12", is uncommon whatever the lexicon holds.
  if (!std::ranges::all_of(part, [](char c) { return text::is_ascii_letter(c); })) return false;
  return text::contains_word(kShortCommonWords, part) || lexicon.is_english_word(part);
}

}  // namespace

std::vector<CaseWord> split_case_words(std::string_view text) { return text::collect_words(text, is_word_joiner); }

bool is_title_case_word(std::string_view word) {
  // Counts characters, not bytes, so a single accented capital is still too short.
  if (utf8::scalar_count(word) < 2) return false;
  const bool hyphenated = word.find('-') != std::string_view::npos;
  std::size_t from = 0;
  while (true) {
    const std::size_t dash = word.find('-', from);
    const std::string_view part = word.substr(from, dash == std::string_view::npos ? dash : dash - from);
    // The exemption needs a hyphen somewhere in the word: the "19" of "Covid-19" is skipped, while
    // "19" on its own goes on to fail the capital test.
    const bool skipped = hyphenated && (part.empty() || all_ascii_digits(part));
    // starts_title_case accepts an empty part because its loop never runs, hence the separate test
    // for emptiness.
    if (!skipped && (part.empty() || !starts_title_case(part))) return false;
    if (dash == std::string_view::npos) break;
    from = dash + 1;
  }
  // Parts of a single capital pass the loop above, so "A-B" gets this far and is refused here for
  // want of a lowercase letter.
  for (std::size_t pos = 0; pos < word.size();) {
    const utf8::CharAt c = utf8::char_at(word, pos);
    if (text::is_lowercase(c.ch)) return true;
    pos = c.end();
  }
  return false;
}

// Expects an offset no greater than the length of the text. In `Done. "Maria` the walk from the M
// passes the quote and the space, stops at the dot and gives true; after a comma it gives false.
bool is_sentence_start(std::string_view text, std::size_t offset) {
  std::size_t pos = offset;
  while (pos > 0) {
    // Reading single bytes is enough in UTF-8, because no byte of a longer character equals one of
    // these ASCII marks.
    const char c = text[pos - 1];
    if (c != ' ' && c != '\t' && c != '"' && c != '\'' && c != '(') break;
    --pos;
  }
  if (pos == 0) return true;
  const char c = text[pos - 1];
  return c == '\n' || c == '.' || c == '!' || c == '?';
}

// One uncommon part makes the whole word uncommon. "do-it" passes through its two short words,
// "24" through its digits, and an empty word counts as common.
bool is_common_word(std::string_view lower, const vocabulary::WordLists& lexicon) {
  if (text::contains_word(kShortCommonWords, lower)) return true;
  std::size_t part_start = 0;
  std::size_t pos = 0;
  while (pos < lower.size()) {
    const utf8::CharAt c = utf8::char_at(lower, pos);
    if (is_word_joiner(c.ch)) {
      if (!common_word_part(lower.substr(part_start, pos - part_start), lexicon)) return false;
      // Continues after the whole joiner, since U+2019 takes three bytes where the others take
      // one.
      part_start = c.end();
    }
    pos = c.end();
  }
  // The last part has no joiner behind it, so the loop leaves it to this call; a word without
  // joiners is judged here in full.
  return common_word_part(lower.substr(part_start), lexicon);
}

bool is_title_word(std::string_view lower) { return text::contains_word(kTitleWords, lower); }
bool is_group_noun(std::string_view lower) { return text::contains_word(kGroupNouns, lower); }
bool is_calendar_word(std::string_view lower) { return text::contains_word(kCalendarWords, lower); }
// Calendar words are included, so a caller that must tell "may" from "mark" has to ask
// is_calendar_word first.
bool is_name_like_word(std::string_view lower) {
  return is_calendar_word(lower) || text::contains_word(kNameLikeWords, lower);
}
bool is_institution_word(std::string_view lower) { return text::contains_word(kInstitutionWords, lower); }
bool is_place_word(std::string_view lower) { return text::contains_word(kPlaceWords, lower); }
bool is_street_word(std::string_view lower) { return text::contains_word(kStreetWords, lower); }
bool is_numbered_reference_word(std::string_view lower) { return text::contains_word(kNumberedReferenceWords, lower); }
bool is_spoken_punctuation_word(std::string_view lower) { return text::contains_word(kSpokenPunctuationWords, lower); }
bool is_function_word(std::string_view lower) { return text::contains_word(kFunctionWords, lower); }

// The result views either the argument's own bytes or a string literal, so it must not outlive the
// argument. Only one clitic is removed.
std::string_view without_clitic(std::string_view lower) {
  // "can't", "won't", "shan't": the stem before "n't" is no word of its own.
  constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kShortenedStems{
      {{"ca", "can"}, {"wo", "will"}, {"sha", "shall"}}};
  for (const std::string_view apostrophe : {std::string_view("'"), std::string_view("\u2019")}) {
    // Looks for the last apostrophe because a clitic stands at the end; "o'clock" finds one too,
    // but "clock" is no ending and the word comes back whole.
    const std::size_t at = lower.rfind(apostrophe);
    // An apostrophe at the very start leaves no stem, so such a word is not cut down to nothing.
    if (at == std::string_view::npos || at == 0) continue;
    const std::string_view clitic = lower.substr(at + apostrophe.size());
    // In "didn't" the apostrophe is at 4, the n before it goes too, and the stem is the first 3
    // bytes, "did". For "can't" that leaves "ca", which the table turns into "can". The bound on
    // the position keeps "n't" from giving an empty stem.
    if (clitic == "t" && at > 1 && lower[at - 1] == 'n') {
      const std::string_view stem = lower.substr(0, at - 1);
      for (const auto& [shortened, full] : kShortenedStems) {
        if (stem == shortened) return full;
      }
      return stem;
    }
    for (const std::string_view ending : {"s", "re", "ve", "ll", "d", "m"}) {
      if (clitic == ending) return lower.substr(0, at);
    }
  }
  return lower;
}

// Holds a view of the text and a reference to the lexicon, so both must outlive this object.
CaseText::CaseText(std::string_view text, const vocabulary::WordLists& lexicon)
    : text_(text), words_(split_case_words(text)), lexicon_(lexicon) {
  // Only the lowercase form changes. The written text and the offsets keep the clitic, so the
  // title-case test still sees "Maria's" while the name test sees "maria".
  for (CaseWord& word : words_) {
    const std::string_view stem = without_clitic(word.lower);
    // The stem may view the very string being replaced, so it is copied into a new one before the
    // assignment.
    if (stem.size() != word.lower.size() || stem != word.lower) word.lower = std::string(stem);
  }
}

// Needs i below j, or the unsigned length wraps round. Words lying between the two would be part
// of the gap and fail the test, so in effect only neighbours pass.
bool CaseText::only_spaces_between(std::size_t i, std::size_t j) const {
  const std::string_view gap = text_.substr(words_[i].end, words_[j].start - words_[i].end);
  return std::ranges::all_of(gap, [](char c) { return c == ' '; });
}

// Order counts: "question mark" matches and "mark question" does not. A comma or a line feed
// between the words also rules the pair out.
bool CaseText::is_spoken_punctuation_pair(std::size_t i, std::size_t j) const {
  if (!only_spaces_between(i, j)) return false;
  return std::ranges::any_of(kSpokenPunctuationPairs, [&](const WordPair& pair) {
    return words_[i].lower == pair.first && words_[j].lower == pair.second;
  });
}

// Works on stems, so "can't" and "won't" are tested as "can" and "will".
bool CaseText::is_modal_use(std::size_t i) const {
  // The bounds check has to come before the gap test, which reads word i + 1.
  if (!text::contains_word(kModalWords, words_[i].lower) || i + 1 >= words_.size() || !only_spaces_between(i, i + 1)) {
    return false;
  }
  const std::string& next = words_[i + 1].lower;
  // A name after the word speaks for a name or a month: in "Will Smith" the next word is
  // name-like, so "Will" is not taken as a verb.
  return is_common(i + 1) && !is_first_name(next) && !is_name_like_word(next) &&
         !text::contains_word(kNotAfterModal, next);
}

// An ordinary word needs to be a first name as well, while a word the lexicon does not know
// qualifies by its capital alone. "Maria's" is looked up by its stem.
bool CaseText::is_probable_name(std::size_t i) const {
  return is_title_case(i) && !is_title_word(words_[i].lower) && !is_modal_use(i) &&
         (!is_common(i) || is_first_name(words_[i].lower));
}

}  // namespace ferrowhistle::cleanup
