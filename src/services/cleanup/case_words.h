#pragma once
// The words of a take as the case repair sees them, and the tests it asks of them: is a word
// written in title case, does it start a sentence, is it an ordinary word, a modal verb or
// probably a name.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "util/words.h"

namespace ferrowhistle::vocabulary {
class WordLists;
}

namespace ferrowhistle::cleanup {

// A word starts at a letter or digit and runs over letters, digits, apostrophes (' and U+2019)
// and hyphens; apostrophes and hyphens at its end do not belong to it.
using CaseWord = text::TextWord;

std::vector<CaseWord> split_case_words(std::string_view text);

// At least two characters; every hyphen-separated part (empty or all-digit parts of a hyphenated
// word aside) starts with a capital and has no other; and at least one lowercase letter. So
// "Follow-Up" and "Covid-19" are title case; "A", "I" and "USA" are not.
bool is_title_case_word(std::string_view word);

// True at offset 0, or when walking back over spaces, tabs, '"', '\'' and '(' reaches the start
// of the text, a line feed, '.', '!' or '?'.
bool is_sentence_start(std::string_view text, std::size_t offset);

// A short function word, or a word whose parts (split at apostrophes and hyphens) are all
// digits, short function words or English words.
bool is_common_word(std::string_view lower, const vocabulary::WordLists& lexicon);

// The fixed word tables, asked with a lowercase word.
bool is_title_word(std::string_view lower);               // "dr", "dear", "saint" ...
bool is_group_noun(std::string_view lower);               // "all", "team", "clients" ...
bool is_calendar_word(std::string_view lower);            // months and weekdays
bool is_name_like_word(std::string_view lower);           // months, weekdays, "mark", "hope" ...
bool is_institution_word(std::string_view lower);         // "court", "university", "act" ...
bool is_place_word(std::string_view lower);               // "york", "jersey", "virginia" ...
bool is_street_word(std::string_view lower);              // "street", "avenue", "road" ...
bool is_numbered_reference_word(std::string_view lower);  // "rule", "exhibit", "room" ...
bool is_spoken_punctuation_word(std::string_view lower);  // "comma", "colon", "semicolon", "period"
bool is_function_word(std::string_view lower);            // "the", "with", "about", "and" ...

// The word without a clitic at its end: "insured's" gives "insured", "didn't" "did", "can't"
// "can", "we'll" "we"; any other word is given back.
std::string_view without_clitic(std::string_view lower);

// The words of one text with the tests that look at a word's neighbours. A word with a clitic is
// read by its stem: its `lower` is the stem's ("Insured's" is as common as "insured", "Maria's"
// is a first name's).
class CaseText {
 public:
  CaseText(std::string_view text, const vocabulary::WordLists& lexicon);

  std::string_view text() const { return text_; }
  std::size_t size() const { return words_.size(); }
  const CaseWord& operator[](std::size_t i) const { return words_[i]; }

  bool is_title_case(std::size_t i) const { return is_title_case_word(words_[i].text); }
  bool at_sentence_start(std::size_t i) const { return is_sentence_start(text_, words_[i].start); }
  bool is_common(std::size_t i) const { return is_common_word(words_[i].lower, lexicon_); }
  // Every byte between words i and j (i < j) is U+0020.
  bool only_spaces_between(std::size_t i, std::size_t j) const;
  // "question mark", "new line", "full stop" ... as words i and j with only spaces between.
  bool is_spoken_punctuation_pair(std::size_t i, std::size_t j) const;
  // "may", "can" or "will" used as a verb: followed, after only spaces, by an ordinary word that
  // is not a name or a spoken command word ("so May we", but not "in May Comma").
  bool is_modal_use(std::size_t i) const;
  // A title-case word that is not a title or a modal verb and is either no ordinary word or a
  // first name.
  bool is_probable_name(std::size_t i) const;

 private:
  std::string_view text_;
  std::vector<CaseWord> words_;
  const vocabulary::WordLists& lexicon_;
};

}  // namespace ferrowhistle::cleanup
