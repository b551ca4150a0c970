// Mining the longest edit the learning accepts: 4,000 words on each side, one word in ten changed
// (misspellings, a dropped and an added word). Reports the peak resident size of the process
// next to the time: the alignment table alone is 64 MB at this size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "services/correction_learning/edit_alignment.h"
#include "services/correction_learning/learn_from_edit.h"
#include "services/correction_learning/learning_tokens.h"

namespace ferrowhistle::correction_learning {
namespace {

constexpr std::size_t kWords = kMaxAlignedTokens;

const char* const kVocabulary[] = {"the",     "claimant", "reported", "water",    "damage", "to",
                                   "kitchen", "adjuster", "visited",  "premises", "policy", "covers",
                                   "sudden",  "escape",   "of",       "and",      "denied", "gradual"};

// Recognised text, and the same text as the user corrected it.
std::pair<std::string, std::string> long_edit() {
  std::string recognised;
  std::string edited;
  for (std::size_t i = 0; i < kWords; ++i) {
    const std::string word = kVocabulary[(i * 5 + i / 3) % std::size(kVocabulary)];
    recognised += (i % 10 == 3 ? word + "x" : word) + " ";
    edited += word + " ";
  }
  return {recognised, edited};
}

double peak_resident_megabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void BM_AlignMaximalEdit(benchmark::State& state) {
  const auto [recognised, edited] = long_edit();
  const auto original = tokenize_for_learning(recognised);
  const auto corrected = tokenize_for_learning(edited);
  std::size_t pairs = 0;
  for (auto _ : state) {
    const auto mined = mine_edit_pairs(original, corrected);
    pairs = mined.size();
    benchmark::DoNotOptimize(mined.data());
  }
  state.counters["tokens"] = static_cast<double>(original.size());
  state.counters["pairs"] = static_cast<double>(pairs);
  state.counters["peak_rss_MB"] = peak_resident_megabytes();
}
BENCHMARK(BM_AlignMaximalEdit)->Unit(benchmark::kMillisecond);

// Everything learn_from_edit does before it takes the database lock.
void BM_PairsToLearnMaximalEdit(benchmark::State& state) {
  const auto [recognised, edited] = long_edit();
  for (auto _ : state) benchmark::DoNotOptimize(pairs_to_learn(recognised, edited));
  state.counters["peak_rss_MB"] = peak_resident_megabytes();
}
BENCHMARK(BM_PairsToLearnMaximalEdit)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ferrowhistle::correction_learning
