/*
 * Shrinks a line of text by cutting words said over and over. The words of a line are turned into
 * small integers by their normalized form, so case and trailing punctuation do not hide a repeat,
 * while the original spellings are kept for the output. A short-phrase rule is tried first and a
 * long-run rule after it; each hands back the surviving words or nothing. The caller joins the
 * survivors and starts again on the shorter line until neither rule fires. Multi-line text is cut
 * at line feeds, so a repeat is not seen across a line break.
 */
#include "services/recognition_filters/repetition_stripping.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

#include "services/engine/engine_log.h"
#include "services/recognition_filters/repeated_runs.h"
#include "services/recognition_filters/word_forms.h"
#include "util/unicode_class.h"
#include "util/utf8.h"
#include "util/words.h"

namespace ferrowhistle::recognition_filters {

namespace {

// The words of a line and their normalized forms as small integers, so that comparing runs of
// words stays cheap on long takes.
struct Line {
  // Views, not copies: the text given to the constructor must outlive the Line.
  std::vector<std::string_view> words;
  // Same length and order as `words`; two ids are equal exactly when the normalized forms are.
  std::vector<std::size_t> ids;

  explicit Line(std::string_view text) : words(text::split_words(text)) {
    std::unordered_map<std::string, std::size_t> interned;
    ids.reserve(words.size());
    for (std::string_view word : words) {
      // A new form gets the count of forms seen so far and a known one keeps its number: "The cat,
      // the cat" gives 0 1 0 1.
      ids.push_back(interned.try_emplace(normalize_word(word), interned.size()).first->second);
    }
  }

  std::size_t size() const { return words.size(); }

  // Whether the `length` normalized words at `a` equal those at `b`.
  bool same(std::size_t a, std::size_t b, std::size_t length) const {
    // No range check here: callers make sure that both runs end within the line.
    return std::equal(ids.begin() + a, ids.begin() + a + length, ids.begin() + b);
  }

  // Words [from, to) appended to `out`.
  void keep(std::vector<std::string>& out, std::size_t from, std::size_t to) const {
    for (std::size_t i = from; i < to; ++i) out.emplace_back(words[i]);
  }
};

// A comma counts here, though it is no sentence terminator, so a false start may also follow a
// clause.
bool ends_false_start_boundary(std::string_view word) {
  return last_char_is(word, [](char c) { return c == '!' || c == ',' || c == '.' || c == '?'; });
}

// A phrase of 1-4 words repeated many times, or a phrase said twice after a sentence end.
std::optional<std::vector<std::string>> strip_repeated_phrase(const Line& line) {
  // Signed, because the bound below goes negative on short lines: n = 4 and p = 4 give -5 and the
  // loop is skipped, where an unsigned value would wrap to a huge one.
  const auto n = static_cast<std::ptrdiff_t>(line.size());
  for (std::ptrdiff_t p = 1; p <= 4; ++p) {
    // One word needs four copies, so four words must remain. Longer phrases need two copies and
    // one word after them, which also leaves room for the three-copy case, since 3p is at least 2p
    // + 1.
    const std::ptrdiff_t last_start = p == 1 ? n - 4 : n - 2 * p - 1;
    for (std::ptrdiff_t s = 0; s <= last_start; ++s) {
      const auto us = static_cast<std::size_t>(s);
      const auto up = static_cast<std::size_t>(p);
      std::size_t copies = 1;
      while (us + (copies + 1) * up <= line.size() && line.same(us + copies * up, us, up)) ++copies;

      // "no no no no" becomes "no", but three in a row stay, as they can be plain emphasis. The
      // first copy is the one kept.
      if ((p == 1 && copies >= 4) || (p >= 2 && copies >= 3)) {
        engine::kWhisperLog.info("Stripped {} repeats of {}-word phrase at word {}", copies - 1, p, s);
        std::vector<std::string> kept;
        line.keep(kept, 0, us + up);
        line.keep(kept, us + copies * up, line.size());
        return kept;
      }
      if (p >= 2 && copies == 2 && last_char_is(line.words[us + up - 1], is_sentence_terminator) &&
          us + 2 * up < line.size() && (s == 0 || ends_false_start_boundary(line.words[us - 1]))) {
        engine::kWhisperLog.info("Stripped a {}-word false start at word {}", p, s);
        std::vector<std::string> kept;
        line.keep(kept, 0, us);
        line.keep(kept, us + up, line.size());
        return kept;
      }
    }
  }
  return std::nullopt;
}

bool is_carried_punctuation(char c) { return c == '!' || c == ',' || c == '.' || c == ':' || c == ';' || c == '?'; }

// A run of 5 or more words repeated right after itself, possibly several times and ending in a
// partial copy. The sentence punctuation of the removed run moves to the kept copy.
std::optional<std::vector<std::string>> strip_long_run(const Line& line) {
  const std::size_t n = line.size();
  const std::optional<RepeatedRun> run = find_repeated_run(line.ids);
  if (!run) return std::nullopt;
  const std::size_t s = run->start;
  const std::size_t length = run->length;
  // Start of the first copy; it cannot go below zero, since a run is reported only where `length`
  // words stand before it.
  const std::size_t copy = s - length;

  // r ends up just past the last word to remove. It starts after the second copy and moves on by
  // whole copies.
  std::size_t r = s + length;
  while (r + length <= n && line.same(r, copy, length)) r += length;
  const std::size_t rest = n - r;
  // A cut-off copy goes only when it reaches the end of the line: with a 5-word run in a 12-word
  // line, s = 5 and r = 10, and the last 2 words go too if they match the first 2 of the run.
  if (rest > 0 && rest < length && line.same(r, copy, rest)) r = n;

  engine::kWhisperLog.info("Stripped repetition at word {}: removing {} repeated words, keeping rest", s, length);
  std::vector<std::string> kept;
  line.keep(kept, 0, s);
  const std::string_view last_removed = line.words[r - 1];
  std::size_t q = last_removed.size();
  while (q > 0 && is_carried_punctuation(last_removed[q - 1])) --q;
  // If the kept copy ends in "door" and the removed one in "door.", the result ends in "door.". A
  // kept word that already has ASCII punctuation at its end is left alone, so marks do not pile
  // up. `kept` is not empty, because s is at least the run length.
  if (!last_char_is(kept.back(), text::is_ascii_punctuation)) kept.back() += last_removed.substr(q);
  line.keep(kept, r, n);
  return kept;
}

}  // namespace

std::string strip_repeats_and_false_starts(std::string_view line_text) {
  std::string current = utf8::sanitize(line_text);
  while (true) {
    const Line line(current);
    // Four single words are the shortest input on which a rule can fire.
    if (line.size() < 4) break;
    std::optional<std::vector<std::string>> kept = strip_repeated_phrase(line);
    if (!kept) kept = strip_long_run(line);
    if (!kept) break;
    // `kept` owns its strings, so replacing the text that `line` still views does no harm. Each
    // removal takes at least one word, which brings the loop to an end.
    current = text::join_words(*kept);
  }
  return current;
}

std::string strip_repetitions_per_line(std::string_view text) {
  const std::string clean = utf8::sanitize(text);
  const std::string_view view = clean;
  if (view.find('\n') == std::string_view::npos) return strip_repeats_and_false_starts(view);

  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = view.find('\n', start);
    // On the last line `end` is npos and the huge count is clamped to what is left. After a final
    // line feed `start` equals the size, which gives an empty line, so the line feed survives.
    out += strip_repeats_and_false_starts(view.substr(start, end - start));
    if (end == std::string_view::npos) break;
    out.push_back('\n');
    start = end + 1;
  }
  return out;
}

}  // namespace ferrowhistle::recognition_filters
