#include "services/cleanup/spoken_punctuation.h"

#include <cstddef>
#include <optional>
#include <string>

#include "services/cleanup/break_commands.h"
#include "services/cleanup/label_marks.h"
#include "services/cleanup/mark_word_sense.h"
#include "services/cleanup/spoken_addresses.h"
#include "services/cleanup/spoken_formatting.h"
#include "services/cleanup/spoken_marks.h"
#include "util/text_case.h"
#include "util/trim.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::cleanup {
namespace {

// "dash" between the pieces of an identifier is written as "hyphen" is.
constexpr SpokenMark kIdentifierDash{"hyphen", "-", false, kJoins};

// Writes the text with each spoken mark that is a command replaced by the text it stands for.
class MarkScanner {
 public:
  explicit MarkScanner(std::string_view in) : in_(in) { out_.reserve(in.size()); }

  std::string run() {
    std::size_t pos = 0;
    while (pos < in_.size()) {
      if (const std::optional<std::size_t> next = try_command(pos)) {
        pos = *next;
      } else {
        pos = copy_char(pos);
      }
    }
    return std::move(out_);
  }

 private:
  std::optional<std::size_t> try_command(std::size_t pos) {
    if (!text::is_ascii_letter(in_[pos]) || (pos > 0 && text::is_ascii_alnum(in_[pos - 1]))) return std::nullopt;
    const char initial = text::ascii_lower(in_[pos]);
    for (const SpokenMark& entry : spoken_marks()) {
      if (entry.phrase.front() != initial) continue;
      const std::size_t end = pos + entry.phrase.size();
      if (end > in_.size() || !text::ascii_iequals(in_.substr(pos, entry.phrase.size()), entry.phrase)) {
        continue;
      }
      if (end < in_.size() && text::is_ascii_alnum(in_[end])) continue;
      if (mark_word_sense(in_, pos, entry) == MarkWordSense::Word) continue;
      if (entry.phrase == "dash" && (dash_joins_identifier(in_, pos, end) || dash_joins_address(in_, pos, end))) {
        return other_mark(kIdentifierDash, end);
      }
      return execute(entry, end);
    }
    return std::nullopt;
  }

  std::size_t execute(const SpokenMark& entry, std::size_t end) {
    const std::string_view phrase = entry.phrase;
    if (phrase == "dot" || phrase == "period" || phrase == "full stop") {
      if (const std::optional<std::size_t> next = dot_series(end)) return *next;
    }
    if (entry.mark.size() == 1 && is_one_of(entry.mark[0], ".,?!:;") && phrase != "dot") {
      return sentence_mark(entry, end);
    }
    if (entry.mark.front() == '\n') return line_break(entry, end);
    return other_mark(entry, end);
  }

  // Removes trailing characters of `set`, never into what the last command protected.
  void trim_output(std::string_view set) {
    while (out_.size() > floor_ && is_one_of(out_.back(), set)) out_.pop_back();
  }

  // A space before the rest of the line, unless the input ends or a line feed follows.
  std::size_t skip_after_mark(std::size_t end) {
    const std::size_t pos = skip_bytes(in_, end, "\t ,.:;");
    if (pos < in_.size() && in_[pos] != '\n') out_ += ' ';
    return pos;
  }

  // "period period period" -> "...".
  std::optional<std::size_t> dot_series(std::size_t end) {
    const DotSeries series = dot_series_from(in_, end);
    if (series.count < 3) return std::nullopt;
    // "safer dot fmcsa dot dot dot gov": between two labels of an address the middle one is a label.
    if (dot_dot_dot_is_a_label(in_, end - 3, series.end)) {
      trim_output("\t ");
      join_address_at(out_, floor_, hyphens_);
      out_ += ".dot.";
      floor_ = out_.size();
      capitalize_ = false;
      return skip_bytes(in_, series.end, " ");
    }
    trim_output("\t ,.");
    out_ += "...";
    floor_ = out_.size();
    capitalize_ = false;
    return skip_after_mark(series.end);
  }

  std::size_t sentence_mark(const SpokenMark& entry, std::size_t end) {
    trim_output("\t ,");
    // A later sentence mark may still replace this one ("yes comma period" -> "yes.").
    floor_ = out_.size();
    if (!out_.ends_with(entry.mark)) out_ += entry.mark;
    capitalize_ = entry.capitalize_next;
    return skip_after_mark(end);
  }

  // A comma before the break stays: the speaker said it ("Best regards," above a name).
  std::size_t line_break(const SpokenMark& entry, std::size_t end) {
    trim_output("\t ");
    out_ += entry.mark;
    floor_ = out_.size();
    capitalize_ = entry.capitalize_next;
    return skip_bytes(in_, end, "\t ,.:;");
  }

  std::size_t other_mark(const SpokenMark& entry, std::size_t end) {
    if (entry.phrase == "dot") trim_output("\t ,");
    const bool spaced_dash = entry.mark == kSpacedEmDash || entry.mark == kSpacedEnDash;
    const bool opening = entry.has(kOpens);
    const bool closing = entry.has(kCloses);
    const bool spaced = spaced_dash || opening || entry.has(kSpacedSign);
    if (!spaced && out_.size() > floor_ && out_.ends_with(' ')) out_.pop_back();
    const std::size_t next = (end < in_.size() && in_[end] == ' ') ? end + 1 : end;
    const bool joins = entry.has(kJoins) && !out_.empty() && is_word_edge(utf8::char_before(out_, out_.size()).ch) &&
                       next < in_.size() && is_word_edge(utf8::char_at(in_, next).ch);
    if (joins && entry.phrase == "dot") join_address_at(out_, floor_, hyphens_);
    if (joins && entry.phrase == "hyphen") {
      const std::size_t word_start = out_.find_last_of(" \n") + 1;  // 0 when the output is one word
      if (hyphens_.last == std::string::npos || hyphens_.last < word_start) {
        hyphens_.earlier = hyphens_.last;
        hyphens_.floor = floor_;
      }
      hyphens_.last = out_.size();
    }
    // "20% percent": the sign is there already.
    if (!(entry.mark == "%" && out_.ends_with('%'))) out_ += entry.mark;
    floor_ = out_.size();
    const std::string_view rest = text::trim_white_space_start(in_.substr(end));
    if (closing) {
      // "she asked "who pays?" and I told her": a question or exclamation that the quote closes
      // ends no sentence of the speaker's.
      if (is_one_of(entry.mark.front(), "\"'") && floor_ >= 2 && is_one_of(out_[floor_ - 2], "?!")) capitalize_ = false;
      if (!rest.empty() && !is_one_of(rest.front(), ",.;:!?)]\"'")) out_ += ' ';
    } else if (!joins && !opening && !is_one_of(entry.mark.back(), " \"'([\n")) {
      if (!rest.empty()) out_ += ' ';
    }
    if (entry.capitalize_next) {
      const std::size_t pos = skip_bytes(in_, end, " ");
      if (pos < in_.size()) {
        const utf8::CharAt c = utf8::char_at(in_, pos);
        if (text::is_alphabetic(c.ch)) {
          text::push_mapped_chars(out_, text::upper_mapping(c.ch));
          return c.end();
        }
      }
      return pos;
    }
    return next;
  }

  std::size_t copy_char(std::size_t pos) {
    const utf8::CharAt c = utf8::char_at(in_, pos);
    if (capitalize_ && !text::is_white_space(c.ch)) {
      capitalize_ = false;
      if (text::is_alphabetic(c.ch)) {
        text::push_mapped_chars(out_, text::upper_mapping(c.ch));
        return c.end();
      }
    }
    out_.append(in_.substr(pos, c.len));
    return c.end();
  }

  std::string_view in_;
  std::string out_;
  bool capitalize_ = false;
  std::size_t floor_ = 0;
  SaidHyphens hyphens_;
};

std::string punctuate(std::string_view text, const vocabulary::WordLists* lexicon) {
  if (text.empty()) return {};
  if (!utf8::is_valid(text)) return punctuate(utf8::sanitize(text), lexicon);
  const std::string fused = split_fused_label_marks(normalize_fused_break_commands(text));
  if (fused.empty()) return {};
  const std::string marked = MarkScanner(fused).run();
  return lexicon ? apply_spoken_formatting(marked, *lexicon) : apply_spoken_formatting(marked);
}

}  // namespace

std::string apply_spoken_punctuation(std::string_view text) { return punctuate(text, nullptr); }

std::string apply_spoken_punctuation(std::string_view text, const vocabulary::WordLists& lexicon) {
  return punctuate(text, &lexicon);
}

}  // namespace ferrowhistle::cleanup
