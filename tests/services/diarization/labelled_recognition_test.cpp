// Speaker-labelled recognition of files and dictation takes, with fake engines in the two slots.
#include "services/diarization/labelled_recognition.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "block_text.h"
#include "services/engine/cancel_state.h"
#include "support/log_capture.h"

namespace ferrowhistle::diarization {
namespace {

using engine::EngineResult;
using engine::Samples;
using engine::TimedSegment;
using spdlog::level::info;
using spdlog::level::warn;

// 16 kHz samples whose value is their index, so that a recognised range can be told by its start.
std::vector<float> audio_of_ms(std::uint64_t ms) {
  // Sixteen samples make one millisecond. A float holds whole numbers exactly up to 16,777,216,
  // and the longest audio here, 120,000 ms, has 1,920,000 samples, so an index can be read back
  // from its sample without rounding.
  std::vector<float> samples(ms * 16);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i);
  return samples;
}

// One recorded plain or context pass. An empty context means either the pass without context or a
// context pass that was given no previous text; the record does not tell them apart.
struct PlainCall {
  std::uint64_t start_ms;
  std::uint64_t end_ms;
  std::optional<std::string> context;
};

// Answers what the test set, records what it was asked, and checks that the other slot's lock is
// free whenever it works.
class FakeEngine final : public engine::SpeechEngine {
 public:
  // Both answers default to an empty success, so a test that needs an error has to assign
  // std::unexpected.
  EngineResult<std::vector<TimedSegment>> timed = std::vector<TimedSegment>{};
  EngineResult<std::vector<engine::SpeakerTurn>> turns = std::vector<engine::SpeakerTurn>{};
  // Text for a plain or context pass over a range given in ms.
  std::function<EngineResult<std::string>(std::uint64_t start_ms, std::uint64_t end_ms)> plain =
      [](std::uint64_t, std::uint64_t) { return "plain"; };
  // Makes detection throw instead of returning an error, which is how a detection thread that ends
  // abnormally is simulated.
  bool throw_in_detection = false;
  // Weak because the slots own the engines: strong pointers in both directions would form a cycle
  // and nothing would be freed. Left unset, the lock check is skipped.
  std::weak_ptr<Guarded<std::shared_ptr<engine::SpeechEngine>>> other_slot;

  // The records are mutable since the recognition methods that fill them are const.
  mutable std::vector<PlainCall> plain_calls;
  // Atomic, like the two records below, because in the file tests a pass may run on a thread other
  // than the one that reads the result.
  mutable std::atomic<int> timed_calls = 0;
  mutable std::atomic<const engine::CancelState*> import_seen = nullptr;
  mutable std::atomic<bool> held_both_locks = false;
  // The outer optional says whether a count was set at all, the inner one what was passed, so "set
  // to unknown" differs from "never set".
  std::optional<std::optional<std::uint32_t>> speaker_count;

  EngineResult<std::string> transcribe(Samples samples) const override { return plain_pass(samples, std::nullopt); }
  EngineResult<std::string> transcribe_with_context(Samples samples,
                                                    std::optional<std::string_view> previous) const override {
    // The view is copied into a string because the record is read after the call, when the
    // caller's text may be gone.
    return plain_pass(samples, previous ? std::optional<std::string>(*previous) : std::nullopt);
  }
  EngineResult<std::vector<TimedSegment>> transcribe_timestamped(Samples) const override {
    ++timed_calls;
    // Read inside the pass, so it shows the mark of the thread that really does the work, not that
    // of the thread that started it.
    import_seen = engine::file_import_of_this_thread();
    check_other_lock();
    return timed;
  }
  EngineResult<std::vector<engine::SpeakerTurn>> detect_speaker_turns(Samples) const override {
    // Checked before the throw, so a detection that breaks still reports a lock held at the wrong
    // time.
    check_other_lock();
    if (throw_in_detection) throw std::runtime_error("worker broke");
    return turns;
  }
  void set_speaker_count(std::optional<std::uint32_t> count) override { speaker_count = count; }
  void set_medical_fixes(bool) override {}

  EngineResult<std::string> transcribe_with_progress(Samples, const engine::ProgressReporter&) const override {
    return "";
  }
  void set_language(std::string) override {}
  void set_prompt_terms(engine::PromptTerms) override {}

 private:
  EngineResult<std::string> plain_pass(Samples samples, std::optional<std::string> context) const {
    check_other_lock();
    // The first sample is its own index in the whole recording, so a range starting at sample
    // 80,000 gives 80,000 / 16 = 5000 ms. An empty range has no first sample and counts as
    // starting at 0.
    const auto start_ms = static_cast<std::uint64_t>(samples.empty() ? 0 : samples.front()) / 16;
    // The end comes from the length: 80,000 samples from 5000 ms on end at 10,000 ms. This holds
    // as long as the engine is handed one contiguous piece of audio_of_ms.
    const std::uint64_t end_ms = start_ms + samples.size() / 16;
    // Recorded before the answer is computed, so failing passes are counted as well.
    plain_calls.push_back({start_ms, end_ms, std::move(context)});
    return plain(start_ms, end_ms);
  }
  // Only meaningful for the sequential take, where both engines are asked on one thread.
  void check_other_lock() const {
    // Trying the lock instead of waiting for it turns a wrongly held lock into a flag; waiting on
    // one thread could hang the test. The flag is never reset, so one bad moment anywhere in the
    // run is enough.
    if (auto slot = other_slot.lock(); slot && !slot->try_lock()) held_both_locks = true;
  }
};

// 20 s, three changes, an even split: trusted turns.
const Turns kTrusted{{0, 5000, 1}, {5000, 10000, 2}, {10000, 15000, 1}, {15000, 20000, 2}};
// The segments share their limits with the four trusted turns, so each sentence falls to exactly
// one speaker and the expected blocks are 1, 2, 1, 2.
const std::vector<TimedSegment> kTimed{
    {"One.", 0, 5000}, {"Two.", 5000, 10000}, {"Three.", 10000, 15000}, {"Four.", 15000, 20000}};

// Both slots filled with fresh fakes. The typed pointers keep the engines alive and readable even
// after a test empties a slot.
struct Slots {
  std::shared_ptr<FakeEngine> main = std::make_shared<FakeEngine>();
  std::shared_ptr<FakeEngine> labels = std::make_shared<FakeEngine>();
  // The slots must be declared after the engines: members are initialised in declaration order,
  // and these initialisers copy the pointers above.
  EngineSlot main_slot = std::make_shared<Guarded<std::shared_ptr<engine::SpeechEngine>>>(main);
  EngineSlot label_slot = std::make_shared<Guarded<std::shared_ptr<engine::SpeechEngine>>>(labels);

  Slots() {
    // Left untouched, the pair produces labels, so a case has to arrange just the one thing that
    // goes wrong.
    labels->turns = kTrusted;
    main->timed = kTimed;
  }
};

// Flattens the outcome to one string, so that its kind and its content are compared together and a
// mismatch prints readably.
std::string outcome_text(const FileLabelOutcome& outcome) {
  if (const auto* segments = std::get_if<FileLabelOutcome::Segments>(&outcome.value)) {
    return "segments " + blocks_text(segments->blocks);
  }
  if (const auto* turns = std::get_if<FileLabelOutcome::TurnsOnly>(&outcome.value)) {
    return "turns " + std::to_string(turns->turns.size());
  }
  // The last alternative is taken without a test; std::get throws if the outcome holds something
  // else, which fails the test instead of passing unnoticed.
  return "no labels: " + std::get<FileLabelOutcome::NoLabels>(outcome.value).warning;
}

// The cases that end without labels share this one warning, so the expected log line is what tells
// their causes apart.
const std::string kNoLabels = "no labels: " + std::string(kSpeakerLabelWarning);

TEST(DiarizeAndTranscribeFile, OutcomeMatrix) {
  const auto audio = audio_of_ms(20'000);
  // A case changes a fresh Slots through arrange, then states the outcome as text and one log
  // line, with its level, that must appear.
  const struct {
    const char* what;
    std::function<void(Slots&)> arrange;
    std::string want;
    std::pair<spdlog::level::level_enum, std::string> logged;
  } cases[] = {
      {"both passes work",
       [](Slots&) {},
       "segments 1[One.]2[Two.]1[Three.]2[Four.]",
       {info, "Speaker labels mapped from 4 timestamped transcript segments into 4 speaker blocks"}},
      {"empty speaker-label slot",
       [](Slots& s) { s.label_slot->set(nullptr); },
       kNoLabels,
       {warn, "Diarization engine not available after initialization"}},
      {"one speaker however many turns",
       [](Slots& s) {
         // Three turns with a gap, but one distinct speaker: the decision must rest on the
         // speakers and not on the number of turns.
         s.labels->turns = Turns{{0, 5000, 1}, {6000, 9000, 1}, {9000, 20000, 1}};
       },
       kNoLabels,
       {info, "Diarization found only 1 speaker, using normal transcription"}},
      {"detection error",
       [](Slots& s) { s.labels->turns = std::unexpected("worker gone"); },
       kNoLabels,
       {warn, "Diarization failed, using normal transcription: worker gone"}},
      {"detection thread ends abnormally",
       [](Slots& s) { s.labels->throw_in_detection = true; },
       kNoLabels,
       {warn, "Diarization failed, using normal transcription: diarization worker panicked"}},
      {"turns not trusted",
       [](Slots& s) {
         // Two speakers but a single change between them, which is too little for the confidence
         // check.
         s.labels->turns = Turns{{0, 5000, 1}, {5000, 20000, 2}};
       },
       kNoLabels,
       {warn,
        "Speaker labels skipped after confidence check: speaker separation confidence too low: not enough "
        "confirmed speaker turns"}},
      {"empty main slot",
       [](Slots& s) { s.main_slot->set(nullptr); },
       kNoLabels,
       {warn, "Primary engine not initialized for speaker segments"}},
      {"timestamped pass fails: per turn",
       [](Slots& s) {
         s.main->timed = std::unexpected("no timing");
         // The length tells the passes apart: 20,000 ms is the whole file, while a turn here lasts
         // 5000 ms. The logged reason is "no full text" and not "no timing", so a full plain pass
         // is tried between the timestamped pass and the per-turn one.
         s.main->plain = [](std::uint64_t start, std::uint64_t end) -> EngineResult<std::string> {
           if (end - start == 20'000) return std::unexpected("no full text");
           return "at " + std::to_string(start);
         };
       },
       "segments 1[at 0]2[at 5000]1[at 10000]2[at 15000]",
       {warn, "Timestamped transcript unavailable; falling back to per-turn transcription: no full text"}},
      {"per-turn error",
       [](Slots& s) {
         s.main->timed = std::unexpected("no timing");
         // Now the whole file and the single turns fail alike. The four detected turns are still
         // returned, so that the final transcript can be mapped onto them later.
         s.main->plain = [](std::uint64_t, std::uint64_t) -> EngineResult<std::string> {
           return std::unexpected("decoder failed");
         };
       },
       "turns 4",
       {warn,
        "Primary transcription of speaker turns failed; will map final transcript from detected turns: "
        "decoder failed"}},
  };
  for (const auto& c : cases) {
    // Log and slots are created anew in each round, so neither a message nor a recorded call can
    // satisfy a later case.
    testing::LogCapture log;
    Slots slots;
    c.arrange(slots);
    const auto outcome = diarize_and_transcribe_file(slots.main_slot, slots.label_slot, audio, 2);
    EXPECT_EQ(outcome_text(outcome), c.want) << c.what;
    EXPECT_TRUE(log.contains(c.logged.first, c.logged.second)) << c.what << "\n" << log.text();
  }
}

TEST(DiarizeAndTranscribeFile, RunsBothPassesAndCarriesTheImportMark) {
  const auto audio = audio_of_ms(20'000);
  Slots slots;
  // With no label engine the timestamped pass must still run once, which shows that it does not
  // wait for detection to succeed.
  slots.label_slot->set(nullptr);
  engine::CancelState import_cancels;
  {
    // The mark covers this block alone. The second run below expects no mark, so it has to stay
    // outside.
    engine::FileImportThreadMark mark(import_cancels);
    testing::LogCapture log;
    diarize_and_transcribe_file(slots.main_slot, slots.label_slot, audio, std::nullopt);
    EXPECT_TRUE(log.contains(info, "Running speaker diarization and timestamped transcription in parallel"));
    // Counted by its beginning because the measured time that follows differs from run to run.
    EXPECT_EQ(log.count_containing("Parallel diarization/timestamped transcription completed in "), 1u);
  }
  EXPECT_EQ(slots.main->timed_calls, 1);
  // Addresses are compared: the pass must see this very cancel state, not a copy of it.
  EXPECT_EQ(slots.main->import_seen, &import_cancels);

  Slots unmarked;
  diarize_and_transcribe_file(unmarked.main_slot, unmarked.label_slot, audio, 3);
  EXPECT_EQ(unmarked.main->import_seen, nullptr);
  EXPECT_EQ(unmarked.labels->speaker_count, std::optional<std::uint32_t>(3));
}

TEST(TranscribePerTurn, RangesAndContext) {
  const auto audio = audio_of_ms(4'000);
  FakeEngine engine;
  engine.plain = [](std::uint64_t start, std::uint64_t) -> EngineResult<std::string> {
    // The spaces around the text check trimming, and the turn at 3000 ms answers with blanks only.
    return start == 3000 ? "  " : " t" + std::to_string(start) + " ";
  };
  // In order: two turns of one speaker to be joined, a change, a turn that stays blank, one
  // running past the 4000 ms of audio, and one starting after it. Once the blank turn is dropped,
  // the turns at 2000 and 3900 are neighbours of the same speaker and share a block.
  const Turns turns{{0, 1000, 1}, {1000, 2000, 1}, {2000, 2500, 2}, {3000, 3500, 1}, {3900, 9000, 2}, {5000, 6000, 1}};
  const auto blocks = transcribe_per_turn(engine, audio, turns, false);
  ASSERT_TRUE(blocks) << blocks.error();
  EXPECT_EQ(blocks_text(*blocks), "1[t0 t1000]2[t2000 t3900]");
  ASSERT_EQ(engine.plain_calls.size(), 5u);  // the turn after the audio is skipped
  EXPECT_EQ(engine.plain_calls[0].context, std::nullopt);
  EXPECT_EQ(engine.plain_calls[1].context, "t0");
  EXPECT_EQ(engine.plain_calls[3].context, "t0 t1000 t2000");  // a blank text adds nothing
  EXPECT_EQ(engine.plain_calls[4].end_ms, 4000u);              // cut at the last sample
}

TEST(TranscribePerTurn, ContextKeepsTheLast600CharactersAndLongRecordingsGetNone) {
  const auto audio = audio_of_ms(3'000);
  FakeEngine engine;
  engine.plain = [](std::uint64_t start, std::uint64_t) -> EngineResult<std::string> {
    return start == 0 ? std::string(590, 'a') : std::string(20, 'b');
  };
  const Turns turns{{0, 1000, 1}, {1000, 2000, 2}, {2000, 3000, 1}};
  ASSERT_TRUE(transcribe_per_turn(engine, audio, turns, false));
  // The context would be 590 + 1 + 20 = 611 characters. Keeping the last 600 cuts 11 from the
  // front, which leaves 579 of the first text, the space and the 20 of the second.
  EXPECT_EQ(engine.plain_calls[2].context, std::string(579, 'a') + " " + std::string(20, 'b'));

  FakeEngine long_engine;
  testing::LogCapture log;
  // The audio is just 3 seconds long, so it is the flag, not the measured length, that turns the
  // context off.
  ASSERT_TRUE(transcribe_per_turn(long_engine, audio, turns, true));
  for (const auto& call : long_engine.plain_calls) EXPECT_EQ(call.context, std::nullopt);
  EXPECT_TRUE(log.contains(info,
                           "Long speaker-labeled audio (3.0s): falling back to per-turn transcription after "
                           "timestamp alignment failed"));
}

TEST(TranscribePerTurn, Failures) {
  const auto audio = audio_of_ms(2'000);
  const Turns turns{{0, 1000, 1}, {1000, 2000, 2}};
  FakeEngine blank;
  // Each pass succeeds but yields nothing except a space, and a result without any text counts as
  // an error of its own.
  blank.plain = [](std::uint64_t, std::uint64_t) { return " "; };
  EXPECT_EQ(transcribe_per_turn(blank, audio, turns, false).error(), "No speaker segments could be transcribed");
  FakeEngine failing;
  failing.plain = [](std::uint64_t start, std::uint64_t) -> EngineResult<std::string> {
    // The first turn has already given "kept" when the second fails. The error wins and the
    // partial text is not returned.
    if (start == 1000) return std::unexpected("engine error");
    return "kept";
  };
  EXPECT_EQ(transcribe_per_turn(failing, audio, turns, false).error(), "engine error");
}

TEST(TranscribeSpeakerSegments, FallsBackToPerTurn) {
  const auto audio = audio_of_ms(4'000);
  const Turns turns{{0, 2000, 1}, {2000, 4000, 2}};
  FakeEngine engine;
  testing::LogCapture log;
  // The timestamped result is passed in ready-made; an empty list is a success without content and
  // must lead to the per-turn pass just as an error would.
  EXPECT_EQ(blocks_text(*transcribe_speaker_segments(engine, audio, turns, false, std::vector<TimedSegment>{})),
            "1[plain]2[plain]");
  EXPECT_TRUE(
      log.contains(warn, "Timestamped transcript returned no segments; falling back to per-turn transcription"));
  // The segment lies wholly inside the first turn, so the second speaker would get no text. The
  // per-turn pass is preferred, as it gives both speakers a block.
  EXPECT_EQ(blocks_text(*transcribe_speaker_segments(engine, audio, turns, false,
                                                     std::vector<TimedSegment>{{"all mine", 0, 1000}})),
            "1[plain]2[plain]");
  EXPECT_TRUE(log.contains(warn, "Timestamped transcript mapped to only one speaker despite 2 detected speaker turns"));
}

// A take over the trusted turns; `recognised` is what the take's own pass found.
struct TakeCase {
  const char* what;
  std::function<void(Slots&)> arrange;
  std::string want;
  std::pair<spdlog::level::level_enum, std::string> logged;
};

std::string take_text(const TakeLabelOutcome& outcome) {
  if (const auto* segments = std::get_if<TakeLabelOutcome::Segments>(&outcome.value)) {
    return "segments " + blocks_text(segments->blocks);
  }
  // A take can fail outright, which a file outcome has no form for; the error text is kept in the
  // comparison.
  if (const auto* failed = std::get_if<TakeLabelOutcome::Failed>(&outcome.value)) return "failed: " + failed->error;
  return "no labels: " + std::get<TakeLabelOutcome::NoLabels>(outcome.value).warning;
}

TEST(DiarizeAndTranscribeTake, OutcomeMatrix) {
  // The same faults as for files, with two different ends: an empty main slot fails the take
  // instead of merely dropping the labels, and a per-turn error can fall back on the text the take
  // already has.
  const TakeCase cases[] = {
      {"timestamped segments",
       [](Slots&) {},
       "segments 1[One.]2[Two.]1[Three.]2[Four.]",
       {info, "Diarization found 4 speaker segments"}},
      {"empty speaker-label slot",
       [](Slots& s) { s.label_slot->set(nullptr); },
       kNoLabels,
       {warn, "Diarization engine not available after initialization"}},
      {"detection error",
       [](Slots& s) { s.labels->turns = std::unexpected("gone"); },
       kNoLabels,
       {warn, "Diarization failed, using normal transcription: gone"}},
      {"one speaker",
       [](Slots& s) {
         s.labels->turns = Turns{{0, 20000, 1}};
       },
       kNoLabels,
       {info, "Diarization found only 1 speaker, using normal text"}},
      {"empty main slot",
       [](Slots& s) { s.main_slot->set(nullptr); },
       "failed: Engine not initialized for speaker segments",
       {info, "Running speaker diarization on full audio"}},
      {"per-turn error: the take's text is mapped",
       [](Slots& s) {
         s.main->timed = std::unexpected("no timing");
         // Every plain pass fails, so the words in the expected blocks can come only from the
         // transcript handed to the call below.
         s.main->plain = [](std::uint64_t, std::uint64_t) -> EngineResult<std::string> {
           return std::unexpected("decoder failed");
         };
       },
       "segments 1[Hello there.]2[How are you? Fine. Good.]",
       {warn, "Primary transcription of speaker turns failed, trying full transcript speaker mapping: decoder failed"}},
      {"untrusted short take: mapping refused",
       [](Slots& s) {
         // The timestamped answer is still available here, yet the outcome has no labels: the
         // confidence check also guards the mapping of the existing text.
         s.labels->turns = Turns{{0, 5000, 1}, {5000, 20000, 2}};
       },
       kNoLabels,
       {warn,
        "Could not map existing recording transcript to detected speaker turns: speaker separation confidence "
        "too low: not enough confirmed speaker turns"}},
  };
  const auto audio = audio_of_ms(20'000);
  for (const auto& c : cases) {
    testing::LogCapture log;
    Slots slots;
    // Each engine watches the slot of the other. Emptying a slot in arrange replaces its content
    // but not its lock, so the check still works in those cases.
    slots.main->other_slot = slots.label_slot;
    slots.labels->other_slot = slots.main_slot;
    c.arrange(slots);
    // The samples come from a callable that may fail. It returns a copy, which leaves the shared
    // audio intact for the next case.
    const auto outcome = diarize_and_transcribe_take(
        slots.main_slot, slots.label_slot, [&] { return std::expected<std::vector<float>, std::string>(audio); }, 2,
        "Hello there. How are you? Fine. Good.");
    EXPECT_EQ(take_text(outcome), c.want) << c.what;
    EXPECT_TRUE(log.contains(c.logged.first, c.logged.second)) << c.what << "\n" << log.text();
    EXPECT_FALSE(slots.main->held_both_locks || slots.labels->held_both_locks) << c.what;
  }
}

TEST(DiarizeAndTranscribeTake, ResamplingErrorEndsTheTake) {
  Slots slots;
  // Engines and turns are in order here, so the failure can come from the samples alone; the
  // take's own text is not used as a substitute.
  const auto outcome = diarize_and_transcribe_take(
      slots.main_slot, slots.label_slot,
      [] { return std::expected<std::vector<float>, std::string>(std::unexpected("bad rate")); }, std::nullopt, "text");
  EXPECT_EQ(take_text(outcome), "failed: Diarization resampling failed: bad rate");
}

TEST(DiarizeAndTranscribeTake, LongTakeOverrideKeepsLowerConfidenceTurns) {
  // 2 minutes, one change, the second speaker with 3 s: the check objects, the override keeps them.
  const auto audio = audio_of_ms(120'000);
  Slots slots;
  // One change, as in the refused 20-second take, so what is tested is that a long take goes on
  // with such turns.
  slots.labels->turns = Turns{{0, 117'000, 1}, {117'000, 120'000, 2}};
  slots.main->timed = std::vector<TimedSegment>{{"Long part.", 0, 117'000}, {"Short.", 117'000, 120'000}};
  testing::LogCapture log;
  // The take's text is empty, so the labels must come from the timestamped segments and cannot be
  // the result of mapping.
  const auto outcome = diarize_and_transcribe_take(
      slots.main_slot, slots.label_slot, [&] { return std::expected<std::vector<float>, std::string>(audio); },
      std::nullopt, "");
  EXPECT_EQ(take_text(outcome), "segments 1[Long part.]2[Short.]");
  // Matched by its beginning, since the reason given by the confidence check follows; it must be
  // logged exactly once.
  EXPECT_EQ(log.count_containing("Continuing long speaker-labeled transcription with lower-confidence turns: "), 1u);
}

}  // namespace
}  // namespace ferrowhistle::diarization
