// Cost of the clean-up passes that follow spoken punctuation, over a long transcript (10,000
// words) that holds fillers, self-corrections, retractions, acronyms and a letter's sign-off.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <utility>

#include "services/cleanup/command_forms.h"
#include "services/cleanup/filler_words.h"
#include "services/cleanup/punctuation_cleanup.h"
#include "services/cleanup/replacement_engine.h"
#include "services/cleanup/self_corrections.h"
#include "services/cleanup/sign_offs.h"

namespace {

using namespace ferrowhistle::cleanup;

// Each block is 50 words; 200 blocks make 10,000.
constexpr std::string_view kBlock =
    "um the insured reported water damage in the kitchen on Tuesday, no wait, Wednesday and "
    "uh the adjuster sent the pdf to the usa office. i think the dose is 5 mg wait no 10 mg. "
    "We met Monday. scratch that. basically, the claim is open and you know, pending review "
    "of the ui ";

// The greeting and the sign-off stand once, around the repeated blocks. The block ends in a space,
// so the last word of one copy does not run into the first word of the next.
std::string build_transcript() {
  std::string text = "Hi Anna,\n";
  for (int i = 0; i < 200; ++i) text += kBlock;
  text += "\nBest regards,\nMark Smith.";
  return text;
}

// Built on first use and then shared, so the benchmarks that read it get identical input.
const std::string& transcript() {
  static const std::string text = build_transcript();
  return text;
}

// A personal-correction list of the size a user typically keeps.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kPairs{{
    {"adjustor", "adjuster"},
    {"insurd", "insured"},
    {"kitchin", "kitchen"},
    {"claym", "claim"},
    {"reveiw", "review"},
    {"pendin", "pending"},
    {"offise", "office"},
    {"btw", "by the way"},
    {"water", "water"},
    {"Wednesday", "Wednesday"},
}};

// Each pair works on the result of the one before. Of the ten words searched for, only "water" and
// "Wednesday" stand as whole words in the transcript, and both are replaced by themselves, so the
// figure is mostly the cost of searching.
std::string replace_pairs(std::string text) {
  for (const auto& [from, to] : kPairs) text = apply_replacements(text, from, to, false);
  return text;
}

// Each pass receives what the previous one left, while the single benchmarks all start from the
// raw transcript. Their times therefore need not add up to this one.
std::string all_passes(const std::string& input) {
  std::string text = replace_pairs(input);
  text = apply_command_forms(text);
  text = collapse_self_corrections(text);
  text = remove_filler_words(text);
  text = clean_punctuation_and_caps(text, true);
  return format_sign_off(text);
}

template <class Pass>
void run(benchmark::State& state, Pass pass) {
  // The text is fetched before the loop, so building it on the first call is not timed.
  const std::string& text = transcript();
  for (auto _ : state) benchmark::DoNotOptimize(pass(text));
  // Throughput counts the bytes going in, not the length of what the pass returns.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ReplacementEngineTenPairs(benchmark::State& state) { run(state, replace_pairs); }
BENCHMARK(BM_ReplacementEngineTenPairs)->Unit(benchmark::kMillisecond);

// One accented name in the transcript switches the caseless search to the Unicode mapping.
void BM_ReplacementEngineTenPairsNonAscii(benchmark::State& state) {
  // The addition is five bytes, a space and a name whose last letter takes two bytes in UTF-8, so
  // the text is practically as long as in the plain benchmark and the two times can be compared.
  // It goes into a copy, which is why this benchmark has its own loop.
  const std::string text = transcript() + " Zo\xC3\xAB";
  for (auto _ : state) benchmark::DoNotOptimize(replace_pairs(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReplacementEngineTenPairsNonAscii)->Unit(benchmark::kMillisecond);

void BM_CommandForms(benchmark::State& state) {
  run(state, [](const std::string& t) { return apply_command_forms(t); });
}
BENCHMARK(BM_CommandForms)->Unit(benchmark::kMillisecond);

// Each block holds "Tuesday, no wait, Wednesday", "5 mg wait no 10 mg" and "scratch that", which
// makes 600 such phrases in the transcript.
void BM_SelfCorrections(benchmark::State& state) {
  run(state, [](const std::string& t) { return collapse_self_corrections(t); });
}
BENCHMARK(BM_SelfCorrections)->Unit(benchmark::kMillisecond);

void BM_FillerWords(benchmark::State& state) {
  run(state, [](const std::string& t) { return remove_filler_words(t); });
}
BENCHMARK(BM_FillerWords)->Unit(benchmark::kMillisecond);

void BM_PunctuationAndCaps(benchmark::State& state) {
  run(state, [](const std::string& t) { return clean_punctuation_and_caps(t, true); });
}
BENCHMARK(BM_PunctuationAndCaps)->Unit(benchmark::kMillisecond);

// The text has a single sign-off, in its last two lines.
void BM_SignOff(benchmark::State& state) {
  run(state, [](const std::string& t) { return format_sign_off(t); });
}
BENCHMARK(BM_SignOff)->Unit(benchmark::kMillisecond);

void BM_AllSixPasses(benchmark::State& state) { run(state, all_passes); }
BENCHMARK(BM_AllSixPasses)->Unit(benchmark::kMillisecond);

}  // namespace
