// The dictionary passes of the clean-up over a 10,000-word transcript with 5,000 dictionary terms
// in a real database file (insurance edition, the lists compiled into the program):
//   the correction pairs of a take (the index and its decisions cached: the usual take; and
//   after a dictionary change: index rebuilt, every pair judged afresh), the trusted pairs, the
//   application of all pairs, the term set, the word passes, and the whole clean-up chain.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "services/cleanup/american_spelling.h"
#include "services/cleanup/cleanup_caches.h"
#include "services/cleanup/dictionary_corrections.h"
#include "services/cleanup/edition_corrections.h"
#include "services/cleanup/edition_misrecognitions.h"
#include "services/cleanup/label_prefixes.h"
#include "services/cleanup/personal_corrections.h"
#include "services/cleanup/postprocess.h"
#include "services/cleanup/spoken_percent.h"
#include "services/cleanup/term_set.h"
#include "services/cleanup/unsafe_corrections.h"
#include "services/dictionary/edition_terms.h"
#include "services/storage/open_database.h"
#include "support/temp_folder.h"
#include "util/json_text.h"
#include "util/words.h"

namespace {

using namespace ferrowhistle;
using cleanup::CorrectionPair;

// Builds one shared fixture, a database with 5,000 dictionary rows and a transcript of about
// 10,000 words, and times the dictionary passes over it singly, chained, and within the whole
// clean-up. The caches live in the fixture, so what one benchmark fills the next finds filled.
// Benchmarks of the usual take therefore make an untimed call before the loop, and those of a
// changed dictionary raise its version before each timed call. Rows and transcript come from fixed
// tables and a fixed seed, so the input stays the same from run to run.
constexpr std::string_view kEdition = "insurance";
constexpr std::string_view kLabel = "bench";

// These three tables need ten entries each, because term_word picks from them by a decimal digit.
constexpr std::string_view kStarts[] = {"sub", "indem", "cov", "und", "rein", "sal", "pol", "arb", "dep", "sev"};
constexpr std::string_view kMiddles[] = {"ro", "ni", "era", "ter", "su", "va", "ica", "bit", "re", "cia"};
constexpr std::string_view kEnds[] = {"gation", "tor", "nce", "ment", "rage", "tion", "ture", "ble", "lity", "sion"};
// The transcript draws from this list with indexes 0 to 15, so the range there must follow any
// change in its length.
constexpr std::string_view kCommon[] = {"the",     "insured", "reported", "water",   "damage", "in",
                                        "kitchen", "and",     "we",       "will",    "review", "claim",
                                        "on",      "monday",  "with",     "adjuster"};

// A made-up term word, and what a recogniser might hear instead.
std::string term_word(std::size_t n) {
  // The units, tens and hundreds digits choose start, middle and end, and the thousands digit adds
  // a letter. 1234 gives "rein" + "ter" + "nce" + "b", while 234 gives the same word without the
  // "b".
  return std::string(kStarts[n % 10]) + std::string(kMiddles[(n / 10) % 10]) + std::string(kEnds[(n / 100) % 10]) +
         (n >= 1000 ? std::string(1, static_cast<char>('a' + n / 1000)) : "");
}
// Changes the first vowel from the third letter on: an "a" becomes "e", any other vowel becomes
// "a". "subrogation" turns into "subragation". A word with no vowel there comes back unchanged.
std::string misheard(const std::string& word) {
  std::string heard = word;
  const std::size_t vowel = heard.find_first_of("aeiou", 2);
  if (vowel != std::string::npos) heard[vowel] = heard[vowel] == 'a' ? 'e' : 'a';
  return heard;
}

// Members are destroyed in reverse order, so the database slot goes before the folder that holds
// its file.
struct Fixture {
  test::TempFolder folder;
  cleanup::CleanupCaches caches{dictionary::load_preloaded_term_texts};
  DatabaseSlot slot;
  std::string transcript;

  Fixture() {
    auto db = storage::open_database(folder.path() / "bench.db");
    // Throwing here, as for a failed insert below, keeps the benchmarks from timing an empty or
    // half-filled dictionary.
    if (!db) throw std::runtime_error(db.error().display());
    slot = std::make_shared<DatabaseSlot::element_type>(std::move(*db));
    // This lock is held until the constructor ends, through the building of the transcript as
    // well, so nothing in between may take the slot's lock again.
    auto connection = slot->lock();
    database::Database& d = **connection;
    (void)d.execute("BEGIN");
    auto insert = d.prepare(
        "INSERT INTO dictionary (id, term, alternatives, category, use_in_prompt, specialty, created_at, "
        "user_modified) VALUES (?1, ?2, ?3, ?4, 1, 'general', '2024-01-01T00:00:00+00:00', 0)");
    // 4,000 preloaded-style rows of the edition, 1,000 of the user's own.
    for (std::size_t n = 0; n < 5000; ++n) {
      const std::string word = term_word(n);
      // Every third row, 1,667 in all, gets a two-word term. Row 3 joins word 3 with word 21,
      // "undrogation indemeragation". The remainder keeps the second number within the 5,000
      // words.
      const std::string term = n % 3 == 0 ? word + " " + term_word((n * 7) % 5000) : word;
      // Both alternatives derive from the first word alone: for "subrogation" they are
      // "subragation" and "subr ogation". The shortest possible word has eight letters, so cutting
      // after the fourth leaves text on both sides.
      const std::vector<std::string> alternatives{misheard(word), word.substr(0, 4) + " " + word.substr(4)};
      // One prepared statement serves all the rows, so it is reset before the next row's values
      // are bound.
      insert->reset();
      (void)insert->bind_text(1, n < 4000 ? fmt::format("insurance-{:016x}", n) : fmt::format("user-{}", n));
      (void)insert->bind_text(2, term);
      (void)insert->bind_text(3, json_text::dump(nlohmann::ordered_json(alternatives)));
      (void)insert->bind_text(4, n < 4000 ? "insurance" : "general");
      if (auto ran = insert->run(); !ran) throw std::runtime_error(ran.error().display());
    }
    (void)d.execute("COMMIT");

    // 10,000 words: common words, heard term words, British spellings, a percent and labels.
    std::mt19937 rng(11);
    std::size_t words = 0;
    while (words < 10000) {
      // Of the twenty equally likely values, 14 give a common word, 3 a misheard term word, and
      // one each the British spelling, the two-word label and the percent phrase: about 70, 15, 5,
      // 5 and 5 percent of the picks.
      const std::size_t pick = std::uniform_int_distribution<std::size_t>(0, 19)(rng);
      if (pick < 14) {
        transcript += kCommon[std::uniform_int_distribution<std::size_t>(0, 15)(rng)];
      } else if (pick < 17) {
        // The range matches the rows inserted above, so each word drawn here is listed as an
        // alternative in some row.
        transcript += misheard(term_word(std::uniform_int_distribution<std::size_t>(0, 4999)(rng)));
      } else if (pick == 17) {
        transcript += "colour";
      } else if (pick == 18) {
        transcript += "workers compensation";
        // Counts the second word of the pair; the shared increment at the end of the loop counts
        // the first.
        ++words;
      } else {
        transcript += "50% percent.\nre: the";
        // The phrase has four words, three counted here and one below. The total can therefore
        // pass the limit slightly: a count of 9,999 before this pick ends at 10,003.
        words += 3;
      }
      transcript += ' ';
      ++words;
    }
  }

  // Any dictionary change makes the next take build a new index.
  void touch_dictionary() {
    // Only the version number moves and the rows stay as they are, so a rebuild after this has the
    // same amount of work each time.
    auto connection = slot->lock();
    (void)(*connection)->execute("UPDATE dictionary_version SET version = version + 1 WHERE id = 1");
  }
};

// Built on first use and kept until the program ends; the first benchmark to ask for it pays for
// it before its timed loop.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void set_bytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fixture().transcript.size()));
}

void BM_DictionaryCorrectionsCachedIndex(benchmark::State& state) {
  auto& f = fixture();
  // This untimed call fills the index and its decisions, so the loop measures takes that find them
  // cached.
  benchmark::DoNotOptimize(
      cleanup::build_dictionary_corrections(f.caches, f.slot, kEdition, kLabel, f.caches.correction_sources()));
  for (auto _ : state)
    benchmark::DoNotOptimize(
        cleanup::build_dictionary_corrections(f.caches, f.slot, kEdition, kLabel, f.caches.correction_sources()));
}
BENCHMARK(BM_DictionaryCorrectionsCachedIndex)->Unit(benchmark::kMillisecond);

void BM_DictionaryCorrectionsAfterAChange(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    // The version changes before every timed call, while the clock is paused. Raising it once
    // before the loop would leave the later iterations with a cached index.
    f.touch_dictionary();
    state.ResumeTiming();
    benchmark::DoNotOptimize(
        cleanup::build_dictionary_corrections(f.caches, f.slot, kEdition, kLabel, f.caches.correction_sources()));
  }
}
BENCHMARK(BM_DictionaryCorrectionsAfterAChange)->Unit(benchmark::kMillisecond);

void BM_TrustedPairs(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(cleanup::build_edition_corrections(f.slot, f.caches.alternatives));
}
BENCHMARK(BM_TrustedPairs)->Unit(benchmark::kMillisecond);

void BM_DropUnsafeCorrections(benchmark::State& state) {
  auto& f = fixture();
  const auto pairs =
      cleanup::build_dictionary_corrections(f.caches, f.slot, std::nullopt, kLabel, f.caches.correction_sources());
  for (auto _ : state) {
    // The pass changes the list it is given, so each iteration needs a fresh copy; otherwise the
    // second would get a list already thinned out. Making the copy is part of the measured time.
    auto copy = pairs;
    cleanup::drop_unsafe_corrections(copy, kLabel);
    benchmark::DoNotOptimize(copy);
  }
  // Counts the pairs going in, before any are dropped.
  state.counters["pairs"] = static_cast<double>(pairs.size());
}
BENCHMARK(BM_DropUnsafeCorrections)->Unit(benchmark::kMillisecond);

void BM_ApplyCorrectionPairs(benchmark::State& state) {
  auto& f = fixture();
  // Both lists are built before the loop, so only applying them is timed.
  const auto pairs =
      cleanup::build_dictionary_corrections(f.caches, f.slot, kEdition, kLabel, f.caches.correction_sources());
  const auto trusted = cleanup::build_edition_corrections(f.slot, f.caches.alternatives);
  for (auto _ : state) benchmark::DoNotOptimize(cleanup::apply_correction_pairs(f.transcript, pairs, trusted));
  state.counters["pairs"] = static_cast<double>(pairs.size());
  set_bytes(state);
}
BENCHMARK(BM_ApplyCorrectionPairs)->Unit(benchmark::kMillisecond);

void BM_TermSetCached(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.caches.term_set.load(f.slot));
}
BENCHMARK(BM_TermSetCached)->Unit(benchmark::kMicrosecond);

void BM_TermSetAfterAChange(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    f.touch_dictionary();
    state.ResumeTiming();
    benchmark::DoNotOptimize(f.caches.term_set.load(f.slot));
  }
}
BENCHMARK(BM_TermSetAfterAChange)->Unit(benchmark::kMicrosecond);

void BM_WordPasses(benchmark::State& state) {
  auto& f = fixture();
  // Loaded once ahead of the loop, which keeps the cache lookup out of the figure.
  const auto terms = f.caches.term_set.load(f.slot);
  for (auto _ : state) {
    // The first pass reads the fixture's transcript and returns a new text that the others work
    // on, so every iteration starts from the same words.
    std::string text = cleanup::fix_edition_misrecognitions(f.transcript, kEdition);
    text = cleanup::capitalize_label_prefixes(text);
    text = cleanup::drop_spoken_percent(text);
    benchmark::DoNotOptimize(cleanup::americanize_spelling(text, *terms));
  }
  set_bytes(state);
}
BENCHMARK(BM_WordPasses)->Unit(benchmark::kMillisecond);

// Everything these passes do for one take, the dictionary unchanged since the last take.
void BM_OneTake(benchmark::State& state) {
  auto& f = fixture();
  // Fills the caches first, since the loop stands for a take with an unchanged dictionary.
  benchmark::DoNotOptimize(
      cleanup::build_dictionary_corrections(f.caches, f.slot, kEdition, kLabel, f.caches.correction_sources()));
  for (auto _ : state) {
    const auto pairs =
        cleanup::build_dictionary_corrections(f.caches, f.slot, kEdition, kLabel, f.caches.correction_sources());
    // The correction pairs go first, so the word passes below see the corrected text. The trusted
    // pairs are built inside the loop, because this benchmark counts them as part of each take.
    std::string text = cleanup::apply_correction_pairs(
        f.transcript, pairs, cleanup::build_edition_corrections(f.slot, f.caches.alternatives));
    text = cleanup::fix_edition_misrecognitions(text, kEdition);
    text = cleanup::capitalize_label_prefixes(text);
    text = cleanup::drop_spoken_percent(text);
    // The term set is fetched from its cache within the timed part too, unlike in the benchmark of
    // the word passes alone.
    benchmark::DoNotOptimize(cleanup::americanize_spelling(text, *f.caches.term_set.load(f.slot)));
  }
  set_bytes(state);
}
BENCHMARK(BM_OneTake)->Unit(benchmark::kMillisecond);

// The whole clean-up chain of one dictation over the same transcript and dictionary, spoken
// commands on and the default switches (the dictionary unchanged since the last take).
void BM_PostprocessTranscript(benchmark::State& state) {
  auto& f = fixture();
  const cleanup::PostprocessOptions options;
  // One untimed run of the chain fills the caches it uses, so the loop does not include their
  // first build.
  benchmark::DoNotOptimize(cleanup::postprocess_transcript(f.transcript, f.caches, f.slot, kEdition, options,
                                                           cleanup::kDictationRunLabel, true));
  for (auto _ : state) {
    benchmark::DoNotOptimize(cleanup::postprocess_transcript(f.transcript, f.caches, f.slot, kEdition, options,
                                                             cleanup::kDictationRunLabel, true));
  }
  set_bytes(state);
}
BENCHMARK(BM_PostprocessTranscript)->Unit(benchmark::kMillisecond);

// 10,000 words of dictation where spoken marks stand as commands and as words of the sentence, so
// that each mark word's sense is asked about: the chain over it as over the plain transcript above.
const std::string& dictation_with_marks() {
  static const std::string text = [] {
    constexpr std::string_view kNote =
        "for an unknown period the pump was off comma and the missing comma changes the meaning period "
        "the hit is marked with a chalk dot new line see photo 5 period send it to claims at harbor dot "
        "com period the roof dash not the siding dash took the hail period during the waiting period the "
        "insured called twice period the claimant had colon surgery in May period new paragraph ";
    std::string out;
    // Whole notes are added until the count reaches 10,000, so the text ends with a complete note
    // and may run over by less than one. The note ends in a space, which keeps the copies apart.
    for (std::size_t words = 0; words < 10000; words += text::split_words(kNote).size()) out += kNote;
    return out;
  }();
  return text;
}

void BM_PostprocessDictationWithMarks(benchmark::State& state) {
  auto& f = fixture();
  const cleanup::PostprocessOptions options;
  const std::string& text = dictation_with_marks();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        cleanup::postprocess_transcript(text, f.caches, f.slot, kEdition, options, cleanup::kDictationRunLabel, true));
  }
  // The size is taken from this text, because set_bytes counts the fixture's transcript.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PostprocessDictationWithMarks)->Unit(benchmark::kMillisecond);

}  // namespace
