// Cost of the spoken-command passes on a dictation-sized text (about 1,000 words), with and
// without commands in it.
#include <benchmark/benchmark.h>

#include <string>

#include "services/cleanup/spoken_formatting.h"
#include "services/cleanup/spoken_punctuation.h"

namespace {

using namespace ferrowhistle::cleanup;

std::string repeated(std::string_view sentence, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += sentence;
  return text;
}

// The sentence has ten words, so 100 copies make 1,000 words. The space at its end keeps the last
// word of one copy apart from the first word of the next.
const std::string kPlain = repeated("the insured reported water damage in the kitchen on monday ", 100);
const std::string kCommands = repeated(
    "dear john comma new line please cap smith review all caps urgent claim period "
    "the waiting period ended and email no space address new paragraph ",
    40);

void BM_PunctuationPlainText(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(apply_spoken_punctuation(kPlain));
  // Iterations times text size lets the library report bytes per second, so the plain and the
  // command text can be compared although their lengths differ.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPlain.size()));
}
BENCHMARK(BM_PunctuationPlainText);

// The block has 25 words and is repeated 40 times, so this text also has 1,000 words. "period"
// stands in it both after a claim and as an ordinary noun in "the waiting period ended".
void BM_PunctuationWithCommands(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(apply_spoken_punctuation(kCommands));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCommands.size()));
}
BENCHMARK(BM_PunctuationWithCommands);

void BM_FormattingGateMiss(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(apply_spoken_formatting(kPlain));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPlain.size()));
}
BENCHMARK(BM_FormattingGateMiss);

void BM_SplitNoSpaceForms(benchmark::State& state) {
  // The joined form comes after all the other words. The text is built before the loop, so the
  // joining is not timed.
  const std::string text = kCommands + " emailnospace";
  for (auto _ : state) benchmark::DoNotOptimize(split_no_space_forms(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SplitNoSpaceForms);

}  // namespace
