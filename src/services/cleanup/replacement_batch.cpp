#include "services/cleanup/replacement_batch.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "services/cleanup/replacement_engine.h"
#include "util/text_case.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::cleanup {
namespace {

// How this works, for an ASCII text and ASCII replacements whose `from` starts and ends with a
// letter or digit:
// - A whole-word occurrence of such a `from` starts at the start of a word (maximal run of letters
//   and digits) equal to the first word of `from`, so the words of the original text, indexed by
//   their lowercase form, give every candidate.
// - Replaced spans never touch (their neighbours are not letters or digits), so an occurrence in
//   the original text that overlaps no earlier replaced span is still there, unchanged and with the
//   same neighbours, when its replacement's turn comes; one that overlaps one is gone.
// - A new occurrence can only appear through inserted text. Inserted words are whole words of the
//   new text, so it would contain one of them, or, when the inserted text has no word, run across
//   it. Either case ends the batch: the text is rebuilt and indexed again for the remaining entries.
// Anything else (non-ASCII text or entries, other first or last characters) is applied the slow way.

struct ReplacementSpan {
  std::size_t start;
  std::size_t end;
  std::string_view to;
};

template <class Fn>
void for_each_word(std::string_view text, Fn&& fn) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && !text::is_ascii_alnum(text[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && text::is_ascii_alnum(text[pos])) ++pos;
    if (pos > start) fn(start, text.substr(start, pos - start));
  }
}

bool has_word(std::string_view text) { return std::ranges::any_of(text, text::is_ascii_alnum); }

// Whether the batch can take this entry at all.
bool batchable(const Replacement& r) {
  return !r.from.empty() && utf8::is_ascii(r.from) && utf8::is_ascii(r.to) && text::is_ascii_alnum(r.from.front()) &&
         text::is_ascii_alnum(r.from.back());
}

bool equals_lowered(std::string_view text, std::size_t at, std::string_view lowered) {
  if (text.size() - at < lowered.size()) return false;
  for (std::size_t i = 0; i < lowered.size(); ++i) {
    if (text::ascii_lower(text[at + i]) != lowered[i]) return false;
  }
  return true;
}

class Batch {
 public:
  // The text is lowered once and its words are keyed by views into that copy: one string per
  // batch instead of one per word.
  explicit Batch(std::string_view text) : text_(text), lowered_(text::ascii_lowercase(text)), covered_(text.size(), 0) {
    for_each_word(lowered_, [this](std::size_t start, std::string_view word) {
      starts_[word].push_back(static_cast<std::uint32_t>(start));
    });
  }
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

  // Takes entries from `next` on while that stays exact; returns the first entry not taken.
  std::size_t run(std::span<const Replacement> replacements, std::size_t next) {
    for (; next < replacements.size(); ++next) {
      const Replacement& r = replacements[next];
      if (!batchable(r)) {
        // An entry the batch cannot take but that cannot occur changes nothing: passing over it
        // keeps the batch going instead of indexing the whole text twice more.
        if (may_occur(r.from)) return next;
        continue;
      }
      const std::string from = text::ascii_lowercase(r.from);
      bool meets_inserted = false;
      std::string_view first_word;
      for_each_word(from, [&](std::size_t start, std::string_view word) {
        if (start == 0) first_word = word;
        if (inserted_words_.contains(word)) meets_inserted = true;
      });
      if (meets_inserted) return next;
      const auto found = starts_.find(first_word);
      if (found == starts_.end()) continue;
      const std::size_t before = spans_.size();
      std::size_t pos = 0;
      for (const std::uint32_t start : found->second) {
        if (start < pos) continue;
        const std::size_t end = start + from.size();
        if (!equals_lowered(text_, start, from)) continue;
        if (end < text_.size() && text::is_ascii_alnum(text_[end])) continue;
        if (std::any_of(covered_.begin() + start, covered_.begin() + end, [](char c) { return c != 0; })) continue;
        spans_.push_back({start, end, r.to});
        pos = end;
      }
      if (spans_.size() == before) continue;
      for (std::size_t i = before; i < spans_.size(); ++i) {
        std::fill(covered_.begin() + spans_[i].start, covered_.begin() + spans_[i].end, 1);
      }
      if (!has_word(r.to)) return next + 1;
      for_each_word(
          r.to, [this](std::size_t, std::string_view word) { inserted_words_.insert(text::ascii_lowercase(word)); });
    }
    return next;
  }

  // As CaselessReplacements decides it: an ASCII `from` needs every one of its words in the text,
  // and the text holds no word the batch neither started with nor inserted.
  bool may_occur(std::string_view from) const {
    if (!utf8::is_ascii(from)) return true;
    bool all_held = true;
    for_each_word(from, [&](std::size_t, std::string_view word) {
      if (!all_held) return;
      const std::string lowered = text::ascii_lowercase(word);
      if (!starts_.contains(lowered) && !inserted_words_.contains(lowered)) all_held = false;
    });
    return all_held;
  }

  std::string result() {
    std::ranges::sort(spans_, {}, &ReplacementSpan::start);
    std::string out;
    out.reserve(text_.size());
    std::size_t pos = 0;
    for (const ReplacementSpan& span : spans_) {
      out.append(text_.substr(pos, span.start - pos));
      out.append(span.to);
      pos = span.end;
    }
    out.append(text_.substr(pos));
    return out;
  }

 private:
  std::string_view text_;
  std::string lowered_;
  std::vector<char> covered_;
  std::unordered_map<std::string_view, std::vector<std::uint32_t>> starts_;
  std::unordered_set<std::string, WordHash, std::equal_to<>> inserted_words_;
  std::vector<ReplacementSpan> spans_;
};

}  // namespace

std::string apply_caseless_in_order(std::string_view text, std::span<const Replacement> replacements) {
  std::string current(text);
  std::size_t next = 0;
  while (next < replacements.size()) {
    if (!utf8::is_ascii(current)) return apply_caseless_one_by_one(current, replacements.subspan(next));
    {
      Batch batch(current);
      next = batch.run(replacements, next);
      current = batch.result();
    }
    if (next < replacements.size() && !batchable(replacements[next])) {
      std::size_t end = next + 1;
      while (end < replacements.size() && !batchable(replacements[end])) ++end;
      current = apply_caseless_one_by_one(current, replacements.subspan(next, end - next));
      next = end;
    }
  }
  return current;
}

std::string apply_caseless_one_by_one(std::string_view text, std::span<const Replacement> replacements) {
  CaselessReplacements out(text);
  for (const Replacement& r : replacements) out.replace(r.from, r.to);
  return out.text();
}

}  // namespace ferrowhistle::cleanup
