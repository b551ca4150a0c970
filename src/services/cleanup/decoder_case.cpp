#include "services/cleanup/decoder_case.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/log.h"
#include "services/cleanup/case_words.h"
#include "services/cleanup/first_names.h"
#include "services/cleanup/sentence_words.h"
#include "services/cleanup/term_set.h"
#include "services/cleanup/word_classes.h"
#include "services/dictionary/dictionary_state.h"
#include "services/expander/spoken_names.h"
#include "services/vocabulary/word_tests.h"
#include "util/text_case.h"
#include "util/unicode_class.h"
#include "util/utf8.h"
#include "util/words.h"

namespace ferrowhistle::cleanup {

namespace {

constexpr log::Logger kLog{"ferrowhistle::services::cleanup"};

bool has_capital(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::CharAt c = utf8::char_at(text, pos);
    if (text::is_uppercase(c.ch)) return true;
    pos = c.end();
  }
  return false;
}

bool fires(const CaseText& words, std::span<const std::string> spoken_names) {
  const std::size_t n = words.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (!words.is_title_case(i) || words.at_sentence_start(i)) continue;
    if (is_spoken_punctuation_word(words[i].lower) || (i + 1 < n && words.is_spoken_punctuation_pair(i, i + 1)) ||
        (i > 0 && words.is_spoken_punctuation_pair(i - 1, i))) {
      return true;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (words[i].lower != "insert") continue;
    for (const std::string& name : spoken_names) {
      const std::vector<std::string_view> parts = text::split_words(name);
      if (parts.empty() || i + parts.size() >= n) continue;
      bool equal = true;
      bool capital = false;
      for (std::size_t k = 0; k < parts.size() && equal; ++k) {
        equal = words[i + 1 + k].lower == text::lowercase_full(parts[k]);
        capital = capital || words.is_title_case(i + 1 + k);
      }
      if (equal && capital) return true;
    }
  }
  return false;
}

// "period" or "full stop" as a whole word (ASCII letters and digits count as word characters)
// at pos.
bool spoken_stop_at(std::string_view text, std::size_t pos, std::string_view word) {
  if (pos + word.size() > text.size() || !text::ascii_iequals(text.substr(pos, word.size()), word)) return false;
  const std::size_t after = pos + word.size();
  return (pos == 0 || !text::is_ascii_alnum(text[pos - 1])) &&
         (after == text.size() || !text::is_ascii_alnum(text[after]));
}

// Sentences, each ending after ". " (or "!", "?"), a line feed, or the spoken "period" or "full
// stop" with any "," or "." right after it. Concatenated they give the text back.
std::vector<std::string_view> sentence_segments(std::string_view text) {
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    std::size_t boundary = 0;
    if ((c == '.' || c == '!' || c == '?') && (pos + 1 == text.size() || text[pos + 1] == ' ')) {
      boundary = pos + 1;
    } else if (c == '\n') {
      boundary = pos + 1;
    } else {
      for (std::string_view word : {std::string_view("period"), std::string_view("full stop")}) {
        if (!spoken_stop_at(text, pos, word)) continue;
        boundary = pos + word.size();
        while (boundary < text.size() && (text[boundary] == ',' || text[boundary] == '.')) ++boundary;
        break;
      }
    }
    if (boundary == 0) {
      ++pos;
      continue;
    }
    segments.push_back(text.substr(start, boundary - start));
    start = pos = boundary;
  }
  if (start < text.size()) segments.push_back(text.substr(start));
  return segments;
}

// The longest place's name the table holds, in words ("Salt Lake City").
constexpr std::size_t kPlaceNameWords = 4;

// Capitalised words after a preposition that spell a place's name of several words ("In Green
// Bay", "To Salt Lake City"): where every word came capitalised, its capitals are the name's.
std::vector<bool> place_names(const CaseText& words) {
  std::vector<bool> kept(words.size(), false);
  for (std::size_t i = 1; i + 1 < words.size(); ++i) {
    if (!words.is_title_case(i) || !is_preposition(words[i - 1].lower) || !words.only_spaces_between(i - 1, i)) {
      continue;
    }
    std::string key = words[i].lower;
    std::size_t last = i;
    std::size_t found = i;
    while (last + 1 < words.size() && last + 1 < i + kPlaceNameWords && words.is_title_case(last + 1) &&
           words.only_spaces_between(last, last + 1)) {
      key += "_" + words[++last].lower;
      if (word_classes(key).place_name) found = last;
    }
    for (std::size_t k = i; found > i && k <= found; ++k) kept[k] = true;
  }
  return kept;
}

// Words that spell a dictionary term with its capitals exactly ("Blue Sky").
std::vector<bool> protected_words(const CaseText& words, std::span<const std::string> case_terms) {
  std::vector<bool> kept(words.size(), false);
  for (const std::string& term : case_terms) {
    const std::vector<std::string_view> parts = text::split_words(term);
    if (parts.empty()) continue;
    std::size_t i = 0;
    while (i + parts.size() <= words.size()) {
      bool match = true;
      for (std::size_t k = 0; k < parts.size() && match; ++k) match = words[i + k].text == parts[k];
      if (!match) {
        ++i;
        continue;
      }
      for (std::size_t k = i; k < i + parts.size(); ++k) kept[k] = true;
      i += parts.size();
    }
  }
  return kept;
}

class SegmentRepair {
 public:
  SegmentRepair(std::string_view segment, const CaseRepairInputs& inputs, const vocabulary::WordLists& lexicon)
      : words_(segment, lexicon), inputs_(inputs) {}

  std::string run() {
    const std::size_t n = words_.size();
    protected_ = protected_words(words_, inputs_.case_terms);
    places_ = place_names(words_);
    spoken_.assign(n, false);
    marked_.assign(n, false);
    all_capitalised_ = true;
    for (std::size_t i = 0; i < n && all_capitalised_; ++i) {
      all_capitalised_ = !text::is_lowercase(utf8::char_at(words_[i].text, 0).ch);
    }
    for (std::size_t i = 0; i < n; ++i) {
      spoken_[i] = is_spoken_punctuation_word(words_[i].lower) ||
                   (i + 1 < n && words_.is_spoken_punctuation_pair(i, i + 1)) ||
                   (i > 0 && words_.is_spoken_punctuation_pair(i - 1, i));
    }
    decide();
    keep_runs_together();
    keep_street_names();
    if (std::ranges::none_of(marked_, [](bool marked) { return marked; })) return std::string(words_.text());
    return lowercase_marked();
  }

 private:
  void decide() {
    bool after_name = false;
    for (std::size_t i = 0; i < words_.size(); ++i) {
      if (!words_.is_title_case(i)) {
        marked_[i] = all_capitalised_ && words_[i].text == "A" && !words_.at_sentence_start(i) && reads_as_article(i);
        after_name = false;
        continue;
      }
      if (spoken_[i]) {
        marked_[i] = !words_.at_sentence_start(i);
        after_name = false;
        continue;
      }
      // "Her Sister In San Antonio": a title lends its capital to a name, not to a function word.
      const bool after_title = i > 0 && is_title_word(words_[i - 1].lower) && !is_function_word(words_[i].lower);
      if (after_title || (after_name && i > 0 && words_.only_spaces_between(i - 1, i))) {
        const bool dear_group = words_[i - 1].lower == "dear" && is_group_noun(words_[i].lower);
        if (!dear_group) {
          after_name = true;
          continue;
        }
      }
      after_name = false;
      marked_[i] = !keeps_capital(i);
    }
  }

  // A word beside a name keeps its capital as a part of it ("Kuala Lumpur", "Okafor Roofing"),
  // unless it is a function word; before a first name only a title is ("Doctor John", not "We Met
  // Maria"); after a name's possessive the word is what the name owns ("Maria's Cell").
  bool keeps_capital(std::size_t i) const {
    const std::size_t n = words_.size();
    const std::string& lower = words_[i].lower;
    const bool spaced_before = i > 0 && words_.only_spaces_between(i - 1, i) && !is_possessive(words_[i - 1].text);
    const bool spaced_after = i + 1 < n && words_.only_spaces_between(i, i + 1);
    return words_.at_sentence_start(i) || holds_run(i) || !words_.is_common(i) || name_like_use(i) ||
           (!is_function_word(lower) &&
            ((spaced_before && name_beside(i - 1) && can_follow_name(i)) ||
             (spaced_after && name_beside(i + 1) && (is_title_word(lower) || !is_first_name(words_[i + 1].lower)))));
  }

  // A capital "A" inside a title-case sentence is the article before a word that can follow one
  // ("Sent A Letter"), and the letter of a name after a noun ("Coverage A Applies", "Plan A
  // Worked").
  bool reads_as_article(std::size_t i) const {
    if (i + 1 >= words_.size() || !words_.only_spaces_between(i, i + 1)) return false;
    const std::string& next = words_[i + 1].lower;
    if (is_closed_class(next)) return false;
    const WordClasses after = word_classes(next);
    if (after.known() && !after.noun && !after.adjective && !after.adverb && !is_count_word(next)) return false;
    if (i == 0 || !words_.only_spaces_between(i - 1, i)) return true;
    const WordClasses before = word_classes(words_[i - 1].lower);
    return !(before.noun && !before.verb && !before.past_form);
  }

  // A word after a name that can continue it: a noun or an adjective ("Maria Summers", "Okafor
  // Roofing", "New York") or a word the table does not know; not a verb form or an adverb ("Maria
  // Lopez Called", "Maria Again", "Carlos Yesterday", "Linda Outside", "Robert Back").
  bool can_continue_name(std::size_t i) const {
    const std::string& lower = words_[i].lower;
    if (is_time_adverb(lower) || is_closed_class(lower)) return false;
    const WordClasses c = word_classes(lower);
    return !c.known() || c.noun || c.plural || c.adjective;
  }

  // Where every word came capitalised, a word that is never a noun is no surname after a first
  // name ("Sandra Next Week"); where the others came lowercase its capital says it is one.
  bool can_follow_name(std::size_t i) const {
    if (!can_continue_name(i)) return false;
    if (!all_capitalised_ || !is_first_name(words_[i - 1].lower)) return true;
    const WordClasses c = word_classes(words_[i].lower);
    return !c.known() || c.noun || c.plural;
  }

  // Where every word came capitalised, a word that is also a surname ("Page", "Grant") is the
  // sentence's own after a common noun ("The Declarations Page").
  bool name_like_use(std::size_t i) const {
    const std::string& lower = words_[i].lower;
    if (!is_name_like_word(lower) && !is_first_name(lower)) return false;
    if (words_.is_modal_use(i)) return false;
    if (!all_capitalised_ || is_first_name(lower) || is_calendar_word(lower) || i == 0 ||
        !words_.only_spaces_between(i - 1, i)) {
      return true;
    }
    const std::string& before = words_[i - 1].lower;
    const WordClasses c = word_classes(before);
    return !(words_.is_common(i - 1) && !is_name_like_word(before) && !is_first_name(before) &&
             !is_title_word(before) && (c.noun || c.plural));
  }

  // A name whose neighbours may share its capital. Where every word came capitalised, a weekday's
  // or a month's capital says nothing of the word beside it ("Will Be Sent Monday"); where the
  // others came lowercase it does ("filed on Good Friday").
  bool name_beside(std::size_t j) const {
    return words_.is_probable_name(j) && !(all_capitalised_ && is_calendar_word(words_[j].lower));
  }

  // Where every word came capitalised, "Agency" or "Court" is a name's only after another word of
  // the name ("Harbor Insurance Agency", not "At The Agency").
  bool institution_named(std::size_t i) const {
    if (!all_capitalised_) return true;
    const auto name_word = [&](std::size_t k) {
      return k < words_.size() && words_.is_title_case(k) && !spoken_[k] && !is_function_word(words_[k].lower);
    };
    const std::size_t n = words_.size();
    const bool after_name_word = i > 0 && words_.only_spaces_between(i - 1, i) && name_word(i - 1);
    // "Bank Of America"
    const bool of_name = i + 2 < n && words_[i + 1].lower == "of" && words_.only_spaces_between(i, i + 1) &&
                         words_.only_spaces_between(i + 1, i + 2) && name_word(i + 2);
    return after_name_word || of_name;
  }

  // A capital that keeps its whole run: a term, an institution ("Supreme Court"), a place ("New
  // York"), a numbered reference ("Rule 12") or a word no list knows ("Kuala Lumpur"). A person's
  // name, a month or a weekday keeps only its own.
  bool holds_run(std::size_t i) const {
    const std::string& lower = words_[i].lower;
    const bool numbered = is_numbered_reference_word(lower) && i + 1 < words_.size() &&
                          words_.only_spaces_between(i, i + 1) && text::is_ascii_digit(words_[i + 1].text.front());
    return protected_[i] || places_[i] || (is_institution_word(lower) && institution_named(i)) ||
           is_place_word(lower) || (inputs_.term_words && inputs_.term_words->contains(lower)) || numbered ||
           (!words_.is_common(i) && !is_first_name(lower) && !is_name_like_word(lower));
  }

  // A capital that holds its run keeps the whole run ("Harbor Mutual Insurance Company"); a
  // function word or a possessive ends the run, and the words around a name are the sentence's
  // ("Spoke With Maria About The Roof", "Called Maria's Cell").
  void keep_runs_together() {
    const std::size_t n = words_.size();
    const auto in_run = [&](std::size_t i) {
      return words_.is_title_case(i) && !spoken_[i] && !is_function_word(words_[i].lower) &&
             (!words_.is_common(i) || can_continue_name(i));
    };
    std::size_t i = 0;
    while (i < n) {
      if (!in_run(i)) {
        ++i;
        continue;
      }
      std::size_t last = i;
      while (last + 1 < n && in_run(last + 1) && words_.only_spaces_between(last, last + 1) &&
             !is_possessive(words_[last].text)) {
        ++last;
      }
      if (last > i) {
        bool kept_inside = false;
        for (std::size_t k = i; k <= last; ++k)
          kept_inside = kept_inside || (!marked_[k] && !words_.at_sentence_start(k) && holds_run(k));
        if (kept_inside)
          std::fill(marked_.begin() + static_cast<std::ptrdiff_t>(i),
                    marked_.begin() + static_cast<std::ptrdiff_t>(last + 1), false);
      }
      i = last + 1;
    }
  }

  // "At 18 Birch Street": a house number, up to three capitalised words that are no function words
  // and a street word are a place's name, whatever the words are on their own.
  void keep_street_names() {
    const std::size_t n = words_.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
      if (!std::ranges::all_of(words_[i].text, [](char c) { return text::is_ascii_digit(c); })) continue;
      for (std::size_t last = i + 1; last < n && last <= i + 4; ++last) {
        if (!words_.is_title_case(last) || spoken_[last] || is_function_word(words_[last].lower) ||
            !words_.only_spaces_between(last - 1, last)) {
          break;
        }
        if (last > i + 1 && is_street_word(words_[last].lower)) {
          std::fill(marked_.begin() + static_cast<std::ptrdiff_t>(i + 1),
                    marked_.begin() + static_cast<std::ptrdiff_t>(last + 1), false);
          break;
        }
      }
    }
  }

  // Lowercases the first character of every hyphen-separated part of each marked word.
  std::string lowercase_marked() const {
    const std::string_view text = words_.text();
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t i = 0; i < words_.size(); ++i) {
      if (!marked_[i]) continue;
      std::size_t part = words_[i].start;
      while (part < words_[i].end) {
        const utf8::CharAt first = utf8::char_at(text, part);
        out.append(text.substr(copied, part - copied));
        text::push_mapped_chars(out, text::lower_mapping(first.ch));
        copied = first.end();
        const std::size_t dash = text.find('-', copied);
        if (dash == std::string_view::npos || dash >= words_[i].end) break;
        part = dash + 1;
      }
    }
    out.append(text.substr(copied));
    return out;
  }

  CaseText words_;
  const CaseRepairInputs& inputs_;
  std::vector<bool> protected_;
  std::vector<bool> places_;
  std::vector<bool> spoken_;
  std::vector<bool> marked_;
  bool all_capitalised_ = false;
};

std::vector<std::string> read_spoken_names(const DatabaseSlot& db) {
  auto connection = db->lock();
  if (!*connection) return {};
  auto index = expander::query_spoken_names(**connection);
  if (!index) return {};
  std::vector<std::string> names;
  names.reserve(index->size());
  for (auto& entry : *index) names.push_back(entry.first);
  return names;
}

std::vector<std::string> read_case_terms(const DatabaseSlot& db) {
  auto connection = db->lock();
  if (!*connection) return {};
  auto rows = dictionary::load_active_dictionary_terms(**connection);
  if (!rows) return {};
  std::vector<std::string> terms;
  for (database::DictionaryTerm& row : *rows) {
    if (has_capital(row.term)) terms.push_back(std::move(row.term));
  }
  return terms;
}

}  // namespace

bool ends_with_spoken_stop(std::string_view segment) {
  while (!segment.empty() && (segment.back() == ',' || segment.back() == '.' || segment.back() == ' ')) {
    segment.remove_suffix(1);
  }
  for (const std::string_view word : {std::string_view("period"), std::string_view("full stop")}) {
    if (segment.size() >= word.size() && spoken_stop_at(segment, segment.size() - word.size(), word)) return true;
  }
  return false;
}

bool every_word_capitalised(std::string_view text) {
  const std::vector<CaseWord> words = split_case_words(text);
  return words.size() > 1 && std::ranges::all_of(words, [](const CaseWord& word) {
           return !text::is_lowercase(utf8::char_at(word.text, 0).ch);
         });
}

bool has_spurious_title_case(std::string_view text, std::span<const std::string> spoken_names) {
  return fires(CaseText(text, vocabulary::embedded_word_lists()), spoken_names);
}

std::string fix_salutation_case(std::string_view text) {
  const std::vector<CaseWord> words = split_case_words(text);
  std::string out(text);
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    const CaseWord& dear = words[i];
    const CaseWord& next = words[i + 1];
    if (dear.lower != "dear" ||
        text.substr(dear.end, next.start - dear.end).find_first_not_of(' ') != std::string_view::npos) {
      continue;
    }
    if (is_sentence_start(text, dear.start) && is_title_case_word(next.text) && is_group_noun(next.lower) &&
        text::is_ascii_upper(out[next.start])) {
      out[next.start] = text::ascii_lower(out[next.start]);
    }
    // "Dear MR. Smith" / "Dear MR, Smith" -> "Dear Mr. Smith"
    constexpr std::array<std::string_view, 4> kShoutedTitles{"MR", "MS", "DR", "MRS"};
    if (std::ranges::find(kShoutedTitles, next.text) == kShoutedTitles.end() || next.end + 2 >= text.size()) continue;
    const std::string_view mark = text.substr(next.end, 2);
    if ((mark != ". " && mark != ", ") || !text::is_uppercase(utf8::char_at(text, next.end + 2).ch)) continue;
    for (std::size_t k = next.start + 1; k < next.end; ++k) out[k] = text::ascii_lower(out[k]);
    out[next.end] = '.';
  }
  return out;
}

std::string repair_title_case(std::string_view text, const CaseRepairInputs& inputs,
                              const vocabulary::WordLists& lexicon) {
  std::string out;
  out.reserve(text.size());
  // A take whose every word came capitalised and that a spoken mark triggered is title case
  // throughout: the sentence after a spoken "period" ("... Period She Will Email The Page") is
  // repaired with the one before it, though it holds no spoken mark of its own.
  const bool whole_take = every_word_capitalised(text) && fires(CaseText(text, lexicon), inputs.spoken_names);
  bool after_spoken_stop = false;
  for (std::string_view segment : sentence_segments(text)) {
    const bool repair = (whole_take && after_spoken_stop) || fires(CaseText(segment, lexicon), inputs.spoken_names);
    after_spoken_stop = ends_with_spoken_stop(segment);
    if (repair) {
      out += fix_salutation_case(SegmentRepair(segment, inputs, lexicon).run());
    } else {
      out += fix_salutation_case(segment);
    }
  }
  return out;
}

std::string repair_decoder_case(std::string_view text, const DatabaseSlot& db, TermSetCache& term_set) {
  return repair_decoder_case(text, db, term_set, vocabulary::embedded_word_lists());
}

std::string repair_decoder_case(std::string_view text, const DatabaseSlot& db, TermSetCache& term_set,
                                const vocabulary::WordLists& lexicon) {
  if (!utf8::is_valid(text)) return repair_decoder_case(utf8::sanitize(text), db, term_set, lexicon);
  if (!has_capital(text)) return std::string(text);
  CaseRepairInputs inputs;
  inputs.spoken_names = read_spoken_names(db);
  if (!fires(CaseText(text, lexicon), inputs.spoken_names)) return fix_salutation_case(text);
  inputs.case_terms = read_case_terms(db);
  inputs.term_words = term_set.load(db);
  std::string repaired = repair_title_case(text, inputs, lexicon);
  if (repaired != text) kLog.info("Decoder title case removed from the take");
  return repaired;
}

}  // namespace ferrowhistle::cleanup
