// Sentence-level steps of the hallucination filter.
#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "services/engine/engine_log.h"
#include "services/recognition_filters/hallucination_steps.h"
#include "services/recognition_filters/sentences.h"
#include "services/recognition_filters/word_forms.h"
#include "util/trim.h"

namespace ferrowhistle::recognition_filters {

namespace {

using Keys = std::vector<std::string>;

// Whether `needle` occurs as consecutive elements of `haystack`.
bool contains_run(const Keys& haystack, Keys::const_iterator first, Keys::const_iterator last) {
  // An empty needle would be found in a non-empty list; callers pass at least three elements.
  return std::search(haystack.begin(), haystack.end(), first, last) != haystack.end();
}

// Length of the longest run of consecutive elements found in both lists.
std::size_t longest_common_run(const Keys& a, const Keys& b) {
  // Row i holds, at j, the length of the common run ending at a[i - 1] and b[j - 1]. A match
  // extends the run one step back in both lists, which is the previous row's j - 1, so two rows
  // are enough.
  std::vector<std::size_t> previous(b.size() + 1, 0);
  std::vector<std::size_t> current(b.size() + 1, 0);
  std::size_t best = 0;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // For "x y z" and "y z x", y matches with 1 and z with 1 + 1 = 2, which is the result.
      // Column 0 is not written and stays 0 as the base of each run.
      current[j] = a[i - 1] == b[j - 1] ? previous[j - 1] + 1 : 0;
      best = std::max(best, current[j]);
    }
    // The old row is reused without clearing, because the next pass overwrites its cells from 1
    // on.
    std::swap(previous, current);
  }
  return best;
}

// The slices carry their own trailing whitespace, so plain appending restores the original
// spacing; just the end is trimmed.
std::string concatenated_end_trimmed(const std::vector<std::string_view>& sentences, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out.append(sentences[i]);
  return std::string(text::trim_white_space_end(out));
}

bool starts_with_run_on_opener(const std::vector<std::string>& words) {
  using Opener = std::vector<std::string_view>;
  static const std::array<Opener, 4> openers{{
      {"as", "a", "result"},
      {"the", "next", "step"},
      {"and", "the", "next", "step"},
      {"we", "will", "be", "able"},
  }};
  return std::any_of(openers.begin(), openers.end(), [&](const Opener& opener) {
    // The size test must come first, since std::equal reads as many words as the opener has. Words
    // are expected in normalized form, as the openers are lowercase and bare.
    return words.size() >= opener.size() && std::equal(opener.begin(), opener.end(), words.begin());
  });
}

}  // namespace

std::string drop_repeated_sentences(std::string_view text) {
  const std::vector<std::string_view> sentences = split_sentences(text);
  if (sentences.size() < 2) return std::string(text);

  std::string kept;
  std::optional<Keys> previous;
  std::size_t dropped = 0;
  for (std::string_view sentence : sentences) {
    Keys keys = key_list(sentence);
    // Fewer than three keys prove little, so "No. No." stays. Words without ASCII letters or
    // digits give no key and do not count towards the three.
    if (keys.size() >= 3 && previous && keys == *previous) {
      ++dropped;
      continue;
    }
    kept.append(sentence);
    // Set for each kept sentence, short ones too, so only neighbours are compared: a different
    // sentence in between saves the second copy. Dropped sentences need no update, as their keys
    // equal these.
    previous = std::move(keys);
  }
  // With nothing dropped the input comes back as it was, trailing whitespace included.
  if (dropped == 0) return std::string(text);
  engine::kWhisperLog.info("Sentence dedup: dropped {} repeated sentences", dropped);
  return std::string(text::trim_white_space_end(kept));
}

std::string strip_suspicious_tail_sentence(std::string_view text) {
  // Steps back over the last sentence's own end marks, so that the search below finds the
  // terminator before that sentence.
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || is_sentence_terminator(text[end - 1]))) --end;
  const std::size_t terminator = text.substr(0, end).find_last_of(".!?");
  if (terminator == std::string_view::npos) return std::string(text);

  const std::string_view head = text::trim_white_space(text.substr(0, terminator + 1));
  const std::string_view tail = text::trim_white_space(text.substr(terminator + 1, end - terminator - 1));
  if (head.empty() || tail.empty()) return std::string(text);

  const std::vector<std::string> tail_words = normalized_words(tail);
  // The opener alone is not enough to cut: the tail must also repeat words of the head, tested
  // below.
  if (tail_words.size() < 3 || !starts_with_run_on_opener(tail_words)) return std::string(text);
  const std::vector<std::string> head_words = normalized_words(head);
  if (head_words.size() < 3 || tail_words.size() < 5) return std::string(text);

  // The longest suffix is tried first, so the log names the largest overlap. "We check the final
  // report. As a result we check the final report." has 5 head and 8 tail words: 8, 7 and 6 are
  // skipped as longer than the head, 5 matches, and the first sentence is returned.
  for (std::size_t n = std::min<std::size_t>(tail_words.size(), 8); n >= 3; --n) {
    if (n > head_words.size()) continue;
    if (contains_run(head_words, tail_words.end() - static_cast<std::ptrdiff_t>(n), tail_words.end())) {
      engine::kWhisperLog.info("Stripped suspicious tail sentence ({} words) with repeated {}-word suffix",
                               tail_words.size(), n);
      return std::string(head);
    }
  }
  return std::string(text);
}

std::string strip_window_end_loop(std::string_view text) {
  const std::vector<std::string_view> sentences = split_sentences(text);
  const std::size_t count = sentences.size();
  // At least one sentence to keep and two that loop.
  if (count < 3) return std::string(text);

  std::vector<Keys> keys;
  for (std::string_view sentence : sentences) keys.push_back(key_list(sentence));

  Keys prefix;
  // k is the number of sentences kept. It grows from 1, so the first k that passes removes the
  // most text.
  for (std::size_t k = 1; k < count; ++k) {
    // The keys of the kept sentences are joined into one list, so a common run may cross a
    // sentence border.
    prefix.insert(prefix.end(), keys[k - 1].begin(), keys[k - 1].end());
    std::size_t loops = 0;
    bool failed = false;
    for (std::size_t j = k; j < count && !failed; ++j) {
      const std::size_t n = keys[j].size();
      // Sentences without keys neither count as a loop nor break one.
      if (n == 0) continue;
      const std::size_t run = longest_common_run(keys[j], prefix);
      // The run must cover half the sentence and be at least 6 words: 10 keys need 6, 14 keys need
      // 7.
      if (2 * run >= n && run > 5) {
        ++loops;
      } else if (!(n <= 4 && run == n)) {
        failed = true;
      }
    }
    if (!failed && loops >= 2) {
      engine::kWhisperLog.info("Stripped a {}-sentence loop at the end of a decode window", count - k);
      return concatenated_end_trimmed(sentences, k);
    }
  }
  return std::string(text);
}

std::string strip_echoed_final_sentence(std::string_view text) {
  const std::vector<std::string_view> sentences = split_sentences(text);
  if (sentences.size() < 2) return std::string(text);

  const Keys last = key_list(sentences.back());
  const std::size_t n = last.size();
  // Below 4 words an echo is too weak a sign, and above 10 the sentence is left alone. The lower
  // bound also means the suffix loop below runs at least once.
  if (n < 4 || n > 10) return std::string(text);
  for (std::size_t i = 0; i + 1 < sentences.size(); ++i) {
    // A last sentence that repeats an earlier one in full is not handled here; this step is for
    // one that echoes part of the text before it.
    if (key_list(sentences[i]) == last) return std::string(text);
  }

  // Works because the slices join up to the whole text, so the last one ends where the text does.
  const std::size_t last_start = text.size() - sentences.back().size();
  const Keys before = key_list(text.substr(0, last_start));
  std::size_t echoed = 0;
  for (std::size_t length = n; length >= 4; --length) {
    if (contains_run(before, last.end() - static_cast<std::ptrdiff_t>(length), last.end())) {
      echoed = length;
      break;
    }
  }
  // The echoed suffix must be at least 60% of the sentence, in whole numbers to avoid fractions:
  // with n = 7, 4 words fail (40 < 42) and 5 pass (50).
  if (echoed < 4 || 10 * echoed < 6 * n) return std::string(text);
  engine::kWhisperLog.info("Stripped a {}-word echo final sentence", n);
  return std::string(text::trim_white_space_end(text.substr(0, last_start)));
}

}  // namespace ferrowhistle::recognition_filters
