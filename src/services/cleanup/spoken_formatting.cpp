/*
 * Carries out spoken formatting commands by editing a list of words in place: joining neighbours,
 * changing letter case and deleting the command words. Text that contains a command's letters is
 * cut into words with the whitespace after each, and a walk from the left tries a fixed list of
 * rules at every position; the first rule that applies edits the list and says where the walk goes
 * on. The words are then put back together, so whatever no rule touched comes out as it went in. A
 * second, independent path only spells out run-together "nospace" forms as separate words. Both
 * repair invalid UTF-8 first and share one way to reach the English word list.
 */
#include "services/cleanup/spoken_formatting.h"

#include <cstddef>
#include <optional>
#include <vector>

#include "services/cleanup/formatting_neighbours.h"
#include "services/vocabulary/word_lists.h"
#include "services/vocabulary/word_tests.h"
#include "util/text_case.h"
#include "util/text_replace.h"
#include "util/trim.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::cleanup {
namespace {

// Lexicon given by the caller, or the embedded one fetched only when a rule needs it.
class Lexicon {
 public:
  explicit Lexicon(const vocabulary::WordLists* given) : given_(given) {}
  bool is_english_word(std::string_view lowercase_word) const {
    if (given_ == nullptr) return vocabulary::is_english_word(lowercase_word);
    return given_->is_english_word(lowercase_word);
  }

 private:
  // Null selects the embedded list. The pointer is not owned and is copied with the object, so the
  // caller's lists must outlive every copy.
  const vocabulary::WordLists* given_;
};

// --- Word tests of the rules ---------------------------------------------------------------

// Same bytes after A-Z -> a-z; with comma_allowed one trailing "," is ignored.
bool command_word(std::string_view word, std::string_view command, bool comma_allowed) {
  // Just one comma goes: "nospace," still matches "nospace", while "nospace." and "nospace,," do
  // not.
  if (comma_allowed && word.ends_with(',')) word.remove_suffix(1);
  return text::ascii_iequals(word, command);
}

// Looks at the last byte alone, so a closing quote after the full stop hides it. An empty word has
// no punctuation.
bool ends_with_clause_punctuation(std::string_view word) {
  if (word.empty()) return false;
  const char last = word.back();
  return last == '!' || last == ',' || last == '.' || last == ':' || last == ';' || last == '?';
}

// The form in which words are looked up in the word lists: "(Type," becomes "type". A word made up
// of marks alone becomes empty.
std::string normalize_word(std::string_view word) { return text::lowercase_full(text::trim_to_alphanumeric(word)); }

// Leading marks are skipped, so an opening quote before "john" does no harm; "2nd" fails because
// its first alphanumeric is a digit.
bool starts_with_letter(std::string_view word) {
  const std::size_t pos = utf8::skip_forward(word, 0, [](char32_t ch) { return !text::is_alphanumeric(ch); });
  return pos < word.size() && text::is_alphabetic(utf8::char_at(word, pos).ch);
}

// Unlike starts_with_letter, skips nothing: a word that opens with a quote or bracket is judged by
// that mark.
bool first_char_is(std::string_view word, bool (*test)(char32_t)) {
  return !word.empty() && test(utf8::char_at(word, 0).ch);
}

// The tail after the keyword when the word is the keyword followed only by non-alphanumerics.
std::optional<std::string_view> match_keyword_with_punctuation(std::string_view word, std::string_view keyword) {
  // An exact match returns an empty tail, which is not the same as no match: "caps-off" gives "",
  // "caps-off." gives "." and "caps-offs" gives nullopt. The tail is a view into `word`.
  if (!text::ascii_istarts_with(word, keyword)) return std::nullopt;
  const std::string_view tail = word.substr(keyword.size());
  const auto not_alnum = [](char32_t ch) { return !text::is_alphanumeric(ch); };
  if (utf8::skip_forward(tail, 0, not_alnum) != tail.size()) return std::nullopt;
  return tail;
}

// Leading marks and the case of the later letters stay as they are: "(mcDonald" becomes
// "(McDonald". A word without a letter is returned unchanged.
std::string capitalize_first_letter(std::string_view word) {
  const std::size_t pos = utf8::skip_forward(word, 0, [](char32_t ch) { return !text::is_alphabetic(ch); });
  if (pos >= word.size()) return std::string(word);
  const utf8::CharAt c = utf8::char_at(word, pos);
  std::string out(word.substr(0, pos));
  text::push_mapped_chars(out, text::upper_mapping(c.ch));
  out.append(word.substr(c.end()));
  return out;
}

// Tells "John" from "JOHN". Skips the whole first character, which may take several bytes, then
// looks for a-z only.
bool has_lowercase_after_first(std::string_view word) {
  if (word.empty()) return false;
  for (std::size_t i = utf8::char_at(word, 0).len; i < word.size(); ++i) {
    if (word[i] >= 'a' && word[i] <= 'z') return true;
  }
  return false;
}

// True for empty text, so callers check the length themselves.
bool all_ascii_letters(std::string_view text) {
  for (const char ch : text) {
    if (!text::is_ascii_letter(ch)) return false;
  }
  return true;
}

// At least `min_letters` letters and no lowercase letter.
bool letters_without_lowercase(std::string_view text, std::size_t min_letters) {
  // Digits and marks are neither counted nor refused: "F-16" has one letter and fails a minimum of
  // two.
  std::size_t letters = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::CharAt c = utf8::char_at(text, pos);
    if (text::is_lowercase(c.ch)) return false;
    if (text::is_alphabetic(c.ch)) ++letters;
    pos = c.end();
  }
  return letters >= min_letters;
}

// A word and the whitespace up to the next one. A newline in that whitespace is how the rules see
// the end of a line.
struct FormatToken {
  std::string word;
  std::string trailing_whitespace;
};

// Holds the text as an editable token list for a single run. Rules address tokens by index, and
// each erase shifts the indexes after it, so a rule must finish its work on later tokens before it
// removes earlier ones.
class Formatter {
 public:
  Formatter(std::string_view text, Lexicon lexicon) : lexicon_(lexicon) {
    std::size_t pos = utf8::skip_forward(text, 0, text::is_white_space);
    leading_ = text.substr(0, pos);
    while (pos < text.size()) {
      const std::size_t word_end = utf8::skip_forward(text, pos, [](char32_t ch) { return !text::is_white_space(ch); });
      const std::size_t space_end = utf8::skip_forward(text, word_end, text::is_white_space);
      tokens_.push_back(
          {std::string(text.substr(pos, word_end - pos)), std::string(text.substr(word_end, space_end - word_end))});
      pos = space_end;
    }
  }

  std::string run() {
    // A rule may return the same index, but the ones that do have erased at least one token, so
    // the loop comes to an end. A new rule must erase tokens or move forward.
    std::size_t i = 0;
    while (i < tokens_.size()) i = apply_first_rule(i);
    std::string out(leading_);
    for (const FormatToken& token : tokens_) {
      out += token.word;
      out += token.trailing_whitespace;
    }
    return out;
  }

 private:
  using Step = std::optional<std::size_t>;  // where the walk continues when the rule applied

  std::size_t apply_first_rule(std::size_t i) {
    // Once a rule applies, the later ones are not tried at this index. A rule that returns nullopt
    // must leave the tokens untouched, because the next rule then reads them; the rules here
    // finish all their checks before the first edit.
    for (Step (Formatter::*rule)(std::size_t) :
         {&Formatter::hyphenated_no_space, &Formatter::nospace_word, &Formatter::caps_on_off, &Formatter::all_caps,
          &Formatter::letter_no_space, &Formatter::no_space, &Formatter::fused_cap, &Formatter::cap_word}) {
      if (const Step next = (this->*rule)(i)) return *next;
    }
    return i + 1;
  }

  std::size_t n() const { return tokens_.size(); }
  const std::string& word(std::size_t k) const { return tokens_[k].word; }
  bool line_break_after(std::size_t k) const { return tokens_[k].trailing_whitespace.find('\n') != std::string::npos; }

  void erase(std::size_t first, std::size_t count) {
    tokens_.erase(tokens_.begin() + static_cast<std::ptrdiff_t>(first),
                  tokens_.begin() + static_cast<std::ptrdiff_t>(first + count));
  }

  // Word k joins word `from` (later), taking over its trailing whitespace.
  void join_into(std::size_t k, std::string head, std::size_t from) {
    // Erases nothing: the caller removes word `from` and the command words between. The head comes
    // by value, so a caller can pass word k itself, as nospace_word does. The whitespace before
    // the command is dropped and that after the right word survives.
    tokens_[k].word = std::move(head) + tokens_[from].word;
    tokens_[k].trailing_whitespace = tokens_[from].trailing_whitespace;
  }

  bool is_command_position(std::size_t i, const FormattingWords& blockers) const {
    // At the start of the text or a line, or after clause punctuation, the words count as a
    // command whatever came before. Elsewhere a previous word with a digit makes them ordinary
    // text ("a 20 cap limit"), as does one listed in `blockers`.
    if (i == 0 || line_break_after(i - 1) || ends_with_clause_punctuation(word(i - 1))) return true;
    const std::string previous = normalize_word(word(i - 1));
    for (const char ch : previous) {
      if (ch >= '0' && ch <= '9') return false;
    }
    return !blockers.contains(previous);
  }

  // A single capital about to be glued to a lowercase word inside a sentence is lowered
  // ("type B no space c" -> "type bc").
  std::string letter_case_before_join(std::string_view left, std::string_view right, std::size_t k) const {
    // Compares the length of the first character with the whole word, so a single accented capital
    // counts as one letter too. `k` is the index of the left word, whose predecessor decides the
    // case.
    if (left.empty() || utf8::char_at(left, 0).len != left.size()) return std::string(left);
    if (!text::is_uppercase(utf8::char_at(left, 0).ch) || !first_char_is(right, text::is_lowercase)) {
      return std::string(left);
    }
    if (k == 0 || line_break_after(k - 1)) return std::string(left);
    const std::string& previous = word(k - 1);
    // After a sentence end or a colon the capital stays: "Done. B no space c" gives "Bc". Commas
    // and semicolons are left out here because the sentence goes on after them.
    if (!previous.empty()) {
      const char last = previous.back();
      if (last == '!' || last == '.' || last == ':' || last == '?') return std::string(left);
    }
    return text::lowercase_full(left);
  }

  // "word-nospace next" / "word-no-space next" -> "wordnext".
  Step hyphenated_no_space(std::size_t i) {
    const std::string lower = text::lowercase_full(word(i));
    std::string_view ending;
    // The length checks demand something before the ending, so a bare "-nospace" is not a match.
    if (lower.size() > 8 && lower.ends_with("-nospace")) {
      ending = "-nospace";
    } else if (lower.size() > 9 && lower.ends_with("-no-space")) {
      ending = "-no-space";
    } else {
      return std::nullopt;
    }
    // Full lowercasing can change a word's length in bytes, so the ending is tested again on the
    // original before its size is used to cut.
    const std::string_view w = word(i);
    if (w.size() <= ending.size() || !text::ascii_iequals(w.substr(w.size() - ending.size()), ending)) {
      return std::nullopt;
    }
    if (line_break_after(i) || i + 1 >= n() || !starts_with_letter(word(i + 1))) return std::nullopt;
    // `w` views the word that join_into overwrites, so the left part is copied out first.
    join_into(i, std::string(w.substr(0, w.size() - ending.size())), i + 1);
    erase(i + 1, 1);
    // Staying on i lets the joined word be read again: "a-nospace b-nospace c" becomes "ab-nospace
    // c" and then "abc".
    return i;
  }

  // "left nospace right" -> "leftright".
  Step nospace_word(std::size_t i) {
    // Consults no word list, unlike no_space. Punctuation at the end of the left word or a line
    // break on either side of the command keeps the words apart.
    if (i == 0 || !command_word(word(i), "nospace", true) || i + 1 >= n()) return std::nullopt;
    if (line_break_after(i - 1) || line_break_after(i)) return std::nullopt;
    if (ends_with_clause_punctuation(word(i - 1)) || !starts_with_letter(word(i + 1))) {
      return std::nullopt;
    }
    join_into(i - 1, word(i - 1), i + 1);
    erase(i, 2);
    // The joined word sits at i - 1 and the next unread token at i, so a chain works: "a nospace b
    // nospace c" gives "ab", which is then the left word for "c".
    return i;
  }

  // "caps on" ... "caps off" capitalises up to 41 words within one line.
  Step caps_on_off(std::size_t i) {
    // Number of tokens the opening command takes up; `closing` below counts the same for the end
    // command. Example: in "caps on fire alarm caps off. Then" opening is 2, s is 2, k is 4 and
    // closing is 2, which gives "FIRE ALARM. Then".
    std::size_t opening = 0;
    if (command_word(word(i), "caps-on", true)) {
      opening = 1;
    } else if (text::ascii_iequals(word(i), "caps") && !line_break_after(i) && i + 1 < n() &&
               command_word(word(i + 1), "on", true) && !line_break_after(i + 1)) {
      opening = 2;
    }
    if (opening == 0 || !is_command_position(i, caps_on_preceding_words())) return std::nullopt;
    const std::size_t s = i + opening;
    if (s + 1 >= n()) return std::nullopt;
    // The closing command may stand at s + 41 at the latest, which leaves the words s to s + 40,
    // 41 in all. The search starts at s + 1, so at least one word lies between the commands.
    const std::size_t last = std::min(n() - 1, s + 41);
    for (std::size_t k = s + 1; k <= last; ++k) {
      if (line_break_after(k - 1)) return std::nullopt;
      std::size_t closing = 0;
      std::optional<std::string_view> tail = match_keyword_with_punctuation(word(k), "caps-off");
      if (tail) {
        closing = 1;
      } else if (text::ascii_iequals(word(k), "caps") && k + 1 < n() && !line_break_after(k)) {
        tail = match_keyword_with_punctuation(word(k + 1), "off");
        if (tail) closing = 2;
      }
      if (closing == 0) continue;
      const std::string punctuation(*tail);
      for (std::size_t j = s; j < k; ++j) tokens_[j].word = text::uppercase_full(tokens_[j].word);
      // Punctuation spoken onto the closing command moves to the last capitalised word, unless
      // that word already ends with it.
      if (!punctuation.empty() && !tokens_[k - 1].word.ends_with(punctuation)) {
        tokens_[k - 1].word += punctuation;
      }
      tokens_[k - 1].trailing_whitespace = tokens_[k + closing - 1].trailing_whitespace;
      // The closing words go first; erasing the opening ones first would shift k.
      erase(k, closing);
      erase(i, opening);
      // The walk resumes at the first capitalised word, so other commands inside the span are
      // still tried; they are matched without regard to case.
      return i;
    }
    // Without a closing command in reach nothing has been changed and "caps on" stays in the text.
    return std::nullopt;
  }

  // "all caps word" writes the word in capitals.
  Step all_caps(std::size_t i) {
    std::size_t opening = 0;
    if (command_word(word(i), "all-caps", true)) {
      opening = 1;
    } else if (text::ascii_iequals(word(i), "all") && !line_break_after(i) && i + 1 < n() &&
               command_word(word(i + 1), "caps", true)) {
      opening = 2;
    }
    if (opening == 0) return std::nullopt;
    const std::size_t t = i + opening;
    // The target must stand on the command's line, and words listed as usual followers of "all
    // caps" show that the phrase was meant literally.
    if (t >= n() || line_break_after(t - 1) || !starts_with_letter(word(t)) ||
        all_caps_following_words().contains(normalize_word(word(t)))) {
      return std::nullopt;
    }
    if (!is_command_position(i, all_caps_preceding_words()) && !acronym_after_article(i, t)) {
      return std::nullopt;
    }
    tokens_[t].word = text::uppercase_full(word(t));
    // Must run before the erase below, since `t` is a position in the list as it stands now.
    // Punctuation or a line break after the target ends the clause, leaving nothing to lower.
    if (!line_break_after(t) && !ends_with_clause_punctuation(word(t))) lower_spurious_capitals(t);
    erase(i, opening);
    return i + 1;
  }

  // "the all caps NASA report NOW": the speaker described an acronym already in capitals.
  bool acronym_after_article(std::size_t i, std::size_t t) const {
    // Second chance after is_command_position has refused: an article right before the command is
    // accepted if the target is already in capitals and a further word follows in the same clause
    // that has no lowercase letter or is a listed time word.
    if (i == 0) return false;
    const std::string previous = normalize_word(word(i - 1));
    if (previous != "a" && previous != "an" && previous != "the") return false;
    if (!letters_without_lowercase(text::trim_to_alphanumeric(word(t)), 2)) return false;
    if (line_break_after(t) || ends_with_clause_punctuation(word(t)) || t + 1 >= n()) return false;
    return letters_without_lowercase(text::trim_to_alphanumeric(word(t + 1)), 1) ||
           all_caps_time_words().contains(normalize_word(word(t + 1)));
  }

  // After "all caps" the recogniser tends to capitalise the rest of the clause too; lower it
  // only when every word up to the clause end is a plain long English word.
  void lower_spurious_capitals(std::size_t t) {
    std::vector<std::size_t> collected;
    for (std::size_t j = t + 1; j < n(); ++j) {
      const std::string c = text::ascii_lowercase(text::trim_to_alphanumeric(word(j)));
      // A single short word, name or month stops the whole attempt: "all caps stop Before
      // Entering." gives "STOP before entering.", while "all caps stop At Entering." keeps its
      // capitals.
      const bool qualifies = c.size() >= 5 && all_ascii_letters(c) && lexicon_.is_english_word(c) &&
                             !month_and_weekday_names().contains(c);
      if (!qualifies) return;
      collected.push_back(j);
      if (line_break_after(j) || ends_with_clause_punctuation(word(j)) || j + 1 == n()) {
        for (const std::size_t k : collected) tokens_[k].word = text::lowercase_full(word(k));
        return;
      }
    }
  }

  // a letter run together with "no" before "space": "Bno space c" -> "Bc".
  Step letter_no_space(std::size_t i) {
    if (i + 2 >= n() || line_break_after(i) || line_break_after(i + 1)) return std::nullopt;
    if (!command_word(word(i + 1), "space", true)) return std::nullopt;
    const std::string_view w = word(i);
    // Exactly three bytes: one ASCII letter and "no". If those three letters form an English word,
    // the next check leaves them alone.
    if (w.size() != 3 || !text::is_ascii_letter(w[0]) || !text::ascii_iequals(w.substr(1), "no")) {
      return std::nullopt;
    }
    if (lexicon_.is_english_word(text::ascii_lowercase(w))) return std::nullopt;
    if (!first_char_is(word(i + 2), text::is_alphabetic) ||
        no_space_following_words().contains(normalize_word(word(i + 2)))) {
      return std::nullopt;
    }
    // Only the letter is passed on as the left word; the "no" stuck to it disappears with the
    // overwritten word.
    join_into(i, letter_case_before_join(w.substr(0, 1), word(i + 2), i), i + 2);
    erase(i + 1, 2);
    return i;
  }

  // "left no space right" -> "leftright".
  Step no_space(std::size_t i) {
    if (i == 0 || !text::ascii_iequals(word(i), "no") || i + 2 >= n()) return std::nullopt;
    if (line_break_after(i - 1) || line_break_after(i) || line_break_after(i + 1)) {
      return std::nullopt;
    }
    if (!command_word(word(i + 1), "space", true) || ends_with_clause_punctuation(word(i - 1))) {
      return std::nullopt;
    }
    // The left word needs a letter or digit, and the lists on both sides keep ordinary phrases
    // about having no space. The right word may start with a digit, which nospace_word does not
    // accept, but not with a mark.
    const std::string previous = normalize_word(word(i - 1));
    if (previous.empty() || no_space_preceding_words().contains(previous) ||
        no_space_following_words().contains(normalize_word(word(i + 2))) ||
        !first_char_is(word(i + 2), text::is_alphanumeric)) {
      return std::nullopt;
    }
    join_into(i - 1, letter_case_before_join(word(i - 1), word(i + 2), i - 1), i + 2);
    erase(i, 3);
    return i;
  }

  // "cap" run together with the next word: "capJohn" / "cap-John" -> "John".
  Step fused_cap(std::size_t i) {
    const std::string_view w = word(i);
    const std::string_view c = text::trim_to_alphanumeric(w);
    if (c.size() < 6 || !text::ascii_istarts_with(c, "cap")) return std::nullopt;
    const bool hyphen = c[3] == '-';
    const std::string_view rest = c.substr(hyphen ? 4 : 3);
    if (rest.size() < 3 || !all_ascii_letters(rest)) return std::nullopt;
    const std::string r = text::ascii_lowercase(rest);
    if (cap_following_words().contains(r)) return std::nullopt;
    // Hyphenated and three-letter rests are weaker evidence, so they need a capital followed by a
    // lowercase letter: "cap-John" and "capBob" pass, "cap-john" and "capbob" do not. A longer
    // fused rest also passes as an English word in any case, such as "capREPORT".
    const bool exactly_three = rest.size() == 3;
    if (rest[0] >= 'A' && rest[0] <= 'Z') {
      const bool ok = (hyphen || exactly_three) ? has_lowercase_after_first(rest)
                                                : has_lowercase_after_first(rest) || lexicon_.is_english_word(r);
      if (!ok) return std::nullopt;
    } else if (hyphen || exactly_three || !lexicon_.is_english_word(r)) {
      return std::nullopt;
    }
    // Words that merely begin with "cap" stay: without this check "capable" would be read as "cap"
    // and "able". The hyphen is removed first, so "cap-Able" is held back as well.
    if (lexicon_.is_english_word(text::ascii_lowercase(text::replace_char(c, U'-', "")))) return std::nullopt;
    // Offset of the trimmed core inside the word, which keeps the marks around it: "(capJohn),"
    // becomes "(John),".
    const std::size_t begin = static_cast<std::size_t>(c.data() - w.data());
    tokens_[i].word =
        std::string(w.substr(0, begin)) + capitalize_first_letter(rest) + std::string(w.substr(begin + c.size()));
    return i + 1;
  }

  // "cap word" -> "Word".
  Step cap_word(std::size_t i) {
    if (!command_word(word(i), "cap", true) || i + 1 >= n() || line_break_after(i)) {
      return std::nullopt;
    }
    if (!is_command_position(i, cap_preceding_words()) || !starts_with_letter(word(i + 1)) ||
        cap_following_words().contains(normalize_word(word(i + 1)))) {
      return std::nullopt;
    }
    tokens_[i + 1].word = capitalize_first_letter(word(i + 1));
    // The capitalised word moves to i and the walk goes past it, so a target that is itself "cap"
    // is not taken for another command.
    erase(i, 1);
    return i + 1;
  }

  Lexicon lexicon_;
  // Whitespace before the first word, which no token holds; run() writes it back first.
  std::string leading_;
  std::vector<FormatToken> tokens_;
};

// Cheap test that spares most work on text without commands. It may let through words such as
// "capital", which the rules then judge, but a new command whose letters are not listed here would
// never reach its rule.
bool passes_formatting_gate(std::string_view text) {
  const std::string lower = text::ascii_lowercase(text);
  return lower.find("cap") != std::string::npos || lower.find("no space") != std::string::npos ||
         lower.find("nospace") != std::string::npos || lower.find("no-space") != std::string::npos;
}

std::string format_text(std::string_view text, const vocabulary::WordLists* lexicon) {
  // The second call gets repaired text and so does not recurse again. The rules need valid UTF-8
  // because they step by decoded characters.
  if (!utf8::is_valid(text)) return format_text(utf8::sanitize(text), lexicon);
  if (!passes_formatting_gate(text)) return std::string(text);
  return Formatter(text, Lexicon(lexicon)).run();
}

// "nospace" -> "no space"; "email-nospace" -> "email no space"; "bnospace" -> "b no space".
std::string split_token(std::string_view token, const Lexicon& lexicon) {
  const auto not_alnum = [](char32_t ch) { return !text::is_alphanumeric(ch); };
  const std::size_t head_end = utf8::skip_backward(token, token.size(), not_alnum);
  if (head_end == 0) return std::string(token);
  const std::string_view head = token.substr(0, head_end);
  const std::string_view tail = token.substr(head_end);
  // ASCII lowercasing keeps the length in bytes, so sizes measured on `lower` also cut `head`
  // correctly. Trailing marks wait in `tail`: "Nospace," becomes "no space,".
  const std::string lower = text::ascii_lowercase(head);
  if (head.size() == 7 && lower == "nospace") return "no space" + std::string(tail);
  if (head.size() > 8 && lower.ends_with("-nospace")) {
    return std::string(head.substr(0, head.size() - 8)) + " no space" + std::string(tail);
  }
  if (head.size() >= 8 && lower.ends_with("nospace")) {
    const std::string_view prefix = head.substr(0, head.size() - 7);
    // A fused prefix must be a single letter or an English word of three letters or more; with two
    // letters, as in "atnospace", the token stays whole.
    const bool prefix_ok =
        all_ascii_letters(prefix) &&
        (prefix.size() == 1 || (prefix.size() >= 3 && lexicon.is_english_word(text::ascii_lowercase(prefix))));
    if (prefix_ok && !lexicon.is_english_word(lower)) {
      return std::string(prefix) + " no space" + std::string(tail);
    }
  }
  return std::string(token);
}

std::string split_forms(std::string_view text, const vocabulary::WordLists* lexicon) {
  if (!utf8::is_valid(text)) return split_forms(utf8::sanitize(text), lexicon);
  if (text::ascii_lowercase(text).find("nospace") == std::string::npos) return std::string(text);
  const Lexicon words(lexicon);
  std::string out;
  out.reserve(text.size() + 16);
  // Each pass copies one run of whitespace unchanged and then one token, which is missing when the
  // text ends in whitespace.
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t space_end = utf8::skip_forward(text, pos, text::is_white_space);
    out.append(text.substr(pos, space_end - pos));
    const std::size_t token_end =
        utf8::skip_forward(text, space_end, [](char32_t ch) { return !text::is_white_space(ch); });
    if (token_end > space_end) out += split_token(text.substr(space_end, token_end - space_end), words);
    pos = token_end;
  }
  return out;
}

}  // namespace

std::string apply_spoken_formatting(std::string_view text) { return format_text(text, nullptr); }

std::string apply_spoken_formatting(std::string_view text, const vocabulary::WordLists& lexicon) {
  return format_text(text, &lexicon);
}

// Joins nothing: "email-nospace x" gives "email no space x" here, where apply_spoken_formatting
// gives "emailx".
std::string split_no_space_forms(std::string_view text) { return split_forms(text, nullptr); }

std::string split_no_space_forms(std::string_view text, const vocabulary::WordLists& lexicon) {
  return split_forms(text, &lexicon);
}

}  // namespace ferrowhistle::cleanup
