/*
 * Turns a word into a short key of sound codes and compares two keys by a weighted edit distance.
 * phonetic_key walks the word's ASCII letters once and writes codes through KeyBuilder, which
 * merges repeats. phonetic_signature packs counts of sound classes into one integer, from which
 * signature_lower_bound gets a cheap minimum of the distance, so that a caller can drop a pair
 * before running phonetic_distance. Costs, classes and lower bound depend on each other: a change
 * to one needs a check of the others.
 */
#include "services/vocabulary/phonetic.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "util/text_case.h"
#include "util/unicode_class.h"

namespace ferrowhistle::vocabulary {
namespace {

// Slack added to every bound so that float rounding never flips a decision.
constexpr float kEpsilon = 0.0001F;

// Vowel codes are capitals, but not every capital is a vowel: J, S and T are consonant codes,
// distinct from the lowercase ones.
constexpr bool is_vowel_code(char code) {
  return code == 'A' || code == 'E' || code == 'I' || code == 'O' || code == 'U';
}
constexpr bool is_vowel_letter(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u'; }
constexpr bool is_vowel_or_y(char c) { return is_vowel_letter(c) || c == 'y'; }
constexpr bool is_front_vowel(char c) { return c == 'e' || c == 'i' || c == 'y'; }

class KeyBuilder {
 public:
  explicit KeyBuilder(std::size_t letters) { key_.reserve(letters); }

  // A consonant code is not repeated ("tt" gives one t).
  void consonant(char code) {
    if (key_.empty() || key_.back() != code) key_.push_back(code);
  }
  // A run of vowels keeps only its first class, even across silent letters.
  void vowel(char code) {
    if (key_.empty() || !is_vowel_code(key_.back())) key_.push_back(code);
  }
  void raw(char code) { key_.push_back(code); }
  std::string take() { return std::move(key_); }

 private:
  std::string key_;
};

// Other bytes vanish without splitting the word: "don't" is read as "dont".
std::string letters_of(std::string_view word) {
  std::string w;
  w.reserve(word.size());
  for (char c : word) {
    if (text::is_ascii_letter(c)) w.push_back(text::ascii_lower(c));
  }
  return w;
}

// Both codes of each near pair, and all vowels, must share a class. A substitution between classes
// then costs the full 1.0, which signature_lower_bound relies on. The result is an index into
// eight counters, so it must stay within 0 to 7.
int signature_class(char code) {
  switch (code) {
    case 'b':
    case 'p':
      return 0;
    case 'T':
    case 'd':
    case 'f':
    case 't':
    case 'v':
      return 1;
    case 'J':
    case 'S':
    case 'g':
    case 'k':
    case 's':
      return 2;
    case 'm':
    case 'n':
      return 3;
    case 'l':
      return 4;
    case 'r':
      return 5;
    case 'A':
    case 'E':
    case 'I':
    case 'O':
    case 'U':
      return 6;
    default:
      return 7;
  }
}

// Vowels and the weak h, w and y are cheap to drop. 0.5 must remain the smallest value: the length
// check in phonetic_distance and signature_lower_bound both count on it.
constexpr float indel_cost_of(char code) {
  return (is_vowel_code(code) || code == 'h' || code == 'w' || code == 'y') ? 0.5F : 1.0F;
}

constexpr bool near_pair(char a, char b) {
  constexpr std::array<std::pair<char, char>, 12> kNearPairs{{{'b', 'p'},
                                                              {'d', 't'},
                                                              {'g', 'k'},
                                                              {'f', 'v'},
                                                              {'m', 'n'},
                                                              {'s', 'S'},
                                                              {'J', 'S'},
                                                              {'J', 'g'},
                                                              {'J', 'k'},
                                                              {'T', 't'},
                                                              {'T', 'd'},
                                                              {'T', 'f'}}};
  for (const auto& [x, y] : kNearPairs) {
    if ((a == x && b == y) || (a == y && b == x)) return true;
  }
  return false;
}

// Replacing A by E costs 0.3, b by p 0.5, b by k 1.0.
constexpr float substitution_cost_of(char a, char b) {
  if (a == b) return 0.0F;
  if (is_vowel_code(a) && is_vowel_code(b)) return 0.3F;
  return near_pair(a, b) ? 0.5F : 1.0F;
}

// Cost tables over 7-bit codes: the distance runs hundreds of times per word.
struct CostTables {
  std::array<float, 128> indel{};
  std::array<std::array<float, 128>, 128> substitution{};
};

constexpr CostTables make_cost_tables() {
  CostTables tables;
  for (int a = 0; a < 128; ++a) {
    tables.indel[a] = indel_cost_of(static_cast<char>(a));
    for (int b = 0; b < 128; ++b) {
      tables.substitution[a][b] = substitution_cost_of(static_cast<char>(a), static_cast<char>(b));
    }
  }
  return tables;
}

constexpr CostTables kCosts = make_cost_tables();

// Bytes outside the code alphabet cost like any other code.
float indel_cost(char code) {
  const auto byte = static_cast<unsigned char>(code);
  return byte < 128 ? kCosts.indel[byte] : 1.0F;
}
float substitution_cost(char a, char b) {
  // Comes before the table so that equal bytes of 128 and above cost nothing too.
  if (a == b) return 0.0F;
  const auto x = static_cast<unsigned char>(a);
  const auto y = static_cast<unsigned char>(b);
  return (x < 128 && y < 128) ? kCosts.substitution[x][y] : 1.0F;
}

}  // namespace

std::string phonetic_key(std::string_view word) {
  const std::string w = letters_of(word);
  const std::size_t n = w.size();
  if (n == 0) return {};
  // The start rules below need two letters, so the loop would turn a lone "x" into "ks".
  if (n == 1 && w[0] == 'x') return "s";

  KeyBuilder key(n);
  // Past the end this gives a null character, which no rule matches, so the lookahead needs no
  // bounds checks.
  auto at = [&](std::size_t i) -> char { return i < n ? w[i] : '\0'; };
  std::size_t i = 0;
  if (n >= 2) {
    const std::string_view start = std::string_view(w).substr(0, 2);
    // The first letter of these pairs is silent; the loop starts at the second.
    if (start == "gn" || start == "kn" || start == "mn" || start == "pn" || start == "ps" || start == "pt") {
      i = 1;
    } else if (w[0] == 'x') {
      // An initial "x" sounds as s; moving past it keeps the loop from adding "ks".
      key.consonant('s');
      i = 1;
    }
  }

  while (i < n) {
    const char c = w[i];
    const char prev = i > 0 ? w[i - 1] : '\0';
    const char next = at(i + 1);
    const char next2 = at(i + 2);
    // Letters consumed by the rule. Rules that cover a group raise it, so that its later letters
    // are not coded again.
    std::size_t step = 1;
    switch (c) {
      case 'a':
        key.vowel('A');
        break;
      case 'i':
        key.vowel('I');
        break;
      case 'o':
        key.vowel('O');
        break;
      case 'u':
        key.vowel('U');
        break;
      case 'e':
        // A final e is silent in longer words unless it follows a vowel.
        if (n >= 4 && i == n - 1) {
          if (is_vowel_or_y(prev)) key.vowel('E');
        } else {
          // Also reached by a final e in words of up to three letters: "the" gives "TE".
          key.vowel('E');
        }
        break;
      case 'y':
        // "yes" gives "yEs", while "my" gives "mI".
        if (i == 0 && is_vowel_letter(next)) {
          key.raw('y');
        } else {
          key.vowel('I');
        }
        break;
      case 'b':
        key.consonant('b');
        break;
      case 'c':
        if (is_front_vowel(next)) {
          key.consonant('s');
        } else if (next == 'h' || next == 'k') {
          key.consonant('k');
          step = 2;
        } else if (next == 'c' && is_front_vowel(next2)) {
          // "accent" gives "AksEnt": the first c is hard and the second soft, and both are
          // consumed.
          key.consonant('k');
          key.consonant('s');
          step = 2;
        } else {
          key.consonant('k');
        }
        break;
      case 'd':
        if (next == 'g' && is_front_vowel(next2)) {
          key.consonant('j');
          step = 2;
        } else {
          key.consonant('d');
        }
        break;
      case 'f':
        key.consonant('f');
        break;
      case 'g':
        if (next == 'h') {
          // "gh" is coded only at the start of a word, as in "ghost".
          if (i == 0) key.consonant('g');
          step = 2;
        } else if (next == 'n' && i != 0) {
          // silent
        } else if (is_front_vowel(next)) {
          key.consonant('J');
        } else {
          key.consonant('g');
        }
        break;
      case 'h':
        if ((i == 0 || is_vowel_or_y(prev)) && is_vowel_or_y(next)) key.consonant('h');
        break;
      case 'j':
        key.consonant('J');
        break;
      case 'k':
      case 'q':
        key.consonant('k');
        break;
      case 'l':
      case 'm':
      case 'n':
      case 'v':
        key.consonant(c);
        break;
      case 'p':
        if (next == 'h') {
          key.consonant('f');
          step = 2;
        } else {
          key.consonant('p');
        }
        break;
      case 'r':
        key.consonant('r');
        if (next == 'h') step = 2;
        break;
      case 's':
        if (next == 'c' && is_front_vowel(next2)) {
          key.consonant('s');
          step = 2;
        } else if (next == 'c' && next2 == 'h') {
          key.consonant('s');
          key.consonant('k');
          // "school" gives "skOl"; the step of 3 takes in the whole "sch".
          step = 3;
        } else if (next == 'h') {
          key.consonant('S');
          step = 2;
        } else {
          key.consonant('s');
        }
        break;
      case 't':
        if (next == 'c' && next2 == 'h') {
          // silent: "tch" sounds as "ch"
        } else if (next == 'h') {
          key.consonant('T');
          step = 2;
        } else if (next == 'i' && (next2 == 'o' || next2 == 'a') && i != 0) {
          // The step stays 1, so the i is still coded as a vowel and absorbs the next one:
          // "nation" gives "nASIn".
          key.consonant('S');
        } else {
          key.consonant('t');
        }
        break;
      case 'w':
        // Silent before a consonant, so "write" and "right" both give "rIt".
        if (is_vowel_or_y(next)) key.consonant('w');
        break;
      case 'x':
        key.consonant('k');
        key.consonant('s');
        break;
      case 'z':
        key.consonant('s');
        break;
      default:
        break;
    }
    i += step;
  }
  return key.take();
}

PhoneticSignature phonetic_signature(std::string_view key) {
  std::array<unsigned, 8> counts{};
  for (char code : key) {
    unsigned& count = counts[static_cast<std::size_t>(signature_class(code))];
    // Counts stop at 255 to fit their byte; one more would spill into the next class.
    if (count < 255) ++count;
  }
  PhoneticSignature packed = 0;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    packed |= static_cast<PhoneticSignature>(counts[i]) << (8 * i);
  }
  return packed;
}

// Needs no alignment of the keys. One edit changes the surplus and the deficit by at most 1 each
// and, when it changes the counts at all, costs at least 0.5; vowel swaps at 0.3 stay within a
// class. The larger of the two times 0.5 therefore never exceeds the distance. "kAt" against "kA"
// gives 0.5, while the real distance is 1.0. Capped counts can only lower the result.
float signature_lower_bound(PhoneticSignature x, PhoneticSignature y) {
  unsigned surplus = 0;
  unsigned deficit = 0;
  for (int i = 0; i < 8; ++i) {
    const unsigned a = static_cast<unsigned>((x >> (8 * i)) & 0xFF);
    const unsigned b = static_cast<unsigned>((y >> (8 * i)) & 0xFF);
    if (a > b) surplus += a - b;
    if (b > a) deficit += b - a;
  }
  return static_cast<float>(std::max(surplus, deficit)) * 0.5F;
}

std::optional<float> phonetic_distance(std::string_view a, std::string_view b, float bound) {
  const float limit = bound + kEpsilon;
  const auto gap = static_cast<float>(a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
  // The length difference needs at least that many insertions or deletions, at 0.5 or more each.
  if (gap * 0.5F > limit) return std::nullopt;

  // Two rows; on the stack for the usual key lengths.
  constexpr std::size_t kStackCells = 65;
  // Left uninitialised: row 0 fills prev, and each cell of cur is written before it is read.
  std::array<float, kStackCells> stack_prev;
  std::array<float, kStackCells> stack_cur;
  std::vector<float> heap_prev;
  std::vector<float> heap_cur;
  float* prev = stack_prev.data();
  float* cur = stack_cur.data();
  // A row needs b.size() + 1 cells, so the stack rows, used up to 63 codes, have room for it.
  if (b.size() >= 64) {
    heap_prev.resize(b.size() + 1);
    heap_cur.resize(b.size() + 1);
    prev = heap_prev.data();
    cur = heap_cur.data();
  }

  prev[0] = 0.0F;
  for (std::size_t j = 1; j <= b.size(); ++j) prev[j] = prev[j - 1] + indel_cost(b[j - 1]);

  for (std::size_t i = 1; i <= a.size(); ++i) {
    const char code = a[i - 1];
    const float deletion = indel_cost(code);
    cur[0] = prev[0] + deletion;
    float row_min = cur[0];
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const float up = prev[j] + deletion;
      const float left = cur[j - 1] + indel_cost(b[j - 1]);
      const float diagonal = prev[j - 1] + substitution_cost(code, b[j - 1]);
      cur[j] = std::min({up, left, diagonal});
      row_min = std::min(row_min, cur[j]);
    }
    // Costs are never negative, so no later row can fall below this row's minimum.
    if (row_min > limit) return std::nullopt;
    std::swap(prev, cur);
  }
  // The last swap left the finished row in prev; with an empty a this is still row 0, the cost of
  // inserting all of b.
  const float distance = prev[b.size()];
  if (distance > limit) return std::nullopt;
  // May lie above bound by up to kEpsilon.
  return distance;
}

}  // namespace ferrowhistle::vocabulary
