#include "services/cleanup/spelled_letters.h"

#include <algorithm>
#include <array>
#include <utility>

#include "services/cleanup/spoken_marks.h"
#include "services/vocabulary/phonetic.h"
#include "services/vocabulary/word_lists.h"
#include "services/vocabulary/word_tests.h"
#include "util/text_case.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::cleanup {

namespace {

struct PhoneticWord {
  std::string_view word;
  char letter;
};
constexpr std::array<PhoneticWord, 29> kPhoneticLetters{{
    {"alpha", 'a'},   {"alfa", 'a'},   {"bravo", 'b'},  {"charlie", 'c'},  {"delta", 'd'},   {"echo", 'e'},
    {"foxtrot", 'f'}, {"golf", 'g'},   {"hotel", 'h'},  {"india", 'i'},    {"juliet", 'j'},  {"juliett", 'j'},
    {"kilo", 'k'},    {"lima", 'l'},   {"mike", 'm'},   {"november", 'n'}, {"oscar", 'o'},   {"papa", 'p'},
    {"quebec", 'q'},  {"romeo", 'r'},  {"sierra", 's'}, {"tango", 't'},    {"uniform", 'u'}, {"victor", 'v'},
    {"whiskey", 'w'}, {"whisky", 'w'}, {"xray", 'x'},   {"yankee", 'y'},   {"zulu", 'z'},
}};

// Two words heard for one spelling-alphabet word.
struct PhoneticPair {
  std::string_view first;
  std::string_view second;
  char letter;
};
constexpr std::array<PhoneticPair, 2> kPhoneticPairs{{{"x", "ray", 'x'}, {"fox", "trot", 'f'}}};

// Tested in this order, so "semicolon" wins over "colon".
constexpr std::array<std::string_view, 4> kSpelledPunctuationNames{"semicolon", "period", "comma", "colon"};

constexpr std::size_t kMaxLetters = 40;

// How far apart, in phonetic distance, a written name and the spelled word may sound and still be
// the same name ("Catherine" and "Kathryn").
constexpr float kSameNameDistance = 0.5F;

struct Letter {
  char ch;  // lowercase
  bool capital;
};

bool is_gap_char(char32_t ch, bool dots_allowed) {
  switch (ch) {
    case U'\t':
    case U' ':
    case U',':
    case U'-':
    case U':':
    case U';':
    case U'\u2010':
    case U'\u2011':
      return true;
    case U'.':
      return dots_allowed;
    default:
      return false;
  }
}

bool is_single_ascii_letter(std::string_view text) { return text.size() == 1 && text::is_ascii_letter(text[0]); }

bool only_spaces_or_tabs(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c == ' ' || c == '\t'; });
}

class SpanFinder {
 public:
  SpanFinder(std::string_view text, const vocabulary::WordLists& lexicon)
      : text_(text), words_(split_spelling_words(text)), lexicon_(lexicon) {}

  std::vector<SpelledSpan> run() {
    std::vector<SpelledSpan> spans;
    std::size_t search = 0;
    while (true) {
      std::size_t s = search;
      while (s < words_.size() && words_[s].lower != "spell") ++s;
      if (s == words_.size()) break;
      if (auto found = read_span(s, search)) {
        spans.push_back(std::move(found->span));
        search = found->last_word + 1;
      } else {
        search = s + 1;
      }
    }
    return spans;
  }

 private:
  struct Found {
    SpelledSpan span;
    std::size_t last_word;
  };

  std::string_view gap(std::size_t i, std::size_t j) const {
    return text_.substr(words_[i].end, words_[j].start - words_[i].end);
  }
  bool gap_ok(std::size_t i, std::size_t j, bool dots = false) const { return is_spelling_gap(gap(i, j), dots); }
  bool word_is(std::size_t i, std::string_view lower) const { return i < words_.size() && words_[i].lower == lower; }

  // The letter of a single ASCII letter or a spelling-alphabet word.
  std::optional<char> plain_letter(std::size_t i) const {
    if (is_single_ascii_letter(words_[i].text)) return text::ascii_lower(words_[i].text[0]);
    return phonetic_letter(words_[i].lower);
  }

  std::optional<Found> read_span(std::size_t s, std::size_t floor) {
    // Keyword forms: "all caps spell", "cap spell", "spell that", "spell all caps".
    std::size_t first_word = s;
    bool all_caps = false;
    if (s >= floor + 2 && word_is(s - 2, "all") && word_is(s - 1, "caps") && gap_ok(s - 2, s - 1) && gap_ok(s - 1, s)) {
      all_caps = true;
      first_word = s - 2;
    } else if (s >= floor + 1 && word_is(s - 1, "cap") && gap_ok(s - 1, s)) {
      first_word = s - 1;
    }
    std::size_t last = s;
    if (word_is(last + 1, "that") && gap_ok(last, last + 1)) ++last;
    if (word_is(last + 1, "all") && word_is(last + 2, "caps") && gap_ok(last, last + 1) && gap_ok(last + 1, last + 2)) {
      all_caps = true;
      last += 2;
    }

    letters_.clear();
    bool first = true;
    bool only_a_or_i = true;
    bool pending_capital = false;
    bool dot_mode = false;
    std::optional<std::size_t> single_letter_before;  // set while the last word read was a single letter
    std::size_t candidate = last + 1;
    while (letters_.size() < kMaxLetters && candidate < words_.size()) {
      if (!gap_ok(last, candidate, dot_mode)) {
        const std::string_view between = gap(last, candidate);
        if (first || letters_.size() != 1 || !is_spelling_gap(between, true) ||
            between.find('.') == std::string_view::npos) {
          break;
        }
        dot_mode = true;
      }
      const std::size_t before = last;
      const bool has_next = candidate + 1 < words_.size();
      const bool next_gap_ok = has_next && gap_ok(candidate, candidate + 1, dot_mode);
      bool single_letter = false;
      if ((word_is(candidate, "cap") || word_is(candidate, "capital")) && next_gap_ok) {
        // "cap M": a capital letter. A letter other than a or i counts as spelling, as it does
        // for lowercase letters.
        const std::optional<char> letter = plain_letter(candidate + 1);
        if (!letter) break;
        letters_.push_back({*letter, true});
        if (*letter != 'a' && *letter != 'i') only_a_or_i = false;
        last = candidate + 1;
      } else if (const std::optional<char> pair = next_gap_ok ? phonetic_pair(candidate) : std::nullopt) {
        letters_.push_back({*pair, false});
        only_a_or_i = false;
        last = candidate + 1;
      } else if (is_single_ascii_letter(words_[candidate].text)) {
        const char letter = text::ascii_lower(words_[candidate].text[0]);
        letters_.push_back({letter, pending_capital});
        pending_capital = false;
        if (letter != 'a' && letter != 'i') only_a_or_i = false;
        single_letter = true;
        last = candidate;
      } else if (const std::optional<char> letter = phonetic_letter(words_[candidate].lower)) {
        letters_.push_back({*letter, pending_capital});
        pending_capital = false;
        only_a_or_i = false;
        last = candidate;
      } else if (const std::optional<std::string> run = parse_letter_run(words_[candidate].text)) {
        pending_capital = append_run(*run, run_weight(candidate, dot_mode), pending_capital);
        only_a_or_i = false;
        last = candidate;
      } else {
        break;
      }
      single_letter_before = single_letter ? std::optional(before) : std::nullopt;
      first = false;
      candidate = last + 1;
    }
    // The word just said, which the letters may spell ("Anna spell A N N A"); a last "I" that
    // completes it is a letter, not the pronoun ("Kowalski spell K O W A L S K I and").
    const bool word_said = first_word > floor;
    if (single_letter_before && !(word_said && spells_word(first_word - 1, first_word, joined_letters()))) {
      drop_trailing_article(last, *single_letter_before);
    }
    if (pending_capital) letters_.insert(letters_.end(), {{'c', false}, {'a', false}, {'p', false}});
    if (letters_.size() < 2 || only_a_or_i) return std::nullopt;

    SpelledSpan span;
    span.start = words_[first_word].start;
    span.end = words_[last].end;
    if (dot_mode && keeps_full_stop(span.end)) ++span.end;
    span.trailing = split_spelled_punctuation();
    for (std::size_t i = 0; i < letters_.size(); ++i) {
      const bool upper = i == 0 || all_caps || letters_[i].capital;
      span.word.push_back(upper ? text::ascii_upper(letters_[i].ch) : letters_[i].ch);
    }
    // The spelled word takes the place of the word it spells.
    if (word_said && spells_word(first_word - 1, first_word, span.word)) span.start = words_[first_word - 1].start;
    return Found{std::move(span), last};
  }

  // The word as said, or as the recogniser heard a name ("Brodie" for B R O D Y).
  bool spells_word(std::size_t said, std::size_t next, std::string_view spelled) const {
    if (!only_spaces_or_tabs(gap(said, next))) return false;
    const SpellingWord& word = words_[said];
    if (word.lower == text::ascii_lowercase(spelled)) return true;
    if (!text::is_uppercase(utf8::char_at(word.text, 0).ch)) return false;
    return vocabulary::phonetic_distance(vocabulary::phonetic_key(word.lower),
                                         vocabulary::phonetic_key(text::ascii_lowercase(spelled)), kSameNameDistance)
        .has_value();
  }

  std::string joined_letters() const {
    std::string joined;
    for (const Letter& letter : letters_) joined.push_back(letter.ch);
    return joined;
  }

  std::optional<char> phonetic_pair(std::size_t i) const {
    for (const PhoneticPair& pair : kPhoneticPairs) {
      if (words_[i].lower == pair.first && words_[i + 1].lower == pair.second) return pair.letter;
    }
    return std::nullopt;
  }

  // 3 when more letters follow the run, else 1: how far from its end a "cap" inside the run
  // may stand and still be read as a command.
  std::size_t run_weight(std::size_t i, bool dot_mode) const {
    if (i + 1 >= words_.size() || !gap_ok(i, i + 1, dot_mode)) return 1;
    const std::string_view next = words_[i + 1].text;
    const bool letters_follow =
        is_single_ascii_letter(next) || parse_letter_run(next) || phonetic_letter(words_[i + 1].lower);
    return letters_follow ? 3 : 1;
  }

  // Appends the letters of a run of capitals ("SMITH", or "MCCAPDONALD" heard as one word);
  // returns whether the next letter is to be a capital (the run ended in "cap").
  bool append_run(const std::string& run, std::size_t weight, bool pending_capital) {
    const std::size_t first_index = letters_.size();
    bool ends_in_cap = false;
    if (lexicon_.is_english_word(run)) {
      for (const char c : run) letters_.push_back({c, false});
    } else {
      std::optional<std::size_t> cap;
      for (std::size_t m = 1; m + 3 <= run.size() && !cap; ++m) {
        if (run.compare(m, 3, "cap") == 0 && run.size() - m > 2 && m + 3 + weight >= run.size()) cap = m;
      }
      for (std::size_t k = 0; k < run.size(); ++k) {
        if (cap && k >= *cap && k < *cap + 3) continue;
        letters_.push_back({run[k], cap && k == *cap + 3});
      }
      ends_in_cap = cap && *cap + 3 == run.size();
    }
    if (letters_.size() > first_index) letters_[first_index].capital = letters_[first_index].capital || pending_capital;
    return ends_in_cap;
  }

  // "spell J O N E S a friend": the "a" is the article of the sentence, not a letter.
  void drop_trailing_article(std::size_t& last, std::size_t before) {
    const std::string_view letter = words_[last].text;
    if (letters_.size() < 3 || (letter != "a" && letter != "I") || !only_spaces_or_tabs(gap(before, last)) ||
        last + 1 >= words_.size()) {
      return;
    }
    const SpellingWord& next = words_[last + 1];
    // Before a spoken mark ("K O W A L S K I period") the letter ends the name.
    if (utf8::scalar_count(next.text) < 2 || !text::is_lowercase(utf8::char_at(next.text, 0).ch) ||
        phonetic_letter(next.lower) || !only_spaces_or_tabs(gap(last, last + 1)) ||
        starts_with_spoken_mark(text_.substr(next.start))) {
      return;
    }
    letters_.pop_back();
    last = before;
  }

  // In dot mode the full stop after the last letter belongs to the spelling when the sentence
  // goes on ("S. M. I. T. H. and"), not when it ends ("S. M. I. T. H. Then").
  bool keeps_full_stop(std::size_t end) const {
    if (end >= text_.size() || text_[end] != '.') return false;
    const std::size_t next = utf8::skip_forward(text_, end + 1, [](char32_t ch) { return ch == U' ' || ch == U'\t'; });
    if (next >= text_.size()) return false;
    return text_[next] == ',' || text::is_lowercase(utf8::char_at(text_, next).ch);
  }

  // "S M I T H C O M M A": the spelled word followed by a spoken "comma" for the punctuation
  // pass; a long stem may also end in an English word ("...THENCOMMA" -> " then comma").
  // Returns the trailing text and cuts the letters to the stem.
  std::string split_spelled_punctuation() {
    const std::string joined = joined_letters();
    for (const std::string_view name : kSpelledPunctuationNames) {
      if (!joined.ends_with(name) || joined.size() < name.size() + 3) continue;
      std::size_t stem = joined.size() - name.size();
      std::string trailing = " ";
      if (stem >= 7) {
        for (std::size_t from = 3; stem - from >= 4; ++from) {
          const std::string tail = joined.substr(from, stem - from);
          if (!lexicon_.is_english_word(tail)) continue;
          trailing += tail + " ";
          stem = from;
          break;
        }
      }
      trailing += name;
      letters_.resize(stem);
      return trailing;
    }
    return {};
  }

  std::string_view text_;
  std::vector<SpellingWord> words_;
  const vocabulary::WordLists& lexicon_;
  std::vector<Letter> letters_;
};

}  // namespace

std::vector<SpellingWord> split_spelling_words(std::string_view text) { return text::collect_words(text); }

bool is_spelling_gap(std::string_view gap, bool dots_allowed) {
  if (gap.empty()) return false;
  for (std::size_t pos = 0; pos < gap.size();) {
    const utf8::CharAt c = utf8::char_at(gap, pos);
    if (!is_gap_char(c.ch, dots_allowed)) return false;
    pos = c.end();
  }
  return true;
}

std::optional<char> phonetic_letter(std::string_view lower) {
  for (const PhoneticWord& entry : kPhoneticLetters) {
    if (entry.word == lower) return entry.letter;
  }
  return std::nullopt;
}

std::optional<std::string> parse_letter_run(std::string_view word) {
  if (word.size() < 2 || word.size() > kMaxLetters) return std::nullopt;
  if (!std::ranges::all_of(word, [](char c) { return text::is_ascii_upper(c); })) return std::nullopt;
  return text::ascii_lowercase(word);
}

std::vector<SpelledSpan> spell_out_letters(std::string_view text) {
  return spell_out_letters(text, vocabulary::embedded_word_lists());
}

std::vector<SpelledSpan> spell_out_letters(std::string_view text, const vocabulary::WordLists& lexicon) {
  if (text::ascii_lowercase(text).find("spell") == std::string::npos) return {};
  return SpanFinder(text, lexicon).run();
}

}  // namespace ferrowhistle::cleanup
