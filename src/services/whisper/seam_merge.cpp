#include "services/whisper/seam_merge.h"

#include <algorithm>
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

  explicit Words(std::string_view source) : text(text::split_words(source)), keys(text.size()) {}
  std::size_t size() const { return text.size(); }
  const std::u32string& key(std::size_t i) {
    if (!keys[i]) keys[i] = seam_word_key(text[i]);
    return *keys[i];
  }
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

std::optional<Overlap> best_overlap(Words& a, Words& b) {
  const std::size_t p = a.size();
  const std::size_t q = b.size();
  std::optional<Overlap> best;
  for (std::size_t x = p > kSeamSearchWords ? p - kSeamSearchWords : 0; x < p; ++x) {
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

std::string join_ranges(const Words& a, std::size_t a_end, const Words& b, std::size_t b_begin) {
  std::vector<std::string_view> words(a.text.begin(), a.text.begin() + static_cast<std::ptrdiff_t>(a_end));
  words.insert(words.end(), b.text.begin() + static_cast<std::ptrdiff_t>(b_begin), b.text.end());
  return text::join_words(words);
}

bool has_letter(const std::u32string& key) { return std::any_of(key.begin(), key.end(), text::is_alphabetic); }

// The last word of the text so far was cut at the window's end and comes again whole at the
// start of the next text; it may sit one or two words back when the decoder added a fragment.
std::optional<SeamJoin> join_cut_word(Words& a, Words& b) {
  const std::size_t p = a.size();
  if (ends_sentence(a.text[p - 1])) return std::nullopt;
  if (!text::is_lowercase(first_char(b.text[0]))) return std::nullopt;
  const std::u32string& first = b.key(0);
  if (first.size() < 4 || !has_letter(first)) return std::nullopt;
  for (std::size_t back = 2; back <= 3 && back <= p; ++back) {
    const std::size_t w = p - back;
    if (a.key(w) == first) return SeamJoin{join_ranges(a, w + 1, b, 1), p - w};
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
std::optional<SeamJoin> join_repeated_sentence(Words& a, Words& b) {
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
  if (length >= 5 || q <= length || a.key(s) != b.key(0)) return std::nullopt;
  for (std::size_t t = 0; t < length; ++t) {
    if (!keys_agree_by_prefix(a.key(s + t), b.key(t))) return std::nullopt;
  }
  return SeamJoin{join_ranges(a, s, b, 0), length};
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

  Words a(a_text);
  Words b(b_text);
  if (const auto overlap = best_overlap(a, b)) {
    return {join_ranges(a, overlap->x + overlap->run, b, overlap->y + overlap->run), overlap->gap + overlap->run};
  }
  if (auto joined = join_cut_word(a, b)) return std::move(*joined);
  if (auto joined = join_repeated_sentence(a, b)) return std::move(*joined);
  return {join_ranges(a, a.size(), b, 0), 0};
}

std::string merge_chunk_seam(const std::vector<std::string>& texts) {
  std::string merged;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SeamJoin joined = join_at_seam(merged, texts[i]);
    if (joined.dropped > 0) kWhisperLog.info("Chunk {}-{}: merged seam, dropped {} words", i, i + 1, joined.dropped);
    merged = std::move(joined.text);
  }
  return merged;
}

}  // namespace ferrowhistle::whisper
