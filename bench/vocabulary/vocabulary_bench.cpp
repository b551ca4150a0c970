// First-use cost of the word sets and the cost of the word tests on the embedded lists.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "embed/drug_name_list.h"
#include "embed/english_lexicon.h"
#include "embed/specialty_core_terms.h"
#include "services/vocabulary/phonetic.h"
#include "services/vocabulary/word_lists.h"

namespace ferrowhistle::vocabulary {
namespace {

WordListSources embedded_sources() {
  return WordListSources{
      .english_lexicon = embed::english_lexicon(),
      .drug_name_list = embed::drug_name_list(),
      .specialty_core_terms = embed::specialty_core_terms(),
  };
}

// A new WordLists for each iteration keeps every pass a first use; a shared one would already hold
// its set after the first. Asking for the size forces the set to be built.
void BM_FirstUseEnglishWords(benchmark::State& state) {
  for (auto _ : state) {
    WordLists lists(embedded_sources());
    benchmark::DoNotOptimize(lists.english_words().size());
  }
}
BENCHMARK(BM_FirstUseEnglishWords)->Unit(benchmark::kMillisecond);

// Touches four sets on one new object. The time above that of BM_FirstUseEnglishWords is what the
// other three add.
void BM_FirstUseAllWordSets(benchmark::State& state) {
  for (auto _ : state) {
    WordLists lists(embedded_sources());
    benchmark::DoNotOptimize(lists.english_words().size());
    benchmark::DoNotOptimize(lists.drug_names().size());
    benchmark::DoNotOptimize(lists.drug_names_by_length().size());
    benchmark::DoNotOptimize(lists.specialty_term_words().size());
  }
}
BENCHMARK(BM_FirstUseAllWordSets)->Unit(benchmark::kMillisecond);

// A dictation-like mix: plain hits, hits through a suffix rule, and misses.
std::vector<std::string> sample_words() {
  return {"the",      "claim",      "adjuster", "inspected",  "damages",    "policyholder", "studies",
          "hopping",  "deductible", "xyzzyq",   "subrogaton", "metforminn", "insured",      "collision",
          "coverage", "quickly",    "walkers",  "zzzzing",    "premiums",   "liability"};
}

void BM_IsEnglishWordMillion(benchmark::State& state) {
  WordLists lists(embedded_sources());
  // Builds the English set before the loop, so its first-use cost stays out of the time per call.
  lists.english_words();
  const auto words = sample_words();
  constexpr int kCalls = 1'000'000;
  for (auto _ : state) {
    // Summing the answers and handing over the total keeps the calls from being optimised away.
    int hits = 0;
    for (int i = 0; i < kCalls; ++i) {
      // Cycles through the 20 sample words, so each is tested 50,000 times per iteration and the
      // mix stays even.
      hits += lists.is_english_word(words[static_cast<std::size_t>(i) % words.size()]) ? 1 : 0;
    }
    benchmark::DoNotOptimize(hits);
  }
  // One iteration is a million calls, so a reported time of 5 ms means 5 ns per call.
  state.counters["calls"] = kCalls;
}
BENCHMARK(BM_IsEnglishWordMillion)->Unit(benchmark::kMillisecond);

void BM_PhoneticKey(benchmark::State& state) {
  const auto words = sample_words();
  // Carries on across iterations, so the result is an average over the sample words and not the
  // cost of one.
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(phonetic_key(words[i++ % words.size()]));
  }
}
// With no unit given, the time is shown in nanoseconds, unlike the millisecond benchmarks above.
BENCHMARK(BM_PhoneticKey);

void BM_PhoneticDistance(benchmark::State& state) {
  // Both keys are made before the loop, so only the distance is timed. The two spellings differ in
  // one vowel, o against a, which makes this the cost for a close pair and not for unrelated
  // words.
  const std::string a = phonetic_key("metoprolol");
  const std::string b = phonetic_key("metaprolol");
  for (auto _ : state) {
    benchmark::DoNotOptimize(phonetic_distance(a, b, 2.5F));
  }
}
BENCHMARK(BM_PhoneticDistance);

}  // namespace
}  // namespace ferrowhistle::vocabulary
