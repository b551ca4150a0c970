/*
 * Decides whether a text is a letter and, if it is, takes a single full stop off its last line.
 * format_sign_off makes the encoding valid and hands over to format, which checks the shape of the
 * last line, asks is_letter about the non-blank lines, and then accepts the last line as a listed
 * closing or as a name. Greetings and closings are compared in lowercase, while the name tests
 * need the original capitals. Nothing is kept between calls except the set of non-name words, and
 * the public questions at the end share the helpers that format uses.
 */
#include "services/cleanup/sign_offs.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "util/text_case.h"
#include "util/trim.h"
#include "util/unicode_class.h"
#include "util/utf8.h"
#include "util/words.h"

namespace ferrowhistle::cleanup {
namespace {

// Entries are lowercase and stand for a whole line, so "Best regards," matches and "Best regards
// Anna" does not. format gives up on last lines of more than three words, so a four-word entry
// would work in closing_line but not for the last line itself.
constexpr std::array<std::string_view, 22> kSignOffClosings{"best",
                                                            "thanks",
                                                            "cheers",
                                                            "warmly",
                                                            "regards",
                                                            "thank you",
                                                            "sincerely",
                                                            "take care",
                                                            "many thanks",
                                                            "yours truly",
                                                            "best wishes",
                                                            "with thanks",
                                                            "thanks again",
                                                            "best regards",
                                                            "kind regards",
                                                            "warm regards",
                                                            "all the best",
                                                            "respectfully",
                                                            "thank you again",
                                                            "warmest regards",
                                                            "yours sincerely",
                                                            "sincerely yours"};

// Compared word by word with the start of the first line: "Hi Sam" begins with "hi", "Hiking
// plans" does not. One match is enough for is_letter, whatever the body says.
constexpr std::array<std::string_view, 8> kLetterGreetings{
    "hi", "hello", "hey", "dear", "greetings", "good morning", "good afternoon", "good evening"};

// These words also begin ordinary sentences ("All samples were sent back today"), so short_opener
// accepts them only when the first sentence has at most three words.
constexpr std::array<std::string_view, 8> kShortOpeners{"thanks",  "thank you", "morning", "afternoon",
                                                        "evening", "team",      "all",     "everyone"};

// The contractions use the straight apostrophe, the one body_addresses_reader keeps inside a word.
// With a curly apostrophe "you’re" falls apart into "you" and "re", and "you" still matches.
constexpr std::array<std::string_view, 6> kSecondPersonWords{"you", "your", "yours", "you're", "you'll", "you've"};

// Answers, instructions and section headings that can stand alone with a capital, as a name does.
// Without them "Approved." or "Plan." at the end of a letter would be taken for a signature and
// lose its stop. "thanks" is also a closing, but a last line "Thanks." is still handled because
// format accepts either test. Entries must be lowercase, since words are lowercased before the
// lookup.
const std::unordered_set<std::string_view>& non_name_words() {
  // Built on the first call and shared afterwards. The views point to string literals, so they
  // stay valid for the whole run.
  static const std::unordered_set<std::string_view> words{"yes",
                                                          "no",
                                                          "done",
                                                          "ok",
                                                          "okay",
                                                          "sure",
                                                          "great",
                                                          "agreed",
                                                          "noted",
                                                          "perfect",
                                                          "correct",
                                                          "understood",
                                                          "approved",
                                                          "confirmed",
                                                          "absolutely",
                                                          "definitely",
                                                          "maybe",
                                                          "thanks",
                                                          "fine",
                                                          "good",
                                                          "excellent",
                                                          "right",
                                                          "true",
                                                          "false",
                                                          "none",
                                                          "nothing",
                                                          "same",
                                                          "again",
                                                          "later",
                                                          "soon",
                                                          "now",
                                                          "tomorrow",
                                                          "today",
                                                          "yesterday",
                                                          "stable",
                                                          "continue",
                                                          "continued",
                                                          "unchanged",
                                                          "improved",
                                                          "improving",
                                                          "resolved",
                                                          "unremarkable",
                                                          "normal",
                                                          "abnormal",
                                                          "negative",
                                                          "positive",
                                                          "denied",
                                                          "denies",
                                                          "pending",
                                                          "deferred",
                                                          "declined",
                                                          "discharged",
                                                          "admitted",
                                                          "reviewed",
                                                          "signed",
                                                          "granted",
                                                          "dismissed",
                                                          "sustained",
                                                          "overruled",
                                                          "settled",
                                                          "closed",
                                                          "open",
                                                          "paid",
                                                          "unpaid",
                                                          "accepted",
                                                          "rejected",
                                                          "complete",
                                                          "completed",
                                                          "na",
                                                          "n/a",
                                                          "follow-up",
                                                          "monitor",
                                                          "observe",
                                                          "observation",
                                                          "recheck",
                                                          "repeat",
                                                          "tbd",
                                                          "go",
                                                          "stop",
                                                          "wait",
                                                          "call",
                                                          "send",
                                                          "review",
                                                          "sign",
                                                          "read",
                                                          "check",
                                                          "proceed",
                                                          "hold",
                                                          "start",
                                                          "finish",
                                                          "see",
                                                          "submit",
                                                          "file",
                                                          "approve",
                                                          "reply",
                                                          "respond",
                                                          "confirm",
                                                          "advise",
                                                          "discuss",
                                                          "print",
                                                          "save",
                                                          "delete",
                                                          "cancel",
                                                          "begin",
                                                          "end",
                                                          "enjoy",
                                                          "welcome",
                                                          "congratulations",
                                                          "agree",
                                                          "disagree",
                                                          "please",
                                                          "plan",
                                                          "assessment",
                                                          "impression",
                                                          "subjective",
                                                          "objective",
                                                          "findings",
                                                          "summary",
                                                          "conclusion",
                                                          "conclusions",
                                                          "diagnosis",
                                                          "history",
                                                          "notes",
                                                          "note",
                                                          "recommendation",
                                                          "recommendations",
                                                          "disposition",
                                                          "signature",
                                                          "attachments",
                                                          "attachment",
                                                          "enclosure",
                                                          "enclosures",
                                                          "background",
                                                          "facts",
                                                          "argument",
                                                          "analysis",
                                                          "issue",
                                                          "issues",
                                                          "holding",
                                                          "order",
                                                          "exhibits",
                                                          "agenda",
                                                          "action",
                                                          "actions",
                                                          "next"};
  return words;
}

// The non-empty lines of the text, each trimmed.
std::vector<std::string_view> text_lines(std::string_view text) {
  // The views point into the argument, which must outlive the returned list.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    // After the last line feed find gives npos, and substr then takes the rest of the text, so a
    // last line without a line feed is read too.
    const std::string_view line =
        text::trim_white_space(text.substr(start, end == std::string_view::npos ? end : end - start));
    // Dropping blank lines makes "the line before the last" mean the last one with content: in
    // "Best regards,", a blank line, "Anna.", the closing still comes directly before the name.
    if (!line.empty()) lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// A word without letters or digits stays in the list as an empty string and keeps its place. "- Hi
// Sam" gives "", "hi", "sam", so it does not begin with the greeting "hi".
std::vector<std::string> clean_words(std::string_view text) {
  std::vector<std::string> words;
  CleanWordReader reader(text);
  while (auto word = next_clean_word(reader)) words.push_back(std::move(*word));
  return words;
}

// Whether the clean words begin with the words of one entry (entries split at single spaces).
template <std::size_t N>
bool begins_with_entry(const std::vector<std::string>& words, const std::array<std::string_view, N>& entries) {
  for (const std::string_view entry : entries) {
    std::size_t index = 0;
    bool matches = true;
    // For "good morning" (12 characters) the first round compares characters 0 to 3 with the first
    // word and moves to 5; the second finds no space, compares up to 12 and moves to 13, which
    // ends the loop. The test is pos <= size because pos steps one past the end only after the
    // last word.
    for (std::size_t pos = 0; pos <= entry.size() && matches;) {
      const std::size_t space = std::min(entry.find(' ', pos), entry.size());
      // The index test comes first: a text shorter than the entry, such as "Good" against "good
      // morning", is a mismatch and not a read past the end.
      matches = index < words.size() && words[index] == entry.substr(pos, space - pos);
      ++index;
      pos = space + 1;
    }
    if (matches) return true;
  }
  return false;
}

// ASCII is decided by range alone. From 0x80 up to 0xBF the answer is false, and from 0xC0 on a
// character must be both uppercase and a letter.
bool is_capital_letter(char32_t ch) {
  if (ch < 0x80) return ch >= 'A' && ch <= 'Z';
  return ch >= 0xC0 && text::is_uppercase(ch) && text::is_alphabetic(ch);
}

// The looser of the two name tests, with no demand for lowercase letters. "O'Brien", "Anne-Marie",
// "J" and "ANNA" pass; "Dr." and "Lee2" fail, because a full stop or digit stops the scan before
// the end of the word.
bool is_capitalised(std::string_view word) {
  if (word.empty() || !is_capital_letter(utf8::char_at(word, 0).ch)) return false;
  const std::size_t rest = utf8::char_at(word, 0).end();
  const auto name_char = [](char32_t ch) { return ch == U'\'' || ch == U'-' || text::is_alphabetic(ch); };
  // The scan reaches the end of the word only if every character after the first is a letter,
  // apostrophe or hyphen. A one-letter word has nothing left to scan and passes.
  return utf8::skip_forward(word, rest, name_char) == word.size();
}

// The stricter test, used for the last line: at least one lowercase letter must follow the
// capital. "Anna" and "McDonald" pass, while "ASAP" and a lone "J" do not, so an abbreviation at
// the end keeps its full stop.
bool is_name(std::string_view word) {
  if (!is_capitalised(word)) return false;
  for (std::size_t pos = utf8::char_at(word, 0).end(); pos < word.size();) {
    const utf8::CharAt c = utf8::char_at(word, pos);
    if (text::is_lowercase(c.ch)) return true;
    pos = c.end();
  }
  return false;
}

// The tail is removed as a mixed run, so "Thanks!" and "Best regards ," both reduce to a listed
// closing. Punctuation inside the line stays: "Thanks, Anna" is not a closing. A line of nothing
// but such marks becomes empty and matches no entry.
bool closing_line(std::string_view line) {
  const auto closing_tail = [](char32_t ch) {
    return ch == U'!' || ch == U',' || ch == U'.' || text::is_white_space(ch);
  };
  const std::string_view stripped =
      text::trim_white_space(line.substr(0, utf8::skip_backward(line, line.size(), closing_tail)));
  return text::contains_word(kSignOffClosings, text::lowercase_full(stripped));
}

bool short_opener(std::string_view first_line, const std::vector<std::string>& first_words) {
  // Without one of these marks stop is npos and the whole line counts as the sentence. In "Thanks,
  // Sam. The report is attached." only "Thanks, Sam" is counted, which makes two words.
  const std::size_t stop = first_line.find_first_of("!.?");
  const std::string_view sentence = first_line.substr(0, stop);
  return text::split_words(sentence).size() <= 3 && begins_with_entry(first_words, kShortOpeners);
}

bool body_addresses_reader(const std::vector<std::string_view>& lines) {
  std::string body;
  // The first and last lines are left out, as they are the possible salutation and signature. With
  // two lines nothing remains and the answer is false, so a two-line text cannot become a letter
  // through name_salutation.
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    // The space keeps the last word of one line apart from the first of the next; "thank" and
    // "you" on two lines would otherwise run together as "thankyou" and be missed.
    if (!body.empty()) body.push_back(' ');
    body.append(lines[i]);
  }
  const std::string lower = text::lowercase_full(body);
  const auto word_char = [](char32_t ch) { return ch == U'\'' || text::is_alphanumeric(ch); };
  for (std::size_t pos = 0; pos < lower.size();) {
    const std::size_t end = utf8::skip_forward(lower, pos, word_char);
    // Nothing was skipped, so this character belongs to no word. Stepping over it as a whole
    // character keeps the loop moving and pos on a character boundary.
    if (end == pos) {
      pos = utf8::char_at(lower, pos).end();
      continue;
    }
    // Whole words are compared, so "youth" does not count as "you".
    if (text::contains_word(kSecondPersonWords, std::string_view(lower).substr(pos, end - pos))) return true;
    pos = end;
  }
  return false;
}

// The weakest sign of a letter, a first line of only one or two names, so it has to be backed by a
// body that speaks to the reader. "Weekly Report" has the shape of a name too, and only the
// missing "you" or "your" in the body keeps it from counting as a salutation.
bool name_salutation(const std::vector<std::string_view>& lines, const std::vector<std::string>& first_words) {
  const std::string_view first = lines.front();
  // A full stop marks a sentence and a colon a heading; a salutation ends in a comma or in
  // nothing.
  if (first.ends_with('.') || first.ends_with(':')) return false;
  // is_capitalised accepts no comma, so "Anna," has to lose its comma before the words are tested.
  std::string_view without_commas = first;
  while (without_commas.ends_with(',')) without_commas.remove_suffix(1);
  const std::vector<std::string_view> names = text::split_words(without_commas);
  // The empty case must be tested by itself: a line of only commas leaves no words, and
  // all_name_like is true for an empty list.
  if (names.empty() || names.size() > 2 || !all_name_like(names)) return false;
  if (!first_words.empty() && non_name_words().contains(first_words.front())) return false;
  return body_addresses_reader(lines);
}

// Any one of the four signs is enough. The list must hold at least two lines, since size() - 2
// would wrap around for fewer; format checks this before the call. With exactly two lines the line
// before the last is also the first, so "Thanks," followed by "Anna." is a letter by its closing
// line.
bool is_letter(const std::vector<std::string_view>& lines) {
  if (closing_line(lines[lines.size() - 2])) return true;
  const std::vector<std::string> first_words = clean_words(lines.front());
  if (begins_with_entry(first_words, kLetterGreetings)) return true;
  if (short_opener(lines.front(), first_words)) return true;
  return name_salutation(lines, first_words);
}

std::string format(std::string_view text) {
  // Only the end is trimmed, so trimmed is a prefix of text and a position in one is the same
  // position in the other. The erase at the end depends on this.
  const std::string_view trimmed = text::trim_white_space_end(text);
  const std::size_t last_feed = trimmed.rfind('\n');
  // A single line has no letter around it, so "Thanks." alone comes back unchanged.
  if (last_feed == std::string_view::npos) return std::string(text);

  const std::string_view last = text::trim_white_space(trimmed.substr(last_feed + 1));
  // Two or more full stops at the end are an ellipsis, not a stop added to a sign-off, and stay as
  // they are.
  if (last.empty() || !last.ends_with('.') || last.ends_with("..")) return std::string(text);
  const std::string_view closing = text::trim_white_space_end(last.substr(0, last.size() - 1));
  const std::vector<std::string_view> closing_words = text::split_words(closing);
  // A last line of just "." leaves no words. It has to be turned away here, because all_of below
  // would be true for an empty list and the line would pass as a name. Three words leave room for
  // "Anna Maria Lopez" and "all the best".
  if (closing_words.empty() || closing_words.size() > 3) return std::string(text);

  const std::vector<std::string_view> lines = text_lines(trimmed);
  // The line feed found above may follow only blank lines: a text that starts with one and then
  // says "Thanks." has a single line here. This test also keeps the precondition of is_letter.
  if (lines.size() < 2 || !is_letter(lines)) return std::string(text);

  // Every word must look like a name and none may be a known non-name. "Anna Lopez" passes, "Plan"
  // fails on the list, and "Anna, nurse" fails on the comma and the lowercase word.
  const bool names_only =
      std::all_of(closing_words.begin(), closing_words.end(), is_name) && !any_non_name_word(closing_words);
  if (!text::contains_word(kSignOffClosings, text::lowercase_full(closing)) && !names_only) return std::string(text);

  // The full stop is the last character of the trimmed text; everything else stays.
  std::string out(text);
  // For "Hi", "Anna." and a final line feed the text has 9 bytes and trimmed has 8, so byte 7, the
  // full stop, goes and the line feed after it stays.
  out.erase(trimmed.size() - 1, 1);
  return out;
}

}  // namespace

bool is_sign_off_closing(std::string_view line) { return closing_line(line); }

bool opens_with_greeting(std::string_view line) { return begins_with_entry(clean_words(line), kLetterGreetings); }

// Uses the looser test, so a salutation "ANNA," is accepted although "ANNA." as a last line keeps
// its stop.
bool all_name_like(const std::vector<std::string_view>& words) {
  return std::all_of(words.begin(), words.end(), is_capitalised);
}

// Words are lowercased but not trimmed, so "Done," with its comma is not found; callers remove end
// punctuation first or reject such words by their shape. An empty list gives false.
bool any_non_name_word(const std::vector<std::string_view>& words) {
  return std::any_of(words.begin(), words.end(),
                     [](std::string_view word) { return non_name_words().contains(text::lowercase_full(word)); });
}

// The reader holds a view, so the text must stay alive while words are read. Only std::nullopt
// means the end; an empty string is a word of pure punctuation, and a loop has to test the
// optional, not the string.
std::optional<std::string> next_clean_word(CleanWordReader& reader) {
  const std::string_view text = reader.text_;
  const std::size_t start = utf8::skip_forward(text, reader.pos_, text::is_white_space);
  if (start >= text.size()) {
    // Parking the position at the end makes each later call return std::nullopt again.
    reader.pos_ = text.size();
    return std::nullopt;
  }
  const std::size_t end = utf8::skip_forward(text, start, [](char32_t ch) { return !text::is_white_space(ch); });
  // The position moves past the untrimmed word. For "(Hi) Sam" the first call returns "hi" and
  // leaves the position at 4, after the closing bracket.
  reader.pos_ = end;
  return text::lowercase_full(text::trim_to_alphanumeric(text.substr(start, end - start)));
}

// The helpers step through the text by characters and cut it at byte positions, so it must be
// valid UTF-8 first. The repaired copy lives until format returns, and format returns a string of
// its own, so no view is left pointing into it.
std::string format_sign_off(std::string_view text) {
  if (utf8::is_valid(text)) return format(text);
  return format(utf8::sanitize(text));
}

}  // namespace ferrowhistle::cleanup
