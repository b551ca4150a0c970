// Steps of the hallucination filter that look at the end of the text.
#include <algorithm>
#include <vector>

#include "services/engine/engine_log.h"
#include "services/recognition_filters/hallucination_steps.h"
#include "services/recognition_filters/silence_phrases.h"
#include "services/recognition_filters/word_forms.h"
#include "util/text_case.h"
#include "util/trim.h"
#include "util/utf8.h"
#include "util/words.h"

namespace ferrowhistle::recognition_filters {

namespace {

// Short courtesies a speaker really ends on; only a whole text made of them is dropped.
bool kept_as_outro(std::string_view phrase) {
  return phrase == "thank you" || phrase == "goodbye" || phrase == "good night" || phrase == "okay" || phrase == "ok";
}

// Length of `text` without the trailing run of `chars`; 0 if nothing else is in it.
std::size_t end_without(std::string_view text, std::string_view chars) {
  std::size_t end = text.size();
  while (end > 0 && chars.find(text[end - 1]) != std::string_view::npos) --end;
  return end;
}

// Removes one outro phrase ending the text; false when none stands there on its own.
bool remove_one_outro(std::string& text) {
  // A view into `text`: once the string is changed below, the function returns without using it
  // again.
  const std::string_view before_end = std::string_view(text).substr(0, end_without(text, " !,.?"));
  for (const std::string& phrase : silence_phrases()) {
    if (kept_as_outro(phrase) || !text::ascii_iends_with(before_end, phrase)) continue;
    // Also valid as an offset into `text`, since before_end is its beginning.
    const std::size_t start = before_end.size() - phrase.size();
    if (start == 0) {
      text.clear();
      return true;
    }
    std::size_t look = start;
    while (look > 0 && (text[look - 1] == ' ' || text[look - 1] == '\t')) --look;
    // The phrase must follow a line start or a terminator; a comma is not enough. This keeps
    // "Thank you." whole, although the entry "you" matches its end.
    const bool own_sentence = look == 0 || text[look - 1] == '\n' || is_sentence_terminator(text[look - 1]);
    if (!own_sentence) continue;
    // "Done. Bye." becomes "Done", as the full stop before the phrase goes too. "!" and "?" are
    // not in the set, so "Really? Bye." becomes "Really?".
    text.resize(end_without(std::string_view(text).substr(0, start), " ,."));
    return true;
  }
  return false;
}

template <class Word>
bool same_run(const std::vector<Word>& words, std::size_t a, std::size_t b, std::size_t length) {
  // No range check: callers keep both runs inside the list.
  return std::equal(words.begin() + static_cast<std::ptrdiff_t>(a),
                    words.begin() + static_cast<std::ptrdiff_t>(a + length),
                    words.begin() + static_cast<std::ptrdiff_t>(b));
}

}  // namespace

std::string strip_outro_phrases(std::string_view input) {
  std::string text(input);
  // Each success shortens the text, so the loop ends. "Bye. Thanks for watching." first becomes
  // "Bye" and then empty.
  while (remove_one_outro(text)) {
  }
  return text;
}

std::string strip_repeated_tail_words(std::string_view text) {
  const std::vector<std::string_view> words = text::split_words(text);
  const std::size_t n = words.size();
  // Two copies of the shortest tail, three words, need six.
  if (n < 6) return std::string(text);

  std::vector<std::string> normalized;
  std::vector<std::string> keys;
  for (std::string_view word : words) {
    normalized.push_back(normalize_word(word));
    keys.push_back(alnum_word_key(word));
  }
  const bool ends_sentence = last_char_is(text::trim_white_space_end(text), is_sentence_terminator);
  // At most half the words, so an earlier copy of equal length fits before the tail; this also
  // keeps tail - 1 in range in the code below.
  const std::size_t max_length = std::min<std::size_t>(n / 2, 30);

  // First word of the sentence the tail of `length` words sits in.
  const auto final_sentence_start = [&](std::size_t length) -> std::size_t {
    const std::size_t tail = n - length;
    // The first word looked at is tail - 2. A terminator on the word right before the tail is
    // therefore passed over, and the range then takes in the sentence which that word ends.
    for (std::size_t i = tail - 1; i-- > 0;) {
      if (last_char_is(words[i], is_sentence_terminator)) return i + 1;
    }
    return 0;
  };
  // An earlier copy counts when it sits right before the tail or, in an unfinished sentence,
  // anywhere inside the tail's own sentence.
  const auto copy_counts = [&](std::size_t p, std::size_t length, std::size_t tail, std::size_t sentence_start) {
    return p + length == tail || (!ends_sentence && p >= sentence_start);
  };

  // Number of words to cut from the end; 0 means no match yet and keeps the searches going.
  std::size_t matched = 0;
  // Longest tail first, so the largest repeat is cut. "we went home then we went home" matches at
  // length 3 and becomes "we went home then"; with a full stop at the end it stays, because the
  // copies do not touch.
  for (std::size_t length = max_length; length >= 3 && matched == 0; --length) {
    const std::size_t tail = n - length;
    const std::size_t sentence_start = final_sentence_start(length);
    for (std::size_t p = 0; p + length <= tail; ++p) {
      if (same_run(normalized, p, tail, length) && copy_counts(p, length, tail, sentence_start)) {
        matched = length;
        break;
      }
    }
  }

  // The second pass compares the looser keys, in which "don't" and "dont" are equal, and so asks
  // for a longer text and a longer tail.
  if (matched == 0 && n >= 8) {
    for (std::size_t length = max_length; length >= 4 && matched == 0; --length) {
      const std::size_t tail = n - length;
      const std::size_t sentence_start = final_sentence_start(length);
      // Leading words may be passed over only when the tail opens a new, unfinished sentence.
      const bool may_skip = !ends_sentence && last_char_is(words[tail - 1], is_sentence_terminator);
      for (std::size_t skip = 0; skip <= 2 && matched == 0; ++skip) {
        if (skip > 0 && !may_skip) break;
        // At least three words must still be compared, so a tail of 4 can skip one word at most.
        if (length - skip < 3) break;
        const std::size_t compared = length - skip;
        // One compared key must have 4 or more characters. Words without ASCII letters or digits
        // all have the empty key and would otherwise match each other.
        const bool has_long_key = std::any_of(keys.begin() + static_cast<std::ptrdiff_t>(tail + skip), keys.end(),
                                              [](const std::string& key) { return key.size() >= 4; });
        if (!has_long_key) continue;
        for (std::size_t p = 0; p + compared <= tail; ++p) {
          if (same_run(keys, p, tail + skip, compared) && copy_counts(p, compared, tail, sentence_start)) {
            // The skipped words are cut as well. In "Please open the main door. And open the main
            // door" the tail has 5 words; skipping "And" leaves 4 that match the words right
            // before the tail, and all 5 go.
            matched = length;
            break;
          }
        }
      }
    }
  }

  // Returned untouched; the spacing is rebuilt by joining only when words were cut.
  if (matched == 0) return std::string(text);
  engine::kWhisperLog.info("Stripped {} repeated tail words (alnum/skip-leading matcher)", matched);
  return text::join_words(
      std::vector<std::string_view>(words.begin(), words.end() - static_cast<std::ptrdiff_t>(matched)));
}

std::string drop_whole_silence_phrase(std::string_view text) {
  const std::string_view trimmed = text::trim_white_space(text);
  const std::string_view bare = trimmed.substr(0, end_without(trimmed, "!,.?"));
  // Compared as a whole, so one phrase must make up the entire text. The courtesies spared by the
  // outro step are not spared here.
  const std::string lowered = text::lowercase_full(bare);
  const std::vector<std::string>& phrases = silence_phrases();
  if (std::find(phrases.begin(), phrases.end(), lowered) != phrases.end()) {
    engine::kWhisperLog.info("Entire transcription was a known silence phrase ({} chars), dropped",
                             utf8::scalar_count(text));
    return {};
  }
  return std::string(trimmed);
}

}  // namespace ferrowhistle::recognition_filters
