/*
 * Copies a text in one pass, collecting letters and digits into a word buffer and sending each
 * finished word through a table lookup. The lookup finds a word by its lowercased form and then
 * lets the capitals it was written with decide between the American form and the original. A
 * sentence-start flag links the two steps: characters between words set, keep or clear it, and
 * each finished word clears it.
 */
#include "services/cleanup/american_spelling.h"

#include <array>
#include <unordered_map>
#include <utility>

#include "util/text_case.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::cleanup {
namespace {

using Spelling = std::pair<std::string_view, std::string_view>;

// Keys must be lower case, because the lookup lowercases the word first. Matching is by whole
// word, so each inflection needs its own row: "coloured" is listed and changes, "colouring" is not
// and stays. The array size has to grow with the rows.
constexpr std::array<Spelling, 69> kBritishToAmerican{{
    {"favour", "favor"},
    {"favours", "favors"},
    {"favoured", "favored"},
    {"favouring", "favoring"},
    {"favourable", "favorable"},
    {"favourably", "favorably"},
    {"unfavourable", "unfavorable"},
    {"favourite", "favorite"},
    {"favourites", "favorites"},
    {"colour", "color"},
    {"colours", "colors"},
    {"coloured", "colored"},
    {"honour", "honor"},
    {"honours", "honors"},
    {"honoured", "honored"},
    {"honouring", "honoring"},
    {"honourable", "honorable"},
    {"behaviour", "behavior"},
    {"behaviours", "behaviors"},
    {"behavioural", "behavioral"},
    {"neighbour", "neighbor"},
    {"neighbours", "neighbors"},
    {"neighbouring", "neighboring"},
    {"neighbourhood", "neighborhood"},
    {"centre", "center"},
    {"centres", "centers"},
    {"organise", "organize"},
    {"organised", "organized"},
    {"organises", "organizes"},
    {"organising", "organizing"},
    {"organisation", "organization"},
    {"organisations", "organizations"},
    {"organisational", "organizational"},
    {"recognise", "recognize"},
    {"recognised", "recognized"},
    {"recognises", "recognizes"},
    {"recognising", "recognizing"},
    {"realise", "realize"},
    {"realised", "realized"},
    {"realises", "realizes"},
    {"realising", "realizing"},
    {"apologise", "apologize"},
    {"apologised", "apologized"},
    {"licence", "license"},
    {"licences", "licenses"},
    {"defence", "defense"},
    {"offence", "offense"},
    {"offences", "offenses"},
    {"judgement", "judgment"},
    {"judgements", "judgments"},
    {"tumour", "tumor"},
    {"tumours", "tumors"},
    {"oedema", "edema"},
    {"haemoglobin", "hemoglobin"},
    {"haemorrhage", "hemorrhage"},
    {"haematoma", "hematoma"},
    {"anaemia", "anemia"},
    {"anaemic", "anemic"},
    {"leukaemia", "leukemia"},
    {"paediatric", "pediatric"},
    {"paediatrics", "pediatrics"},
    {"anaesthesia", "anesthesia"},
    {"anaesthetic", "anesthetic"},
    {"oesophagus", "esophagus"},
    {"oesophageal", "esophageal"},
    {"diarrhoea", "diarrhea"},
    {"oestrogen", "estrogen"},
    {"orthopaedic", "orthopedic"},
    {"orthopaedics", "orthopedics"},
}};

const std::unordered_map<std::string_view, std::string_view>& american_forms() {
  // Built on the first call and shared afterwards; the views point at string literals, so they
  // stay valid for the life of the program.
  static const std::unordered_map<std::string_view, std::string_view> forms(kBritishToAmerican.begin(),
                                                                            kBritishToAmerican.end());
  return forms;
}

// What a character between words does to the sentence-start flag.
bool sentence_start_after(char32_t ch, bool before) {
  if (ch == U'\n' || ch == U'!' || ch == U'.' || ch == U'?') return true;
  // Spaces, quotes and opening brackets pass the flag on, so a word after a full stop, a space and
  // a quote still starts a sentence. Anything else, such as a comma, clears it.
  if (text::is_white_space(ch) || ch == U'"' || ch == U'\'' || ch == U'(' || ch == U'[' || ch == U'{') return before;
  return false;
}

bool has_lowercase(std::string_view word) {
  for (std::size_t pos = 0; pos < word.size();) {
    const utf8::CharAt c = utf8::char_at(word, pos);
    if (text::is_lowercase(c.ch)) return true;
    pos = c.end();
  }
  return false;
}

// Stricter than has_lowercase: one capital, digit or apostrophe makes it false.
bool all_lowercase_letters(std::string_view word) {
  for (std::size_t pos = 0; pos < word.size();) {
    const utf8::CharAt c = utf8::char_at(word, pos);
    if (!text::is_alphabetic(c.ch) || !text::is_lowercase(c.ch)) return false;
    pos = c.end();
  }
  return true;
}

std::string with_first_upper(std::string_view word) {
  if (word.empty()) return {};
  const utf8::CharAt first = utf8::char_at(word, 0);
  std::string out;
  text::push_mapped_chars(out, text::upper_mapping(first.ch));
  out.append(word.substr(first.end()));
  return out;
}

}  // namespace

void lookup_american_spelling(const vocabulary::WordSet& term_set, std::string& word, std::string& output,
                              bool at_sentence_start) {
  // One lowered key serves both the table and term_set, whose words are lowercased too.
  const std::string lower = text::lowercase_full(word);
  const auto found = american_forms().find(lower);
  if (found == american_forms().end() || term_set.contains(lower)) {
    output.append(word);
  } else if (!has_lowercase(word) && utf8::scalar_count(word) >= 2) {
    // All capitals are tested before the first letter, since "COLOUR" also starts with a capital
    // and would otherwise be kept inside a sentence. Here it becomes "COLOR".
    output.append(text::uppercase_full(found->second));
  } else if (!text::is_uppercase(utf8::char_at(word, 0).ch)) {
    // "colour" becomes "color", while an odd mix such as "cOLOUR" is written back untouched.
    output.append(all_lowercase_letters(word) ? found->second : std::string_view(word));
  } else {
    // At a sentence start "Colour" becomes "Color"; elsewhere it stays "Colour". Only the first
    // capital is carried over, so "ColoUR" at a sentence start also gives "Color".
    output.append(at_sentence_start ? with_first_upper(found->second) : word);
  }
  word.clear();
}

std::string americanize_spelling(std::string_view text, const vocabulary::WordSet& term_set) {
  std::string out;
  out.reserve(text.size());
  std::string word;
  bool sentence_start = true;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const utf8::CharAt c = utf8::char_at(text, pos);
    // An apostrophe joins the word only when a word is open and a letter or digit follows.
    // "neighbour's" is therefore looked up whole, is not in the table and stays, whereas in
    // "'colour'" both quotes fall outside the word and it is changed.
    const bool inner_apostrophe = c.ch == U'\'' && !word.empty() && c.end() < text.size() &&
                                  text::is_alphanumeric(utf8::char_at(text, c.end()).ch);
    if (text::is_alphanumeric(c.ch) || inner_apostrophe) {
      word.append(text.substr(pos, c.len));
      pos = c.end();
      continue;
    }
    if (!word.empty()) {
      lookup_american_spelling(term_set, word, out, sentence_start);
      // Must be cleared before the separator is judged, because a space keeps the flag as it is:
      // in "Colour Centre" the second word would otherwise count as a sentence start too.
      sentence_start = false;
    }
    utf8::append(out, c.ch);
    sentence_start = sentence_start_after(c.ch, sentence_start);
    pos = c.end();
  }
  // A text that ends in a letter or digit has no separator to flush its last word.
  if (!word.empty()) lookup_american_spelling(term_set, word, out, sentence_start);
  return out;
}

}  // namespace ferrowhistle::cleanup
