// The term snap pass on a 1,000-word take against 10,000 dictionary terms (healthcare edition,
// English, so joined windows and the sound fallback run too), judged against the lists compiled
// into the program.
//   cold: a new index per take (terms keyed by sound and every search done afresh)
//   warm: the same index again (the memo answers)
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "services/term_snap/dictionary_index.h"
#include "services/term_snap/snap_lexicon.h"
#include "services/term_snap/term_snap.h"
#include "services/vocabulary/word_tests.h"

namespace {

using namespace ferrowhistle;

constexpr std::string_view kOnsets[] = {"b", "c", "d", "f", "g", "k",  "l",  "m",  "n",  "p",
                                        "r", "s", "t", "v", "z", "br", "cl", "tr", "st", "ph"};
constexpr std::string_view kVowels[] = {"a", "e", "i", "o", "u", "io", "ea"};
constexpr std::string_view kCodas[] = {"", "", "n", "r", "l", "x", "m", "st"};
constexpr std::string_view kCommon[] = {"the",  "patient", "was",     "given", "and",   "then",  "we",
                                        "will", "review",  "in",      "two",   "weeks", "dose",  "daily",
                                        "with", "food",    "history", "of",    "pain",  "noted", "today"};

// N comes from the array itself, and both bounds of the distribution are inclusive, hence N - 1.
// An entry listed twice is drawn twice as often.
template <std::size_t N>
std::string_view pick(std::mt19937& rng, const std::string_view (&list)[N]) {
  return list[std::uniform_int_distribution<std::size_t>(0, N - 1)(rng)];
}

// Joins three or four syllables of onset, vowel and coda. No part is longer than two letters, so a
// word has at most 4 * 6 = 24. Nothing here stops the same word from coming up again.
std::string made_up_word(std::mt19937& rng) {
  std::string word;
  const int syllables = std::uniform_int_distribution<int>(3, 4)(rng);
  for (int i = 0; i < syllables; ++i) {
    word += pick(rng, kOnsets);
    word += pick(rng, kVowels);
    word += pick(rng, kCodas);
  }
  return word;
}

// Rows and take come from one generator in a fixed order of draws. Adding, removing or reordering
// a draw changes everything generated after it, so timings from before and after such a change are
// not comparable.
struct Fixture {
  std::vector<database::DictionaryTerm> rows;
  std::string take;

  Fixture() {
    // The fixed seed gives every run of the same build the same dictionary and the same take.
    std::mt19937 rng(7);
    std::vector<std::string> terms;
    while (terms.size() < 10000) {
      std::string term = made_up_word(rng);
      if (term.size() < 6) continue;
      database::DictionaryTerm row;
      // The id uses the count before the push, so ids run from t0 to t9999 and match the row's
      // position, even where two rows hold the same word.
      row.id = "t" + std::to_string(terms.size());
      row.term = term;
      row.category = "general";
      rows.push_back(row);
      terms.push_back(std::move(term));
    }
    // Common words, terms heard right, terms heard with one vowel changed, terms split in two.
    std::uniform_int_distribution<int> kind(0, 9);
    // Counts the words as spoken, so a split term counts as two and the take can end at 1,001.
    std::size_t words = 0;
    while (words < 1000) {
      // The upper bound 9999 is the last position in terms and must follow the 10000 above. The
      // draw happens for common words too, which then ignore it.
      const std::string& term = terms[std::uniform_int_distribution<std::size_t>(0, 9999)(rng)];
      // Ten equally likely kinds: one in ten is a term heard right, one in ten has a changed
      // vowel, one in ten is split, and the other seven are common words.
      switch (kind(rng)) {
        case 0:
          take += term;
          break;
        case 1: {
          std::string heard = term;
          // Changes only the first a or e, whichever comes earlier: "clanbe" becomes "clonbe". A
          // term with neither letter goes in unchanged.
          for (char& c : heard) {
            if (c == 'a') {
              c = 'o';
              break;
            }
            if (c == 'e') {
              c = 'i';
              break;
            }
          }
          take += heard;
          break;
        }
        case 2:
          // Integer division puts the odd letter in the second half, so nine letters split into
          // four and five.
          take += term.substr(0, term.size() / 2) + " " + term.substr(term.size() / 2);
          ++words;
          break;
        default:
          take += pick(rng, kCommon);
      }
      ++words;
      // Ends a sentence when the count lands on a multiple of twelve. A split that moves it from
      // 11 to 13 steps over the mark, and that sentence runs on to 24.
      take += words % 12 == 0 ? ". " : " ";
    }
  }
};

// Built on the first call and shared by the benchmarks, so they all work on the same rows and
// take.
const Fixture& fixture() {
  static const Fixture f;
  return f;
}

std::shared_ptr<term_snap::TermSnapIndex> new_index() {
  return term_snap::make_term_snap_index(fixture().rows, "healthcare", "");
}

void BM_WordPhoneticIndexBuild(benchmark::State& state) {
  for (auto _ : state) {
    auto index = term_snap::build_word_phonetic_index(vocabulary::embedded_word_lists());
    benchmark::DoNotOptimize(index.entries().size());
  }
}
BENCHMARK(BM_WordPhoneticIndexBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SnapTermsCold(benchmark::State& state) {
  term_snap::word_phonetic_index();  // process-wide, built once at first use
  for (auto _ : state) {
    // Building the index stays out of the cold time; BM_BuildTermIndex measures it separately.
    state.PauseTiming();
    auto index = new_index();
    state.ResumeTiming();
    benchmark::DoNotOptimize(term_snap::snap_terms(fixture().take, *index, true));
  }
}
BENCHMARK(BM_SnapTermsCold)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SnapTermsWarm(benchmark::State& state) {
  auto index = new_index();
  // This untimed pass fills the memo before the loop starts, and its result feeds the counter
  // below.
  const std::string first = term_snap::snap_terms(fixture().take, *index, true);
  for (auto _ : state) {
    benchmark::DoNotOptimize(term_snap::snap_terms(fixture().take, *index, true));
  }
  // Both sizes become double before the subtraction, because an unsigned difference would wrap
  // when the result is shorter. This is a net change in length: a replacement of equal length adds
  // 0.
  state.counters["changed_bytes"] = static_cast<double>(first.size()) - static_cast<double>(fixture().take.size());
}
BENCHMARK(BM_SnapTermsWarm)->Unit(benchmark::kMillisecond);

void BM_BuildTermIndex(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(new_index());
}
BENCHMARK(BM_BuildTermIndex)->Unit(benchmark::kMillisecond);

}  // namespace
