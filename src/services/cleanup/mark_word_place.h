#pragma once
// A spoken mark's phrase where it stands in a text ("the waiting [period] ended"), with the
// readers of the sentence around it that decide whether it is a command or a word.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/cleanup/spoken_marks.h"

namespace ferrowhistle::cleanup {

class MarkWordPlace {
 public:
  // `pos` is where the phrase of `mark` starts in `text`.
  MarkWordPlace(std::string_view text, std::size_t pos, const SpokenMark& mark);

  std::string_view text() const { return text_; }
  std::size_t pos() const { return pos_; }
  // Just after the phrase.
  std::size_t end() const { return pos_ + mark_.phrase.size(); }
  const SpokenMark& mark() const { return mark_; }
  bool is(std::string_view phrase) const { return mark_.phrase == phrase; }

  // The word before, lowercased, without the marks around it (hyphens kept); absent at the start.
  const std::optional<std::string>& previous() const { return previous_; }
  // A clause mark or a line feed ends the text before the phrase.
  bool after_boundary() const { return boundary_; }
  // The word before is a capital "A" after another word: a letter that names something ("coverage
  // A"), not the article.
  bool after_letter() const { return letter_; }
  // A word of the same clause stands before the phrase: the previous word, when it is neither
  // across a boundary nor a letter.
  const std::string* word_before() const { return previous_ && !boundary_ && !letter_ ? &*previous_ : nullptr; }

  // The word before is written with a capital after lowercase words of the sentence: a name
  // ("towed to Ace Towing period").
  bool after_a_name() const;

  // The words of the clause before the phrase as written, nearest first, at most `limit`, each
  // stripped of the marks around it; a clause mark or a line feed ends them.
  std::vector<std::string_view> clause_words_before(std::size_t limit) const;
  // The lowercased words of the clause or line before the phrase, nearest first, when it holds at
  // most `limit` of them (a spoken break or sentence end ends it too); nothing when it holds more.
  std::optional<std::vector<std::string>> short_clause_before(std::size_t limit) const;
  // The word before the word before the phrase, lowercased without its marks.
  std::string word_before_previous() const;

  // The text after the phrase, without the white space that opens it.
  std::string_view rest_after() const;
  // The word after the phrase, lowercased without the marks at its end; empty at the end of the
  // text or of the clause.
  std::string word_after() const;
  // A lowercase word that does not open a new sentence or line follows the phrase ("this comma is
  // wrong", "which period applies"; not "like this period", "this period the insured" or "for her
  // period new line").
  bool noun_phrase_goes_on() const;
  // A lowercase noun that is no spoken mark follows the phrase ("colon surgery").
  bool noun_follows() const;
  // A dash said before or after this one in its clause: the two set off an aside ("the roofer dash
  // a local contractor dash gave us a quote").
  bool other_dash_in_clause() const;

 private:
  std::string_view text_;
  std::size_t pos_;
  const SpokenMark& mark_;
  std::optional<std::string> previous_;
  bool boundary_ = false;
  bool letter_ = false;
};

}  // namespace ferrowhistle::cleanup
