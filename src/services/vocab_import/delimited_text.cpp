/*
 * Splits delimited text into records and works out, from its first lines, which delimiter it uses
 * and whether it has a header. for_each_csv_record is the one parser: the histogram, the header
 * split and parse_csv_records all run it, so the guesses follow the same quoting rules as the
 * final read. A delimiter is judged by how many sample records agree on a cell count, a header by
 * looking up its normalised cells in a table of names.
 */
#include "services/vocab_import/delimited_text.h"

#include <algorithm>
#include <map>
#include <utility>

#include "services/vocab_import/line_parsers.h"
#include "util/text_case.h"
#include "util/trim.h"
#include "util/unicode_class.h"
#include "util/utf8.h"
#include "util/words.h"

namespace ferrowhistle::vocab_import {
namespace {

constexpr std::size_t kSampleLines = 50;
constexpr char kDelimiterCandidates[] = {'\t', ',', ';'};

// A field's text: a view of the input while its characters lie side by side there, and a copy of
// its own only once a skipped quote or carriage return parts them, so that a huge cell is not
// copied while it is read.
class FieldText {
 public:
  explicit FieldText(std::string_view text) : text_(text) {}
  // Adds the character text[i].
  void append_at(std::size_t i) {
    // The view can grow only while the next character follows directly. In a, carriage return, b,
    // the a is a view of length 1 at 0; b at 2 does not join on to it, so a is copied and b is
    // added to the copy.
    if (!copied_) {
      if (length_ == 0) start_ = i;
      if (start_ + length_ == i) {
        ++length_;
        return;
      }
      own_.assign(text_.substr(start_, length_));
      copied_ = true;
    }
    own_ += text_[i];
  }
  std::string_view view() const { return copied_ ? std::string_view(own_) : text_.substr(start_, length_); }
  bool empty() const { return view().empty(); }
  void clear() {
    own_.clear();
    copied_ = false;
    length_ = 0;
  }
  // The text so far, a view while it is one; the field starts afresh.
  CellText take() {
    // A view taken here points into the input and not into this object, so the clear that follows
    // cannot spoil it.
    CellText cell = copied_ ? CellText(std::move(own_)) : CellText::shared(view());
    clear();
    return cell;
  }

 private:
  std::string_view text_;
  std::string own_;
  bool copied_ = false;
  std::size_t start_ = 0;
  std::size_t length_ = 0;
};

// Calls visit with each line (split at line feeds) until it answers false.
template <class Visit>
void for_each_line(std::string_view text, Visit visit) {
  // The test is <= so that an empty text, or the end after a last line feed, still gives one empty
  // line. Where no line feed is left, end is the text's size and start steps past it, which ends
  // the loop.
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (!visit(text.substr(start, end - start))) return;
    start = end + 1;
  }
}

// The first 50 lines that are not blank, each shaped by form.
template <class Form>
std::vector<std::string_view> sample_lines(std::string_view text, Form form) {
  std::vector<std::string_view> lines;
  for_each_line(text, [&](std::string_view line) {
    if (!text::is_blank(line)) lines.push_back(form(line));
    return lines.size() < kSampleLines;
  });
  return lines;
}

std::string join_lines(const std::vector<std::string_view>& lines) {
  std::string joined;
  for (const std::string_view line : lines) {
    if (!joined.empty()) joined += '\n';
    joined += line;
  }
  return joined;
}

// How many records have each number of cells.
std::map<std::size_t, std::size_t> cell_count_histogram(std::string_view text, char delimiter) {
  std::map<std::size_t, std::size_t> histogram;
  for_each_csv_record(text, delimiter, [&](CellRow&& record) { ++histogram[record.cells.size()]; });
  return histogram;
}

struct Share {
  std::size_t cells = 0;
  std::size_t records = 0;
  bool beats(const Share& other) const {
    return records > other.records || (records == other.records && cells > other.cells);
  }
};

// The cell count most records have (at least min_cells), the larger count winning a tie.
std::optional<Share> most_common_cell_count(const std::map<std::size_t, std::size_t>& histogram,
                                            std::size_t min_cells) {
  // With {1: 12, 3: 9, 4: 9} and min_cells 2, the single-cell records are passed over, 3 is taken
  // first and 4 replaces it on the tie.
  std::optional<Share> best;
  for (const auto& [cells, records] : histogram) {
    const Share share{cells, records};
    if (cells >= min_cells && (!best || share.beats(*best))) best = share;
  }
  return best;
}

// Example: "Spoken_Form:" is lowered, its underscore and colon become spaces, and the words are
// joined again as "spoken form".
std::string normalise_header(std::string_view cell) {
  const std::string lowered = text::lowercase_full(text::trim_white_space_and_bom_start(text::trim_white_space(cell)));
  std::string spaced;
  spaced.reserve(lowered.size());
  for (std::size_t pos = 0; pos < lowered.size();) {
    const utf8::CharAt c = utf8::char_at(lowered, pos);
    if (text::is_alphanumeric(c.ch)) {
      spaced.append(lowered, pos, c.len);
    } else {
      spaced += ' ';
    }
    pos = c.end();
  }
  return text::join_words(text::split_words(spaced));
}

// Names must be written as normalise_header gives them, in lower case with single spaces and no
// punctuation; an entry "sounds-like" would never match.
constexpr std::pair<std::string_view, HeaderRole> kHeaderNames[] = {
    {"term", HeaderRole::Term},
    {"terms", HeaderRole::Term},
    {"word", HeaderRole::Term},
    {"words", HeaderRole::Term},
    {"entry", HeaderRole::Term},
    {"phrase", HeaderRole::Term},
    {"phrases", HeaderRole::Term},
    {"written", HeaderRole::Term},
    {"writtenform", HeaderRole::Term},
    {"written form", HeaderRole::Term},
    {"spelling", HeaderRole::Term},
    {"correct spelling", HeaderRole::Term},
    {"vocabulary", HeaderRole::Term},
    {"word or phrase", HeaderRole::Term},
    {"alt", HeaderRole::Alternatives},
    {"alts", HeaderRole::Alternatives},
    {"alternate", HeaderRole::Alternatives},
    {"alternates", HeaderRole::Alternatives},
    {"alternative", HeaderRole::Alternatives},
    {"alternatives", HeaderRole::Alternatives},
    {"alternative spellings", HeaderRole::Alternatives},
    {"spoken", HeaderRole::Alternatives},
    {"spokenform", HeaderRole::Alternatives},
    {"spoken form", HeaderRole::Alternatives},
    {"spoken forms", HeaderRole::Alternatives},
    {"sounds like", HeaderRole::Alternatives},
    {"heard as", HeaderRole::Alternatives},
    {"variants", HeaderRole::Alternatives},
    {"misspellings", HeaderRole::Alternatives},
    {"type", HeaderRole::Category},
    {"category", HeaderRole::Category},
    {"categories", HeaderRole::Category},
    {"set", HeaderRole::Set},
    {"list", HeaderRole::Set},
    {"group", HeaderRole::Set},
    {"vocab set", HeaderRole::Set},
    {"vocabulary set", HeaderRole::Set},
};

HeaderRole header_role(std::string_view cell) {
  const std::string name = normalise_header(cell);
  for (const auto& [known, role] : kHeaderNames) {
    if (known == name) return role;
  }
  return HeaderRole::Unknown;
}

}  // namespace

void for_each_csv_record(std::string_view text, char delimiter, const std::function<void(CellRow&&)>& sink) {
  FieldText field(text);
  // Set by an opening quote as well as by a character, so that a final field of just "" still
  // counts as a cell although its text is empty.
  bool started = false;
  bool in_quotes = false;
  std::vector<CellText> cells;
  std::uint64_t line = 1;
  std::uint64_t record_line = 1;
  const auto end_field = [&] {
    cells.push_back(field.take());
    started = false;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_quotes) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          // The first quote of a doubled pair is kept and the second stepped over: "a""b" gives
          // a"b. The gap this leaves makes the field switch to its own copy at b.
          field.append_at(i);
          ++i;
        } else {
          in_quotes = false;
        }
      } else {
        if (c == '\n') ++line;
        field.append_at(i);
      }
    } else if (c == '"') {
      // A quote opens quoting only at the start of a field, and blanks before it are dropped; in
      // 5" x 3 it is an ordinary character.
      if (!started || text::is_blank(field.view())) {
        field.clear();
        started = true;
        in_quotes = true;
      } else {
        field.append_at(i);
      }
    } else if (c == delimiter) {
      end_field();
    } else if (c == '\r') {
      continue;
    } else if (c == '\n') {
      end_field();
      sink(CellRow{record_line, std::move(cells)});
      cells.clear();
      record_line = ++line;
    } else {
      field.append_at(i);
      started = true;
    }
  }
  // Hands over a last record that has no line feed after it. The text "a," leaves one cell waiting
  // and so gives a second, empty one; after a final line feed nothing is waiting and no extra
  // record appears.
  if (started || !field.empty() || !cells.empty()) {
    end_field();
    sink(CellRow{record_line, std::move(cells)});
  }
}

std::vector<CellRow> parse_csv_records(std::string_view text, char delimiter) {
  std::vector<CellRow> records;
  for_each_csv_record(text, delimiter, [&](CellRow&& record) {
    // The records outlive the sink call and perhaps the text, so views are turned into copies.
    for (CellText& cell : record.cells) cell = cell.owned();
    records.push_back(std::move(record));
  });
  return records;
}

std::string_view first_content_line(std::string_view text) {
  std::string_view found;
  for_each_line(text, [&](std::string_view line) {
    if (text::is_blank(line)) return true;
    while (line.ends_with('\r')) line.remove_suffix(1);
    found = line;
    return false;
  });
  return found;
}

std::optional<char> guess_header_delimiter(std::string_view line) {
  std::size_t tabs = 0;
  std::size_t commas = 0;
  std::size_t semicolons = 0;
  bool quoted = false;
  for (const char c : line) {
    // A doubled quote flips the state twice and so leaves it as it was.
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted) {
      tabs += c == '\t';
      commas += c == ',';
      semicolons += c == ';';
    }
  }
  if (tabs > 0) return '\t';
  // Equal counts go to the comma.
  if (semicolons > commas) return ';';
  if (commas > 0) return ',';
  return std::nullopt;
}

std::vector<CellText> split_header_cells(std::string_view line, char delimiter) {
  std::vector<CellText> cells;
  bool first = true;
  for_each_csv_record(line, delimiter, [&](CellRow&& record) {
    if (first) {
      for (const CellText& cell : record.cells) cells.push_back(cell.owned());
    }
    first = false;
  });
  return cells;
}

// Unknown roles keep their place, so that an index into the result is also the column's index.
std::optional<std::vector<HeaderRole>> classify_header_name(const std::vector<CellText>& cells) {
  std::vector<HeaderRole> roles;
  roles.reserve(cells.size());
  for (const CellText& cell : cells) roles.push_back(header_role(cell));
  if (std::find(roles.begin(), roles.end(), HeaderRole::Term) == roles.end()) return std::nullopt;
  return roles;
}

std::optional<char> confirm_header_delimiter(std::optional<char> suggested, std::string_view text) {
  if (!suggested) return std::nullopt;
  if (!classify_header_name(split_header_cells(first_content_line(text), *suggested))) return std::nullopt;
  return suggested;
}

std::optional<char> detect_delimiter(std::string_view text) {
  const std::string sample = join_lines(sample_lines(
      text, [](std::string_view line) { return line.ends_with('\r') ? line.substr(0, line.size() - 1) : line; }));
  std::optional<char> winner;
  Share winning;
  for (const char candidate : kDelimiterCandidates) {
    // The minimum of 2 rules out a delimiter that never splits a line.
    const std::optional<Share> best = most_common_cell_count(cell_count_histogram(sample, candidate), 2);
    // A full tie stays with the earlier candidate, in the order tab, comma, semicolon. For ten
    // lines like a;b;c,d the comma gives 2 cells and the semicolon 3, each in ten records, so the
    // semicolon wins.
    if (best && (!winner || best->beats(winning))) {
      winner = candidate;
      winning = *best;
    }
  }
  return winner;
}

std::optional<char> detect_headerless_delimiter(std::string_view text) {
  const std::vector<std::string_view> lines = sample_lines(text, text::trim_white_space);
  // A single line cannot show that a cell count repeats.
  if (lines.size() < 2) return std::nullopt;
  for (const std::string_view line : lines) {
    // One such line anywhere in the sample is enough to turn the table reading down, before any
    // delimiter is tried.
    if (line.find('\\') != std::string_view::npos || line.starts_with('#') || split_term_equals(line)) {
      return std::nullopt;
    }
  }
  const std::optional<char> delimiter = detect_delimiter(text);
  if (!delimiter) return std::nullopt;
  const auto histogram = cell_count_histogram(join_lines(lines), *delimiter);
  std::size_t all = 0;
  for (const auto& [cells, records] : histogram) all += records;
  // The minimum is 0 here so that single-cell records can come out on top and reject the table; a
  // minimum of 2 would hide them.
  const std::optional<Share> common = most_common_cell_count(histogram, 0);
  // The 90 percent test in whole numbers: 18 of 20 records pass, as 180 is not below 180, while 17
  // of 20 give 170 and fail.
  if (!common || common->cells < 2 || common->records * 10 < all * 9) return std::nullopt;
  return delimiter;
}

}  // namespace ferrowhistle::vocab_import
