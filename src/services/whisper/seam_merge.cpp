#include "services/whisper/seam_merge.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "services/engine/engine_log.h"
#include "services/recognition_filters/word_forms.h"
#include "util/text_case.h"
#include "util/trim.h"
#include "util/unicode_class.h"
#include "util/utf8.h"
#include "util/words.h"

namespace ferrowhistle::whisper {
namespace {

using engine::kWhisperLog;

constexpr std::size_t kSeamSearchWords = 40;

char32_t first_char(std::string_view word) { return word.empty() ? 0 : utf8::decode(word, 0).scalar; }

bool ends_sentence(std::string_view word) {
  return recognition_filters::last_char_is(word, recognition_filters::is_sentence_terminator);
}

struct Words {
  std::vector<std::string_view> text;
  std::vector<std::optional<std::u32string>> keys;  // filled on first use

  explicit Words(std::vector<std::string_view> words) : text(std::move(words)), keys(text.size()) {}
  std::size_t size() const { return text.size(); }
  const std::u32string& key(std::size_t i) {
    if (!keys[i]) keys[i] = seam_word_key(text[i]);
    return *keys[i];
  }
};

// The words a join may leave out: those of the text so far from `a_from` on, and the first `b_to`
// of the next text.
struct Droppable {
  std::size_t a_from = 0;
  std::size_t b_to = std::numeric_limits<std::size_t>::max();
};

// What a join keeps: the text so far up to `a_end`, then the next text from `b_begin` on.
struct Cut {
  std::size_t a_end = 0;
  std::size_t b_begin = 0;
};

struct Overlap {
  std::size_t x = 0;  // run start in the text so far
  std::size_t y = 0;  // run start in the next text
  std::size_t run = 0;
  std::size_t gap = 0;
};

// A short run is only trusted when little lies around it: the words of the text so far after it
// plus the words of the next text before it.
bool acceptable(std::size_t run, std::size_t gap) {
  if (gap > run) return run >= 8;
  return run >= 4 || (run == 3 && gap == 0);
}

// The run repeated on both sides lies in the droppable words of each, and so does every word the
// join leaves out.
std::optional<Overlap> best_overlap(Words& a, Words& b, const Droppable& droppable) {
  const std::size_t p = a.size();
  const std::size_t q = std::min(b.size(), droppable.b_to);
  std::optional<Overlap> best;
  for (std::size_t x = std::max(p > kSeamSearchWords ? p - kSeamSearchWords : 0, droppable.a_from); x < p; ++x) {
    for (std::size_t y = 0; y < std::min(q, kSeamSearchWords); ++y) {
      std::size_t run = 0;
      while (x + run < p && y + run < q && !a.key(x + run).empty() && a.key(x + run) == b.key(y + run)) ++run;
      if (run == 0) continue;
      const std::size_t gap = (p - (x + run)) + y;
      if (!acceptable(run, gap)) continue;
      if (!best || run > best->run || (run == best->run && gap < best->gap)) best = Overlap{x, y, run, gap};
    }
  }
  return best;
}

template <class T>
std::vector<T> joined(const std::vector<T>& a, const std::vector<T>& b, const Cut& cut) {
  std::vector<T> kept(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(cut.a_end));
  kept.insert(kept.end(), b.begin() + static_cast<std::ptrdiff_t>(cut.b_begin), b.end());
  return kept;
}

bool has_letter(const std::u32string& key) { return std::any_of(key.begin(), key.end(), text::is_alphabetic); }

// The last word of the text so far was cut at the window's end and comes again whole at the
// start of the next text; it may sit one or two words back when the decoder added a fragment.
std::optional<Cut> join_cut_word(Words& a, Words& b, const Droppable& droppable) {
  const std::size_t p = a.size();
  if (ends_sentence(a.text[p - 1]) || droppable.b_to < 1) return std::nullopt;
  if (!text::is_lowercase(first_char(b.text[0]))) return std::nullopt;
  const std::u32string& first = b.key(0);
  if (first.size() < 4 || !has_letter(first)) return std::nullopt;
  for (std::size_t back = 2; back <= 3 && back <= p; ++back) {
    const std::size_t w = p - back;
    if (w < droppable.a_from) break;
    if (a.key(w) == first) return Cut{w + 1, 1};
  }
  return std::nullopt;
}

// Keys that agree on their first five characters (fewer when one is shorter), with a length
// difference allowed only when the shorter has at least four characters.
bool keys_agree_by_prefix(const std::u32string& x, const std::u32string& y) {
  if (x.empty() || y.empty()) return false;
  const std::size_t shorter = std::min(x.size(), y.size());
  const std::size_t prefix = std::min<std::size_t>(5, shorter);
  if (x.compare(0, prefix, y, 0, prefix) != 0) return false;
  return x.size() == y.size() || shorter >= 4;
}

// A short final sentence of the text so far that the next text starts again, whole.
std::optional<Cut> join_repeated_sentence(Words& a, Words& b, const Droppable& droppable) {
  const std::size_t p = a.size();
  const std::size_t q = b.size();
  std::optional<std::size_t> start;
  for (std::size_t i = p - 1; i-- > 0;) {
    if (ends_sentence(a.text[i])) {
      start = i + 1;
      break;
    }
  }
  if (!start) return std::nullopt;
  const std::size_t s = *start;
  const std::size_t length = p - s;
  if (length >= 5 || q <= length || s < droppable.a_from || length > droppable.b_to || a.key(s) != b.key(0)) {
    return std::nullopt;
  }
  for (std::size_t t = 0; t < length; ++t) {
    if (!keys_agree_by_prefix(a.key(s + t), b.key(t))) return std::nullopt;
  }
  return Cut{s, 0};
}

// Where two non-empty texts are joined.
Cut seam_cut(Words& a, Words& b, const Droppable& droppable) {
  if (const auto overlap = best_overlap(a, b, droppable)) {
    return {overlap->x + overlap->run, overlap->y + overlap->run};
  }
  if (auto cut = join_cut_word(a, b, droppable)) return *cut;
  if (auto cut = join_repeated_sentence(a, b, droppable)) return *cut;
  return {a.size(), 0};
}

std::size_t dropped_by(const Cut& cut, std::size_t a_size) { return (a_size - cut.a_end) + cut.b_begin; }

// The words of the text so far, with their times in the recording where every one is known.
struct Merged {
  std::vector<std::string> words;
  std::optional<std::vector<engine::WordTime>> times;
};

// Only words inside the seconds the two windows share, give or take the slack: the last words of
// the text so far that end after the next window began, and the first words of the next window
// that start before the window before it ended.
Droppable within_shared_seconds(const std::vector<engine::WordTime>& a, std::uint64_t b_begin_ms,
                                const std::vector<engine::WordTime>& b, std::uint64_t a_end_ms) {
  Droppable droppable{a.size(), 0};
  while (droppable.a_from > 0 && a[droppable.a_from - 1].end_ms + kSeamTimeSlackMs >= b_begin_ms) --droppable.a_from;
  while (droppable.b_to < b.size() && b[droppable.b_to].start_ms <= a_end_ms + kSeamTimeSlackMs) ++droppable.b_to;
  return droppable;
}

}  // namespace

std::u32string seam_word_key(std::string_view word) {
  std::u32string key;
  for (std::size_t pos = 0; pos < word.size();) {
    const utf8::Decoded decoded = utf8::decode(word, pos);
    pos += decoded.length;
    if (!decoded.valid || !text::is_alphanumeric(decoded.scalar)) continue;
    const text::CaseMapping lower = text::lower_mapping(decoded.scalar);
    key.append(lower.chars.begin(), lower.chars.begin() + static_cast<std::ptrdiff_t>(lower.size));
  }
  return key;
}

SeamJoin join_at_seam(std::string_view before, std::string_view after) {
  const std::string_view b_text = text::trim_white_space(after);
  if (b_text.empty()) return {std::string(before), 0};
  const std::string_view a_text = text::trim_white_space(before);
  if (a_text.empty()) return {std::string(b_text), 0};

  Words a(text::split_words(a_text));
  Words b(text::split_words(b_text));
  const Cut cut = seam_cut(a, b, Droppable{});
  return {text::join_words(joined(a.text, b.text, cut)), dropped_by(cut, a.size())};
}

std::string merge_chunk_seam(const std::vector<SeamWindow>& windows) {
  Merged merged{{}, std::vector<engine::WordTime>{}};
  std::uint64_t end_before_ms = 0;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const SeamWindow& window = windows[i];
    const std::vector<std::string_view> next_words = text::split_words(window.text.text);
    std::optional<std::vector<engine::WordTime>> next_times;
    if (window.text.word_times.size() == next_words.size()) {
      next_times.emplace();
      for (const engine::WordTime& time : window.text.word_times) {
        next_times->push_back({window.begin_ms + time.start_ms, window.begin_ms + time.end_ms});
      }
    }
    if (!next_words.empty() && !merged.words.empty()) {
      Words a(std::vector<std::string_view>(merged.words.begin(), merged.words.end()));
      Words b(next_words);
      const Droppable droppable =
          merged.times && next_times ? within_shared_seconds(*merged.times, window.begin_ms, *next_times, end_before_ms)
                                     : Droppable{};
      const Cut cut = seam_cut(a, b, droppable);
      if (const std::size_t dropped = dropped_by(cut, a.size()); dropped > 0) {
        kWhisperLog.info("Chunk {}-{}: merged seam, dropped {} words", i, i + 1, dropped);
      }
      std::vector<std::string> kept(merged.words.begin(),
                                    merged.words.begin() + static_cast<std::ptrdiff_t>(cut.a_end));
      kept.insert(kept.end(), next_words.begin() + static_cast<std::ptrdiff_t>(cut.b_begin), next_words.end());
      merged.words = std::move(kept);
      if (merged.times && next_times) {
        merged.times = joined(*merged.times, *next_times, cut);
      } else {
        merged.times.reset();
      }
    } else if (!next_words.empty()) {
      merged.words.assign(next_words.begin(), next_words.end());
      merged.times = std::move(next_times);
    }
    if (!next_words.empty()) end_before_ms = window.end_ms;
  }
  return text::join_words(merged.words);
}

}  // namespace ferrowhistle::whisper
