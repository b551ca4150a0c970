#include "services/cleanup/spoken_punctuation.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "services/cleanup/break_phrases.h"
#include "services/cleanup/punctuation_cleanup.h"
#include "services/cleanup/sentence_words.h"
#include "services/cleanup/spoken_formatting.h"
#include "util/text_case.h"
#include "util/trim.h"
#include "util/unicode_class.h"
#include "util/utf8.h"
#include "util/words.h"

namespace ferrowhistle::cleanup {
namespace {

struct SpokenMark {
  std::string_view phrase;
  std::string_view mark;
  bool capitalize_next;
};

constexpr std::string_view kSpacedEmDash = " \xE2\x80\x94 ";
constexpr std::string_view kSpacedEnDash = " \xE2\x80\x93 ";
// "dash" between the pieces of an identifier is written as "hyphen" is.
constexpr SpokenMark kIdentifierDash{"hyphen", "-", false};

// Tried in this order at each position: longer phrases first where one contains another.
constexpr std::array<SpokenMark, 51> kSpokenMarks{{
    {"new paragraph", "\n\n", true},
    {"next paragraph", "\n\n", true},
    {"new line", "\n", true},
    {"next line", "\n", true},
    {"line break", "\n", false},
    {"new sentence", ". ", true},
    {"next sentence", ". ", true},
    {"end of sentence", ". ", true},
    {"period", ".", true},
    {"full stop", ".", true},
    {"dot", ".", false},
    {"comma", ",", false},
    {"question mark", "?", true},
    {"exclamation point", "!", true},
    {"exclamation mark", "!", true},
    {"colon", ":", false},
    {"semicolon", ";", false},
    {"semi colon", ";", false},
    {"em dash", kSpacedEmDash, false},
    {"en dash", kSpacedEnDash, false},
    {"dash", kSpacedEmDash, false},
    {"hyphen", "-", false},
    {"open quote", "\"", false},
    {"begin quote", "\"", false},
    {"close quote", "\"", false},
    {"end quote", "\"", false},
    {"open single quote", "'", false},
    {"close single quote", "'", false},
    {"open parenthesis", "(", false},
    {"close parenthesis", ")", false},
    {"left paren", "(", false},
    {"right paren", ")", false},
    {"open bracket", "[", false},
    {"close bracket", "]", false},
    {"ellipsis", "...", false},
    {"dot dot dot", "...", false},
    {"ampersand", "&", false},
    {"at sign", "@", false},
    {"hashtag", "#", false},
    {"hash sign", "#", false},
    {"dollar sign", "$", false},
    {"percent sign", "%", false},
    {"percent", "%", false},
    {"forward slash", "/", false},
    {"slash", "/", false},
    {"backslash", "\\", false},
    {"asterisk", "*", false},
    {"underscore", "_", false},
    {"plus sign", "+", false},
    {"equals sign", "=", false},
    {"apostrophe", "'", false},
}};

template <std::size_t N>
using Words = std::array<std::string_view, N>;

constexpr Words<39> kLeadingDeterminers{"the",     "a",    "an",      "this",   "that",  "these", "those", "each",
                                        "every",   "any",  "no",      "some",   "its",   "his",   "her",   "their",
                                        "our",     "your", "my",      "one",    "per",   "same",  "first", "second",
                                        "third",   "last", "whole",   "entire", "short", "long",  "given", "specified",
                                        "certain", "such", "another", "which",  "what",  "whose", "of"};

constexpr Words<46> kLeadingLinkWords{
    "at",    "with",  "from", "for",  "to",    "by",     "in",      "on",      "into", "via",  "using", "called",
    "named", "about", "like", "and",  "or",    "is",     "was",     "are",     "were", "be",   "been",  "being",
    "use",   "uses",  "used", "type", "types", "insert", "inserts", "add",     "adds", "says", "said",  "means",
    "plus",  "than",  "not",  "as",   "vs",    "versus", "either",  "neither", "nor",  "but"};

constexpr Words<56> kTrailingNouns{
    "of",      "in",     "for",       "from",    "to",     "and",      "or",       "ends",   "ended",  "end",
    "begins",  "began",  "starts",    "started", "is",     "was",      "will",     "has",    "had",    "expires",
    "expired", "runs",   "ran",       "lasts",   "lasted", "during",   "after",    "before", "cancer", "polyp",
    "polyps",  "wall",   "resection", "mass",    "lesion", "biopsy",   "cleanse",  "cam",    "board",  "item",
    "items",   "cost",   "costs",     "rate",    "rates",  "increase", "decrease", "change", "growth", "share",
    "point",   "points", "symbol",    "key",     "mark",   "sign"};

constexpr Words<30> kTrailingNames{"character", "characters", "char",    "chars",    "separator", "separators",
                                   "delimiter", "delimiters", "escape",  "sequence", "product",   "products",
                                   "team",      "teams",      "inc",     "llc",      "ltd",       "corp",
                                   "company",   "group",      "studio",  "studios",  "app",       "brand",
                                   "store",     "account",    "project", "software", "are",       "were"};

constexpr Words<70> kTimePeriodWords{
    "trial",       "grace",       "waiting",       "probation",     "probationary", "policy",     "reporting",
    "billing",     "payment",     "notice",        "cooling",       "elimination",  "washout",    "recovery",
    "incubation",  "postpartum",  "postoperative", "perioperative", "refractory",   "menstrual",  "time",
    "day",         "week",        "month",         "year",          "hour",         "minute",     "days",
    "weeks",       "months",      "years",         "hours",         "minutes",      "quarter",    "fiscal",
    "accounting",  "lookback",    "observation",   "review",        "audit",        "transition", "interim",
    "initial",     "extended",    "coverage",      "benefit",       "contract",     "lease",      "rental",
    "holding",     "vesting",     "lockup",        "lock-up",       "blackout",     "comment",    "discovery",
    "statutory",   "limitations", "prior",         "current",       "following",    "same",       "reference",
    "measurement", "performance", "construction",  "warranty",      "guarantee",    "retention",  "tax"};

// Time-period words that name a stretch of time themselves: "period" after them before a break
// ends the sentence ("we paid last week period").
constexpr Words<14> kTimeUnitWords{"time", "day",   "week",   "month", "year",  "hour",    "minute",
                                   "days", "weeks", "months", "years", "hours", "minutes", "quarter"};
constexpr Words<6> kPluralTimeUnits{"days", "weeks", "months", "years", "hours", "minutes"};
constexpr Words<7> kRateUnits{"day", "week", "month", "year", "hour", "minute", "quarter"};
// "$35 per day", "twice a week": the unit of a rate.
constexpr Words<4> kRateWords{"per", "a", "an", "each"};

// Determiners after which a spoken mark can only be the noun ("add a comma", "the colon"); after
// the others of the determiner list it is punctuation ("a voicemail for her period", "scratch that
// comma", "pay the lienholder first period").
constexpr Words<16> kNounDeterminers{"a",    "an",  "the",   "each",  "every", "another", "its",    "my",
                                     "your", "our", "their", "whose", "per",   "whole",   "entire", "of"};

// Words that cannot continue a noun phrase, being the start of another: "period" before them ends
// the sentence ("frame time period the vehicle is drivable", "your payment period your policy").
constexpr Words<15> kSentenceOpeners{"the", "a",     "an", "my", "your", "his",  "her",   "its",
                                     "our", "their", "we", "he", "she",  "they", "please"};

// After a pronoun or an ordinal a sentence is as likely to end as to go on: more words that open
// the next one ("for her period it was late", "like this period then sign").
constexpr Words<11> kMoreSentenceOpeners{"it", "you", "there", "this",   "that", "then",
                                         "so", "but", "also",  "thanks", "thank"};

// Determiners after which "period" is the noun only when the clause goes on ("which period
// applies", "her period came late"); before a break, the end or a new sentence it is the mark.
constexpr Words<4> kClauseNounDeterminers{"her", "which", "first", "last"};

// Prepositions of time that open a clause with a time-period phrase ("during the policy period
// the insured filed twice"): that "period" is the noun.
constexpr Words<9> kTimePrepositions{"during", "within", "throughout", "after", "before",
                                     "until",  "in",     "over",       "since"};

// Function words of the trailing-noun list: they make no compound with "dash", "slash" or
// "hyphen" ("and slash or", "statement dash and possibly"), and after a spoken break they open the
// next line ("new line from colon Mike Lee").
constexpr Words<15> kTrailingFunctionWords{"of",  "in",   "for", "from", "to",     "and",   "or",    "is",
                                           "was", "will", "has", "had",  "during", "after", "before"};
constexpr Words<8> kFunctionWordMarkPhrases{"dash",      "slash",      "hyphen",        "new line",
                                            "next line", "line break", "new paragraph", "next paragraph"};

// Mailbox names that an address is spoken with ("claims at harbor dot com"). Any other single word
// before "at" is a verb, a noun or a pronoun of the sentence ("listed at autotrader dot com").
constexpr Words<14> kMailboxWords{"admin",       "billing",   "claims",    "contact",     "estimates",
                                  "info",        "inquiries", "enquiries", "intake",      "noreply",
                                  "subrogation", "sales",     "support",   "underwriting"};

// Before a mailbox word these make it a noun of the sentence ("the claims at acme dot com").
constexpr Words<13> kArticlesBeforeMailbox{"a",  "an",   "the", "this",  "that", "these", "those",
                                           "my", "your", "our", "their", "his",  "its"};

constexpr Words<13> kAnatomicalColonWords{"left",      "right",      "upper",     "lower",     "distal",
                                          "proximal",  "sigmoid",    "spastic",   "ascending", "irritable",
                                          "redundant", "descending", "transverse"};

constexpr Words<13> kClauseConjunctions{"or",   "so",   "not",   "and",    "but",     "who",    "nor",
                                        "that", "than", "which", "rather", "because", "instead"};

constexpr Words<19> kLabelWords{"re",  "cc",   "ps",   "to",   "dx",   "rx",   "hx",   "tx",    "sx",     "bcc",
                                "fyi", "attn", "from", "date", "note", "plan", "cc'd", "notes", "subject"};

constexpr Words<4> kCommandForcingWords{"colon", "comma", "period", "semicolon"};

// Phrases that stay words when a lowercase trailing noun follows ("colon cancer", "dash board").
constexpr Words<19> kNextWordRulePhrases{"dot",       "dash",       "comma",         "colon",          "slash",
                                         "period",    "hyphen",     "percent",       "hashtag",        "new line",
                                         "next line", "line break", "new paragraph", "next paragraph", "ellipsis",
                                         "asterisk",  "ampersand",  "apostrophe",    "underscore"};

// Spoken marks that end a sentence, for finding where the sentence before a phrase begins.
constexpr Words<5> kSentenceEndPhrases{"period", "full stop", "question mark", "exclamation point", "exclamation mark"};

// Commands that write a sentence mark: right before one, a mark word is the noun ("a perforated
// colon period", "within the contestability period comma", "the blue dot period").
constexpr Words<7> kSentenceMarkPhrases{"period",    "full stop",  "comma",        "colon",
                                        "semicolon", "semi colon", "question mark"};
constexpr Words<7> kNounBeforeMarkPhrases{"period", "full stop", "comma", "colon", "semicolon", "semi colon", "dot"};

// Marks and breaks that also name a thing: said after an adjective or a noun of the sentence they
// are its noun ("a long slash", "a red dot", "a water line break").
constexpr Words<8> kThingPhrases{"dot",       "dash",       "slash",         "new line",
                                 "next line", "line break", "new paragraph", "next paragraph"};
// The last label of a domain, after which a capital "DOT" is the address's dot and not the acronym.
constexpr Words<16> kTopLevelDomains{"com", "net", "org", "edu", "gov", "mil", "int", "info",
                                     "biz", "io",  "co",  "us",  "uk",  "ca",  "de",  "ai"};
// The words a spoken address is read with between its labels.
constexpr Words<4> kAddressJoinWords{"dash", "hyphen", "dot", "underscore"};

constexpr Words<5> kPlainBreakPhrases{"line break", "new paragraph", "next paragraph", "new line", "next line"};

// Marks that open or close a stretch, and signs written before a word ("$500", "#4471"): a space
// on the outer side only.
constexpr Words<9> kOpeningMarkPhrases{"open quote",       "begin quote", "open single quote",
                                       "open parenthesis", "left paren",  "open bracket",
                                       "dollar sign",      "hashtag",     "hash sign"};
constexpr Words<6> kClosingMarkPhrases{"close quote",       "end quote",   "close single quote",
                                       "close parenthesis", "right paren", "close bracket"};
// Signs between two words, spaced on both sides ("Smith & Jones", "2 + 2 = 4").
constexpr Words<3> kSpacedSignPhrases{"ampersand", "plus sign", "equals sign"};
// Marks that join two words with no space ("well-known", "acme.com", "dana_lee@acme.com").
constexpr Words<7> kJoiningMarkPhrases{"hyphen", "dot", "at sign", "underscore", "slash", "forward slash", "backslash"};

bool is_word_char(char32_t ch) { return text::is_alphanumeric(ch); }

bool first_char_is_lowercase(std::string_view text) {
  return !text.empty() && text::is_lowercase(utf8::char_at(text, 0).ch);
}

std::string_view strip_non_word(std::string_view text) {
  const auto other = [](char32_t ch) { return !is_word_char(ch); };
  const std::size_t begin = utf8::skip_forward(text, 0, other);
  const std::size_t end = utf8::skip_backward(text, text.size(), other);
  return begin < end ? text.substr(begin, end - begin) : std::string_view{};
}

std::string_view strip_non_word_end(std::string_view text) {
  return text.substr(0, utf8::skip_backward(text, text.size(), [](char32_t ch) { return !is_word_char(ch); }));
}

bool is_one_of(char ch, std::string_view set) { return set.find(ch) != std::string_view::npos; }

std::size_t skip_bytes(std::string_view text, std::size_t pos, std::string_view set) {
  while (pos < text.size() && is_one_of(text[pos], set)) ++pos;
  return pos;
}

// The text before a position ends a clause or line: trailing whitespace that holds a line feed,
// or one of the clause marks before it. An empty text counts as a boundary when asked to.
bool after_boundary(std::string_view before, std::string_view marks, bool empty_counts) {
  const std::string_view trimmed = text::trim_white_space_end(before);
  if (trimmed.empty()) return empty_counts;
  if (before.substr(trimmed.size()).find('\n') != std::string_view::npos) return true;
  return is_one_of(trimmed.back(), marks);
}

constexpr std::string_view kClauseMarks = "\n!,.:;?";

// --- run-together and misheard break commands ---------------------------------------

struct Span {
  std::size_t begin;
  std::size_t end;
};

struct FoundBreak {
  Span span;
  LineBreakMatch match;
};

bool hyphen_edged(std::string_view word) { return word.front() == '-' || word.back() == '-'; }

std::vector<Span> cut_break_words(std::string_view text) {
  std::vector<Span> words;
  const auto word_or_hyphen = [](char32_t ch) { return ch == U'-' || is_word_char(ch); };
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t end = utf8::skip_forward(text, pos, word_or_hyphen);
    if (end > pos) {
      words.push_back({pos, end});
      pos = end;
    } else {
      pos = utf8::char_at(text, pos).end();
    }
  }
  return words;
}

std::vector<FoundBreak> find_break_commands(std::string_view text) {
  const std::vector<Span> words = cut_break_words(text);
  const auto word_at = [&](std::size_t k) { return text.substr(words[k].begin, words[k].end - words[k].begin); };
  std::vector<FoundBreak> found;
  for (std::size_t k = 0; k < words.size();) {
    const std::string_view word = word_at(k);
    if (hyphen_edged(word)) {
      ++k;
      continue;
    }
    if (k + 1 < words.size()) {
      const std::string_view gap = text.substr(words[k].end, words[k + 1].begin - words[k].end);
      const std::string_view next = word_at(k + 1);
      if (gap.find_first_not_of(' ') == std::string_view::npos && !hyphen_edged(next)) {
        if (const auto match = match_line_break_phrase(word, next)) {
          found.push_back({{words[k].begin, words[k + 1].end}, *match});
          k += 2;
          continue;
        }
      }
    }
    if (const auto match = match_line_break_phrase(word, std::nullopt)) {
      found.push_back({words[k], *match});
    }
    ++k;
  }
  return found;
}

// Decides whether a group of adjacent break commands was meant as commands.
bool group_is_command(std::string_view text, std::span<const FoundBreak> group) {
  const std::size_t begin = group.front().span.begin;
  const std::size_t end = group.back().span.end;
  const std::string_view before = text.substr(0, begin);
  const std::string_view after = text.substr(end);
  const bool boundary = after_boundary(before, kClauseMarks, true);

  std::optional<std::string> previous;  // P
  if (!boundary) previous = text::lowercase_full(strip_non_word(text::last_white_space_word(before)));
  std::optional<std::string> next;  // N
  std::string_view next_written;
  if (!after.empty() && after.front() == ' ') {
    next_written = text::first_white_space_word(after.substr(1));
    if (!next_written.empty()) next = text::lowercase_full(strip_non_word_end(next_written));
  }

  const bool forced = (previous && text::contains_word(kCommandForcingWords, *previous)) ||
                      text::ascii_istarts_with(text.substr(begin), "nu ");
  const bool lowercase_start = !before.empty() && !boundary && first_char_is_lowercase(text.substr(begin));
  const bool next_starts_low =
      after_boundary(before, "\n!.?", true) && next &&
      (first_char_is_lowercase(next_written) || (next_written.front() >= '0' && next_written.front() <= '9'));
  const bool previous_starts_low = !boundary && first_char_is_lowercase(text::last_white_space_word(before));
  const std::string_view rest = text::trim_white_space_start(after);
  bool clause_end = rest.empty() || is_one_of(rest.front(), "!.?");
  if (!clause_end && rest.front() == ',') {
    const std::string word = text::lowercase_full(strip_non_word_end(text::first_white_space_word(rest.substr(1))));
    clause_end = text::contains_word(kClauseConjunctions, word);
  }

  if (!forced && (lowercase_start || (group.size() == 1 && (next_starts_low || (clause_end && previous_starts_low))))) {
    return false;
  }
  if (previous &&
      (text::contains_word(kLeadingDeterminers, *previous) || text::contains_word(kLeadingLinkWords, *previous))) {
    return false;
  }
  if (next && (text::contains_word(kTrailingNouns, *next) || text::contains_word(kTrailingNames, *next))) return false;
  if (!after.empty()) {
    const char32_t following = utf8::char_at(after, 0).ch;
    if (following == U'\'' || following == U'-' || following == U'/' || following == U'@' || following == U'_' ||
        following == U'\u2019') {
      return false;
    }
  }
  return true;
}

std::string normalize_fused_break_commands(std::string_view text) {
  const std::vector<FoundBreak> found = find_break_commands(text);
  const bool any_variant = std::any_of(found.begin(), found.end(),
                                       [](const FoundBreak& f) { return f.match.kind == LineBreakKind::Variant; });
  if (!any_variant) return std::string(text);

  std::string out;
  out.reserve(text.size() + 16);
  std::size_t copied = 0;
  for (std::size_t first = 0; first < found.size();) {
    std::size_t last = first + 1;
    while (last < found.size()) {
      const std::string_view gap =
          text.substr(found[last - 1].span.end, found[last].span.begin - found[last - 1].span.end);
      if (!text::trim_white_space_start(gap).empty()) break;
      ++last;
    }
    const std::span<const FoundBreak> group(found.data() + first, last - first);
    if (group_is_command(text, group)) {
      for (const FoundBreak& f : group) {
        if (f.match.kind != LineBreakKind::Variant) continue;
        out.append(text.substr(copied, f.span.begin - copied));
        out.append(f.match.phrase);
        copied = f.span.end;
      }
    }
    first = last;
  }
  out.append(text.substr(copied));
  return out;
}

// --- label words fused with a mark, misheard commas before a break ------------------

// A misheard "comma" counts only when a break command follows it.
bool break_command_follows(std::string_view rest) {
  const std::size_t start =
      utf8::skip_forward(rest, 0, [](char32_t ch) { return ch == U',' || text::is_white_space(ch); });
  WordReader reader(rest.substr(start), 2);
  const std::optional<std::string> first = next_normalized_word(reader);
  if (!first) return false;
  std::string joined = *first;
  if (const std::optional<std::string> second = next_normalized_word(reader)) joined += " " + *second;
  return text::contains_word(kPlainBreakPhrases, joined) || match_line_break_phrase(*first, std::nullopt).has_value();
}

std::string split_fused_label_marks(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t copied = 0;
  const auto word_end_from = [&](std::size_t pos) {
    pos = utf8::char_at(text, pos).end();
    return utf8::skip_forward(text, pos, [](char32_t ch) { return ch == U'\'' || is_word_char(ch); });
  };
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::CharAt c = utf8::char_at(text, pos);
    if (!is_word_char(c.ch)) {
      pos = c.end();
      continue;
    }
    const std::size_t end = word_end_from(pos);
    const std::string_view word = text.substr(pos, end - pos);
    // The longest form handled here is a label word plus "period" (13 bytes).
    if (word.size() > 13) {
      pos = end;
      continue;
    }
    const std::string lower = text::ascii_lowercase(word);

    std::optional<std::string> replacement;
    std::size_t span_end = end;
    for (const std::string_view suffix : {"colon", "comma", "period"}) {
      if (lower.size() > suffix.size() && lower.ends_with(suffix) &&
          text::contains_word(kLabelWords, std::string_view(lower).substr(0, lower.size() - suffix.size()))) {
        replacement = std::string(word.substr(0, word.size() - suffix.size())) + " " + std::string(suffix);
        break;
      }
    }
    if (!replacement) {
      bool misheard = lower == "kamaa" || lower == "kama";
      if (!misheard && lower == "kham") {
        const std::size_t letter = skip_bytes(text, end, " ");
        if (letter > end && letter < text.size() && (text[letter] == 'a' || text[letter] == 'A') &&
            word_end_from(letter) == letter + 1) {
          misheard = true;
          span_end = letter + 1;
        }
      }
      if (misheard && break_command_follows(text.substr(span_end))) replacement = "comma";
    }
    if (replacement) {
      out.append(text.substr(copied, pos - copied));
      out.append(*replacement);
      copied = span_end;
    }
    pos = span_end;
  }
  out.append(text.substr(copied));
  return out;
}

// --- the marks themselves ------------------------------------------------------------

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
  struct Context {
    std::optional<std::string> previous;  // P
    bool boundary = false;
    // P is a capital "A" after another word: a letter that names something ("coverage A"), not
    // the article.
    bool letter = false;
  };

  Context context_at(std::size_t pos) const {
    Context ctx;
    const std::string_view before = in_.substr(0, pos);
    const std::string_view word = text::last_white_space_word(before);
    if (!word.empty()) {
      const auto other = [](char32_t ch) { return ch != U'-' && !is_word_char(ch); };
      const std::size_t b = utf8::skip_forward(word, 0, other);
      const std::size_t e = utf8::skip_backward(word, word.size(), other);
      const std::string_view written = b < e ? word.substr(b, e - b) : std::string_view{};
      ctx.previous = text::lowercase_full(written);
      const std::string_view earlier = text::trim_white_space_end(before.substr(0, before.size() - word.size()));
      ctx.letter = written == "A" && word.size() == 1 && !earlier.empty() && !is_one_of(earlier.back(), "\n!.?:");
    }
    ctx.boundary = after_boundary(before, kClauseMarks, false);
    return ctx;
  }

  static bool ends_with_break_phrase(std::string_view text) { return ends_with_phrase(text, kPlainBreakPhrases); }

  static bool ends_with_phrase(std::string_view text, std::span<const std::string_view> phrases) {
    const std::string_view trimmed = text::trim_white_space_end(text);
    return std::any_of(phrases.begin(), phrases.end(), [&](std::string_view phrase) {
      return trimmed.size() >= phrase.size() &&
             text::ascii_iequals(trimmed.substr(trimmed.size() - phrase.size()), phrase) &&
             (trimmed.size() == phrase.size() || !text::is_ascii_alnum(trimmed[trimmed.size() - phrase.size() - 1]));
    });
  }

  // A lowercase word that does not open a new sentence or line follows the phrase ("this comma is
  // wrong", "which period applies"; not "like this period", "this period the insured" or "for her
  // period new line").
  bool noun_phrase_goes_on(std::size_t end) const {
    const std::string_view rest = text::trim_white_space_start(in_.substr(end));
    const std::string_view following = text::first_white_space_word(rest);
    if (!first_char_is_lowercase(following) || starts_with_break_phrase(rest)) return false;
    const std::string word = text::lowercase_full(strip_non_word_end(following));
    return !text::contains_word(kSentenceOpeners, word) && !text::contains_word(kMoreSentenceOpeners, word);
  }

  static bool starts_with_break_phrase(std::string_view rest) {
    return std::any_of(kPlainBreakPhrases.begin(), kPlainBreakPhrases.end(),
                       [&](std::string_view phrase) { return text::ascii_istarts_with(rest, phrase); });
  }

  // The lowercased words of the clause or line before `pos`, nearest first, when it holds at most
  // `limit` of them; nothing when it holds more.
  std::optional<std::vector<std::string>> short_clause_before(std::size_t pos, std::size_t limit) const {
    std::vector<std::string> words;
    std::string_view before = in_.substr(0, pos);
    while (!after_boundary(before, kClauseMarks, true) && !ends_with_break_phrase(before) &&
           !ends_with_phrase(before, kSentenceEndPhrases)) {
      if (words.size() == limit) return std::nullopt;
      const std::string_view word = text::last_white_space_word(before);
      words.push_back(text::lowercase_full(strip_non_word(word)));
      before = in_.substr(0, static_cast<std::size_t>(word.data() - in_.data()));
    }
    return words;
  }

  // "period" after a time-period word. Before a lowercase word it is the noun ("the waiting period
  // ended") unless that word opens a new sentence, and then still the noun after a preposition of
  // time ("during the policy period the insured ..."). Where the sentence may end (a break, the
  // end, a capital) it is the noun only when the line holds nothing but an optional determiner and
  // the phrase ("The grace period" as a heading) and the word is not itself a stretch of time.
  // Out of line, as is the address join: inlined, these rare paths slow the scan of plain text
  // by a quarter.
  [[gnu::noinline]] bool period_used_as_word(std::size_t pos, std::size_t end, const Context& ctx) const {
    std::size_t next = skip_bytes(in_, end, " ");
    if (next < in_.size() && (in_[next] == ',' || in_[next] == ';')) next = skip_bytes(in_, next + 1, " ");
    const std::string_view rest = in_.substr(next);
    const bool break_follows = starts_with_break_phrase(rest);
    const std::optional<std::vector<std::string>> clause = short_clause_before(pos, 3);
    const auto is_determiner = [](const std::string& word) {
      return word != "of" && text::contains_word(kLeadingDeterminers, word);
    };
    if (!rest.empty() && !break_follows && first_char_is_lowercase(rest)) {
      if (time_unit_ends_clause(pos, *ctx.previous)) return false;
      const std::string following = text::lowercase_full(strip_non_word_end(text::first_white_space_word(rest)));
      if (!text::contains_word(kSentenceOpeners, following)) return true;
      if (!clause || clause->size() < 2) return false;
      const std::string& opener = clause->back();
      return text::contains_word(kTimePrepositions, opener) && (clause->size() == 2 || is_determiner((*clause)[1]));
    }
    if (text::contains_word(kTimeUnitWords, *ctx.previous)) return false;
    return clause && (clause->size() == 1 || (clause->size() == 2 && is_determiner((*clause)[1])));
  }

  // "a 30 day", "three month", "a 90-day": a count before a unit of time names a length, and the
  // "period" after it is that stretch, whatever follows ("during a three month period the roof
  // leaked twice"). A count of one needs a determiner before it: "for one day period" may end its
  // sentence.
  // `previous` is the word before "period" as the context gives it.
  [[gnu::noinline]] bool length_of_time_before(std::size_t pos, std::string_view previous) const {
    const std::size_t dash = previous.rfind('-');
    if (!text::contains_word(kRateUnits, dash == std::string_view::npos ? previous : previous.substr(dash + 1))) {
      return false;
    }
    std::string_view before = text::trim_white_space_end(in_.substr(0, pos));
    before.remove_suffix(text::last_white_space_word(before).size());
    std::string_view count = previous.substr(0, dash == std::string_view::npos ? 0 : dash);
    if (dash == std::string_view::npos) {
      before = text::trim_white_space_end(before);
      count = text::last_white_space_word(before);
      before.remove_suffix(count.size());
    }
    if (!is_count(count)) return false;
    if (count != "1" && !text::ascii_iequals(count, "one")) return true;
    const std::string determiner =
        text::lowercase_full(strip_non_word(text::last_white_space_word(text::trim_white_space_end(before))));
    // "twenty one day": a compound count is a count, whatever stands before it.
    if (determiner != "one" && is_count(determiner)) return true;
    return determiner != "of" && text::contains_word(kLeadingDeterminers, determiner);
  }

  // "30", "1,000", "2.5", "three", "forty-five"; not an ordinal ("2nd") or a code ("HO3").
  static bool is_count(std::string_view word) {
    if (!word.empty() && text::is_ascii_digit(word.front())) {
      return std::all_of(word.begin(), word.end(),
                         [](char c) { return text::is_ascii_digit(c) || is_one_of(c, ",."); });
    }
    for (std::size_t begin = 0; begin <= word.size();) {
      const std::size_t dash = std::min(word.find('-', begin), word.size());
      if (!parse_number_word(word.substr(begin, dash - begin))) return false;
      begin = dash + 1;
    }
    return true;
  }

  // "10 days", "two weeks", "30 calendar days": a counted stretch of time ends the clause, so the
  // "period" after it is the mark even before a lowercase word ("for 10 days period rental was paid").
  bool counted_time_unit_before(std::size_t pos, std::string_view unit) const {
    if (!text::contains_word(kPluralTimeUnits, unit)) return false;
    std::string_view before = text::trim_white_space_end(in_.substr(0, pos));
    before.remove_suffix(text::last_white_space_word(before).size());
    for (int words = 0; words < 2; ++words) {
      before = text::trim_white_space_end(before);
      const std::string_view word = text::last_white_space_word(before);
      if (word.empty() || (!first_char_is_lowercase(word) && !text::is_ascii_digit(word.front()))) return false;
      if (std::any_of(word.begin(), word.end(), text::is_ascii_digit) || parse_number_word(word)) return true;
      before.remove_suffix(word.size());
    }
    return false;
  }

  // "10 days", and a rate's unit ("$35 per day", "twice a week"): a stretch of time that ends the
  // clause, so the "period" after it is the mark even before a lowercase word.
  bool time_unit_ends_clause(std::size_t pos, std::string_view unit) const {
    if (counted_time_unit_before(pos, unit)) return true;
    if (!text::contains_word(kRateUnits, unit)) return false;
    std::string_view before = text::trim_white_space_end(in_.substr(0, pos));
    before = text::trim_white_space_end(before.substr(0, before.size() - text::last_white_space_word(before).size()));
    return text::contains_word(kRateWords, text::lowercase_full(text::last_white_space_word(before)));
  }

  // The sentence-mark command that starts at `pos`, if any.
  const SpokenMark* sentence_mark_at(std::size_t pos) const {
    for (const SpokenMark& entry : kSpokenMarks) {
      const std::size_t end = pos + entry.phrase.size();
      if (text::contains_word(kSentenceMarkPhrases, entry.phrase) && end <= in_.size() &&
          text::ascii_iequals(in_.substr(pos, entry.phrase.size()), entry.phrase) &&
          (end == in_.size() || !text::is_ascii_alnum(in_[end]))) {
        return &entry;
      }
    }
    return nullptr;
  }

  // A mark word right before another sentence-mark command is the noun where the two marks cannot
  // stand together (":." or ".,"). Where they merge (the same mark twice, or a comma the next mark
  // replaces) a determiner makes it the noun ("during that period period"); three or more full
  // stops stay an ellipsis. "dot" never ends a sentence before one, so it is the noun there
  // ("the blue dot period").
  [[gnu::noinline]] bool noun_before_mark(const SpokenMark& entry, std::size_t pos, const Context& ctx) const {
    const std::size_t end = pos + entry.phrase.size();
    const SpokenMark* next = sentence_mark_at(skip_bytes(in_, end, "\t ,"));
    if (next == nullptr) return false;
    if (entry.phrase == "dot") return dot_series_end(end).count < 3;
    if (entry.mark != "," && entry.mark != next->mark) return true;
    if (!ctx.previous || ctx.boundary || !text::contains_word(kLeadingDeterminers, *ctx.previous)) return false;
    if (entry.mark == "." && dot_series_end(end).count >= 3) return false;
    if (*ctx.previous != "no") return true;
    std::string_view before = text::trim_white_space_end(in_.substr(0, pos));
    before.remove_suffix(text::last_white_space_word(before).size());
    const std::string said = text::lowercase_full(strip_non_word(text::last_white_space_word(before)));
    return said != "wait" && said != "weight";
  }

  // The words of the clause before `pos` as written, nearest first, at most `limit`, each
  // stripped of the marks around it; a clause mark or a line feed ends them.
  std::vector<std::string_view> clause_words_before(std::size_t pos, std::size_t limit) const {
    std::vector<std::string_view> words;
    std::string_view before = in_.substr(0, pos);
    while (words.size() < limit && !after_boundary(before, kClauseMarks, true)) {
      const std::string_view word = text::last_white_space_word(before);
      words.push_back(strip_non_word(word));
      before = in_.substr(0, static_cast<std::size_t>(word.data() - in_.data()));
    }
    return words;
  }

  // The word after the phrase, lowercased without the marks at its end; empty at the end of the
  // input or of the clause.
  std::string word_after(std::size_t end) const {
    if (end >= in_.size() || in_[end] != ' ') return {};
    const std::string_view following = text::first_white_space_word(in_.substr(end));
    if (!following.empty() && is_one_of(following.front(), ",.;:!?")) return {};
    return text::lowercase_full(strip_non_word_end(following));
  }

  // Modifiers back to a word that opens a noun phrase: a determiner, a possessive or a count
  // ("a small red", "the driver's", "two").
  static bool noun_phrase_opens(std::span<const std::string_view> words) {
    for (std::size_t k = 0; k < words.size() && k < 3; ++k) {
      const std::string lower = text::lowercase_full(words[k]);
      if (is_determiner(lower) || is_possessive(words[k]) || is_count_word(lower)) return true;
      if (!can_modify_noun(lower)) return false;
    }
    return false;
  }

  // A mark or break word is the noun of the phrase before it: after a possessive ("the car's
  // dash"), after an adjective that a determiner opens ("a long slash", "the cracked dash", "a
  // small red dot"), or after a noun that forms one noun with its first word ("polka dot", "a water
  // line break"). A break is that noun only where the sentence goes on after it ("a sewer line
  // break near the street"); a joining mark between two words of one class joins them ("the front
  // slash rear doors").
  [[gnu::noinline]] bool heads_noun_phrase(const SpokenMark& entry, std::size_t pos, std::size_t end) const {
    if (entry.phrase == "dot" && dot_series_end(end).count >= 3) return false;
    const std::vector<std::string_view> words = clause_words_before(pos, 4);
    if (words.empty() || words.front().empty()) return false;
    const std::string previous = text::lowercase_full(words.front());
    if (is_closed_class(previous)) return false;
    const std::string_view first = entry.phrase.substr(0, entry.phrase.find(' '));
    const bool compound = word_classes(previous + "_" + std::string(first)).noun;
    const std::string next = word_after(end);
    if (entry.mark.front() == '\n') {
      const bool noun_before =
          compound || (word_classes(first).noun && word_classes(previous).noun && !can_modify_noun(previous) &&
                       noun_phrase_opens(std::span(words).subspan(1)));
      return noun_before && (next.empty() || continues_after_noun(next));
    }
    if (compound || is_possessive(words.front())) return true;
    if (!can_modify_noun(previous) || !noun_phrase_opens(std::span(words).subspan(1))) return false;
    const WordClasses after = word_classes(next);
    const bool noun_follows =
        !next.empty() && !is_closed_class(next) && after.noun && !starts_with_spoken_mark(rest_after(end));
    // "the insured slash claimant", "wind slash hail": a slash between two words joins them.
    if (entry.phrase == "slash" && noun_follows) return false;
    // After a word that is only an adjective the mark is the noun; after one that is also a noun
    // ("the insured dash not the claimant") only where the noun phrase goes on: a mark, a
    // preposition, a verb or a noun it compounds with.
    if (!word_classes(previous).noun) return true;
    return next.empty() || starts_with_spoken_mark(rest_after(end)) || continues_after_noun(next) || noun_follows;
  }

  std::string_view rest_after(std::size_t end) const { return text::trim_white_space_start(in_.substr(end)); }

  // "DOT" in capitals before a word that is no domain's label is the acronym ("the driver's DOT
  // card", "DOT number 45521"); "acme DOT com" stays an address.
  bool written_acronym(std::size_t pos, std::size_t end) const {
    if (in_.substr(pos, 3) != "DOT" || end >= in_.size() || in_[end] != ' ') return false;
    const std::string_view rest = in_.substr(end + 1);
    const std::string_view following = text::first_white_space_word(rest);
    if (following.empty() || !(first_char_is_lowercase(following) || text::is_ascii_digit(following.front()))) {
      return false;
    }
    const std::string label = text::lowercase_full(strip_non_word_end(following));
    const std::string_view after = text::trim_white_space_start(rest.substr(following.size()));
    return !text::contains_word(kTopLevelDomains, label) && !text::ascii_istarts_with(after, "dot");
  }

  bool accepted(const SpokenMark& entry, std::size_t pos, const Context& ctx) const {
    const std::size_t end = pos + entry.phrase.size();
    if (entry.phrase == "dot" && written_acronym(pos, end)) return false;
    if (text::contains_word(kNounBeforeMarkPhrases, entry.phrase) && noun_before_mark(entry, pos, ctx)) return false;
    if (ctx.previous && !ctx.boundary && !ctx.letter && text::contains_word(kThingPhrases, entry.phrase) &&
        heads_noun_phrase(entry, pos, end)) {
      return false;
    }
    // Said in dictation, a mark is punctuation unless a determiner makes it the noun.
    const bool comma = entry.phrase == "comma";
    if (ctx.previous && !ctx.boundary && !ctx.letter) {
      const std::string& p = *ctx.previous;
      if (text::contains_word(kNounDeterminers, p) || (p == "this" && noun_phrase_goes_on(end))) return false;
      if (entry.phrase == "period" && text::contains_word(kClauseNounDeterminers, p) && noun_phrase_goes_on(end)) {
        return false;
      }
      if (entry.phrase == "colon" && text::contains_word(kAnatomicalColonWords, p)) return false;
      if (entry.phrase == "period" &&
          ((text::contains_word(kTimePeriodWords, p) && period_used_as_word(pos, end, ctx)) ||
           length_of_time_before(pos, p))) {
        return false;
      }
    }
    if (!comma && text::contains_word(kNextWordRulePhrases, entry.phrase) && end < in_.size() && in_[end] == ' ') {
      const std::string_view following = text::first_white_space_word(in_.substr(end));
      const std::string noun = text::lowercase_full(strip_non_word_end(following));
      if (first_char_is_lowercase(following) && text::contains_word(kTrailingNouns, noun) &&
          !(text::contains_word(kFunctionWordMarkPhrases, entry.phrase) &&
            text::contains_word(kTrailingFunctionWords, noun))) {
        return false;
      }
    }
    return true;
  }

  std::optional<std::size_t> try_command(std::size_t pos) {
    if (!text::is_ascii_letter(in_[pos]) || (pos > 0 && text::is_ascii_alnum(in_[pos - 1]))) return std::nullopt;
    std::optional<Context> ctx;
    const char initial = text::ascii_lower(in_[pos]);
    for (const SpokenMark& entry : kSpokenMarks) {
      if (entry.phrase.front() != initial) continue;
      const std::size_t end = pos + entry.phrase.size();
      if (end > in_.size() || !text::ascii_iequals(in_.substr(pos, entry.phrase.size()), entry.phrase)) {
        continue;
      }
      if (end < in_.size() && text::is_ascii_alnum(in_[end])) continue;
      if (!ctx) ctx = context_at(pos);
      if (!accepted(entry, pos, *ctx)) continue;
      if (entry.phrase == "dash" && (joins_identifier(pos, end) || joins_address(pos, end))) {
        return other_mark(kIdentifierDash, end);
      }
      return execute(entry, end);
    }
    return std::nullopt;
  }

  // "AU dash 25 dash 40718": pieces of letters and digits, one of them holding a digit, are read
  // out as a claim or policy number; its dashes are hyphens. A piece without a digit is a code in
  // capitals ("AU"), not a word of the sentence ("5 dash the roof", "2019 dash I think").
  static bool identifier_piece(std::string_view piece) {
    return !piece.empty() && std::all_of(piece.begin(), piece.end(), text::is_ascii_alnum) &&
           (std::any_of(piece.begin(), piece.end(), text::is_ascii_digit) ||
            (piece != "I" && std::all_of(piece.begin(), piece.end(), text::is_ascii_upper)));
  }

  bool joins_identifier(std::size_t pos, std::size_t end) const {
    const std::string_view before = in_.substr(0, pos);
    if (before.empty() || before.back() != ' ' || end >= in_.size() || in_[end] != ' ') return false;
    const std::string_view previous = text::last_white_space_word(before);
    std::string_view next = text::first_white_space_word(in_.substr(end));
    while (!next.empty() && is_one_of(next.back(), ",.;:!?")) next.remove_suffix(1);
    const auto has_digit = [](std::string_view piece) {
      return std::any_of(piece.begin(), piece.end(), text::is_ascii_digit);
    };
    const bool road = previous == "I" && !next.empty() && std::all_of(next.begin(), next.end(), text::is_ascii_digit);
    return road || (identifier_piece(previous) && identifier_piece(next) && (has_digit(previous) || has_digit(next)));
  }

  // "claims dash intake at northway dot com", "claims at north dash way dot com": a said dash
  // between two labels of a spoken address (a local part before "at", or a domain after it that
  // "dot" goes on) joins them as a said hyphen does.
  [[gnu::noinline]] bool joins_address(std::size_t pos, std::size_t end) const {
    const auto label = [](std::string_view word) {
      return !word.empty() && std::all_of(word.begin(), word.end(), text::is_ascii_alnum);
    };
    const std::vector<std::string_view> before = text::split_words(in_.substr(0, pos));
    const std::vector<std::string_view> after = text::split_words(in_.substr(end));
    if (before.empty() || after.empty() || !label(before.back()) || !label(after.front())) return false;
    // Over the labels and the words that join them after the dash: "at" then a domain means the
    // dash joined a local part, "dot" means it joined a domain whose "at" comes before it.
    std::size_t k = 1;
    bool local_part = false;
    while (k + 1 < after.size() && k < 12) {
      const std::string word = text::lowercase_full(after[k]);
      if (word == "at" && !local_part) {
        local_part = true;
      } else if (!text::contains_word(kAddressJoinWords, word)) {
        return false;
      }
      if (!label(strip_non_word_end(after[k + 1]))) return false;
      if (word == "dot") {
        if (local_part) return true;
        break;
      }
      k += 2;
    }
    if (local_part || k + 1 >= after.size() || k >= 12) return false;
    // The domain's "at", back over its labels and joining words.
    for (std::size_t j = before.size() - 1, steps = 0; j >= 2 && steps < 6; j -= 2, ++steps) {
      const std::string word = text::lowercase_full(before[j - 1]);
      if (word == "at") return label(before[j - 2]);
      if (!text::contains_word(kAddressJoinWords, word) || !label(before[j - 2])) return false;
    }
    return false;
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

  struct DotSeries {
    std::size_t count;
    std::size_t end;
  };

  // How many of "period", "full stop" and "dot" follow each other from a first one ending at `end`.
  DotSeries dot_series_end(std::size_t end) const {
    DotSeries series{1, end};
    for (bool more = true; more;) {
      more = false;
      const std::size_t pos = skip_bytes(in_, series.end, "\t ,-.");
      for (const std::string_view word : {"period", "full stop", "dot"}) {
        const std::size_t word_end = pos + word.size();
        if (text::ascii_istarts_with(in_.substr(pos), word) &&
            (word_end == in_.size() || !text::is_ascii_alnum(in_[word_end]))) {
          ++series.count;
          series.end = word_end;
          more = true;
          break;
        }
      }
    }
    return series;
  }

  // "period period period" -> "...".
  std::optional<std::size_t> dot_series(std::size_t end) {
    const DotSeries series = dot_series_end(end);
    if (series.count < 3) return std::nullopt;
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

  // A word character, or the edge of a placeholder token, which stands for a word.
  static bool word_edge(char32_t ch) { return ch == U'\x02' || ch == U'\x03' || is_word_char(ch); }

  // "claims at harborinsurance dot com": once "dot" joins a domain, the word "at" right before
  // it is the address's "@" when the words before "at" are an address's local part
  // ("claims@harborinsurance.com", "dana.lee@acme.com"), not a place ("listed at autotrader.com").
  [[gnu::noinline]] void join_address_at() {
    const std::size_t space = out_.find_last_of(" \n");
    if (space == std::string::npos || out_[space] != ' ') return;
    // Said hyphens between the domain's labels ("harbor-mutual") moved the floor past the "at".
    const std::size_t floor = said_hyphen_ != std::string::npos && said_hyphen_ > space ? hyphen_floor_ : floor_;
    if (space < floor + 4) return;
    const std::string_view domain = std::string_view(out_).substr(space + 1);
    if (domain.find('@') != std::string_view::npos || text::ascii_istarts_with(domain, "www")) return;
    const std::size_t at = space - 3;
    if (out_[at] != ' ' || !text::ascii_iequals(std::string_view(out_).substr(at + 1, 2), "at")) return;
    const std::string_view before = std::string_view(out_).substr(0, at);
    if (!word_edge(utf8::char_before(before, before.size()).ch) || !ends_with_local_part(before)) return;
    out_.replace(at, 4, "@");
  }

  // A name joined by "dot", "underscore", a said "hyphen" or "no space" ("dana.lee",
  // "claims-intake", "john no space smith"), or a mailbox word that no article makes a noun of the
  // sentence; never a part holding an "@" already. A hyphen the recogniser wrote joins a word of the
  // sentence ("the e-mail at acme dot com").
  bool ends_with_local_part(std::string_view before) const {
    const std::string_view local = text::last_white_space_word(before);
    if (local.find('@') != std::string_view::npos) return false;
    const std::size_t local_start = before.size() - local.size();
    for (std::size_t k = 1; k + 1 < local.size(); ++k) {
      const bool said = local_start + k == said_hyphen_ || local_start + k == earlier_said_hyphen_;
      const bool joiner = local[k] == '.' || local[k] == '_' || said;
      if (joiner && text::is_ascii_letter(local[k - 1]) && text::is_ascii_letter(local[k + 1])) return true;
    }
    std::string_view rest = text::trim_white_space_end(before.substr(0, before.size() - local.size()));
    const std::string previous = text::lowercase_full(text::last_white_space_word(rest));
    if (previous == "space" || previous == "nospace") {
      rest = text::trim_white_space_end(rest.substr(0, rest.size() - previous.size()));
      if (previous == "nospace" || text::ascii_iequals(text::last_white_space_word(rest), "no")) return true;
    }
    return text::contains_word(kMailboxWords, text::lowercase_full(local)) &&
           !text::contains_word(kArticlesBeforeMailbox, previous);
  }

  std::size_t other_mark(const SpokenMark& entry, std::size_t end) {
    if (entry.phrase == "dot") trim_output("\t ,");
    const bool spaced_dash = entry.mark == kSpacedEmDash || entry.mark == kSpacedEnDash;
    const bool opening = text::contains_word(kOpeningMarkPhrases, entry.phrase);
    const bool closing = text::contains_word(kClosingMarkPhrases, entry.phrase);
    const bool spaced = spaced_dash || opening || text::contains_word(kSpacedSignPhrases, entry.phrase);
    if (!spaced && out_.size() > floor_ && out_.ends_with(' ')) out_.pop_back();
    const std::size_t next = (end < in_.size() && in_[end] == ' ') ? end + 1 : end;
    const bool joins = text::contains_word(kJoiningMarkPhrases, entry.phrase) && !out_.empty() &&
                       word_edge(utf8::char_before(out_, out_.size()).ch) && next < in_.size() &&
                       word_edge(utf8::char_at(in_, next).ch);
    if (joins && entry.phrase == "dot") join_address_at();
    if (joins && entry.phrase == "hyphen") {
      const std::size_t word_start = out_.find_last_of(" \n") + 1;  // 0 when the output is one word
      if (said_hyphen_ == std::string::npos || said_hyphen_ < word_start) {
        earlier_said_hyphen_ = said_hyphen_;
        hyphen_floor_ = floor_;
      }
      said_hyphen_ = out_.size();
    }
    // "20% percent": the sign is there already.
    if (!(entry.mark == "%" && out_.ends_with('%'))) out_ += entry.mark;
    floor_ = out_.size();
    const std::string_view rest = text::trim_white_space_start(in_.substr(end));
    if (closing) {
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
  // Where the last hyphen that a spoken "hyphen" wrote between two words stands in the output, and
  // the last one of an earlier word: a local part's, when its domain holds one too.
  std::size_t said_hyphen_ = std::string::npos;
  std::size_t earlier_said_hyphen_ = std::string::npos;
  // The floor as it stood before the first said hyphen of the word that holds said_hyphen_.
  std::size_t hyphen_floor_ = 0;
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

bool starts_with_spoken_mark(std::string_view text) {
  return std::any_of(kSpokenMarks.begin(), kSpokenMarks.end(), [&](const SpokenMark& entry) {
    const std::size_t size = entry.phrase.size();
    return text.size() >= size && text::ascii_iequals(text.substr(0, size), entry.phrase) &&
           (text.size() == size || !text::is_ascii_alnum(text[size]));
  });
}

std::string apply_spoken_punctuation(std::string_view text, const vocabulary::WordLists& lexicon) {
  return punctuate(text, &lexicon);
}

}  // namespace ferrowhistle::cleanup
