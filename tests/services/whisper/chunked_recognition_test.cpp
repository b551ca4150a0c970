// The chunked recognition with a scripted window pass: which windows run with which prompt, the
// progress the reporter and the pages see, failures and the import cancel.
#include "services/whisper/chunked_recognition.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "services/engine/cancel_state.h"
#include "services/whisper/chunk_progress.h"
#include "support/log_capture.h"
#include "support/platform/memory_shell.h"
#include "util/words.h"

namespace ferrowhistle::whisper {
namespace {

using engine::EngineError;
using engine::EngineFailure;
using engine::TimedSegment;

struct WindowCall {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::optional<std::string> previous;
  bool continues = false;
  std::uint64_t offset_ms = 0;
  std::uint64_t drop_before_ms = 0;
};

// Answers each window with the next scripted result and remembers how it was called. `during`
// runs inside the pass for the window of that (0-based) call.
class ScriptedPass {
 public:
  // Keeps a reference to the audio, which must outlive this object; the texts are moved in.
  ScriptedPass(const std::vector<float>& audio, std::vector<WindowResult<engine::WindowText>> texts)
      : audio_(audio), texts_(std::move(texts)) {}

  std::function<void(std::size_t call)> during;

  // The returned function points back to this object, which has to stay alive while it is used.
  // The call is recorded before `during` runs, so its number is already the last index in `calls`.
  // Calls beyond the script succeed with an empty text.
  WindowTextPass text_pass() {
    return [this](engine::Samples window, std::optional<std::string_view> previous, bool continues) {
      record(window, previous, continues, 0, 0);
      const std::size_t call = calls.size() - 1;
      if (during) during(call);
      return call < texts_.size() ? texts_[call] : WindowResult<engine::WindowText>(engine::WindowText());
    };
  }

  // The segments live in the returned function and not in the object, apart from the scripted
  // texts. Calls beyond them give an empty list, which counts as success.
  WindowSegmentPass segment_pass(std::vector<std::vector<TimedSegment>> segments) {
    return [this, segments = std::move(segments)](engine::Samples window, std::optional<std::string_view> previous,
                                                  std::uint64_t offset_ms, std::uint64_t drop_before_ms,
                                                  bool continues) -> WindowResult<std::vector<TimedSegment>> {
      record(window, previous, continues, offset_ms, drop_before_ms);
      // Counted over the life of the object: a second recognition with the same pass goes on in
      // the script where the first one stopped.
      const std::size_t call = calls.size() - 1;
      return call < segments.size() ? segments[call] : std::vector<TimedSegment>{};
    };
  }

  std::vector<WindowCall> calls;

 private:
  void record(engine::Samples window, std::optional<std::string_view> previous, bool continues, std::uint64_t offset_ms,
              std::uint64_t drop_before_ms) {
    // Finds the window's place from the distance between two pointers. That holds just while each
    // window is a view into this same audio; a copied buffer would give a meaningless index.
    const auto begin = static_cast<std::size_t>(window.data() - audio_.data());
    // The prompt is copied into a string, because the view it came in need not outlive the call.
    calls.push_back({begin, begin + window.size(),
                     previous ? std::optional<std::string>(std::string(*previous)) : std::nullopt, continues, offset_ms,
                     drop_before_ms});
  }

  const std::vector<float>& audio_;
  std::vector<WindowResult<engine::WindowText>> texts_;
};

struct Report {
  float fraction;
  std::optional<std::string> status;
  bool operator==(const Report&) const = default;
};

struct Recorder {
  std::vector<Report> reports;
  std::vector<ChunkProgress> chunks;
  // The two lists above cannot tell which of a report and a chunk event came first, so this one
  // keeps their common order.
  std::vector<std::string> order;  // "R" and "C" interleaved as they arrived

  engine::ProgressReporter reporter() {
    return [this](float fraction, std::optional<std::string_view> status) {
      reports.push_back({fraction, status ? std::optional<std::string>(std::string(*status)) : std::nullopt});
      order.push_back("R");
    };
  }
  // Takes effect for the calling thread. The sink holds a pointer to this recorder, so it must be
  // cleared or replaced before another recognition runs on that thread after the recorder is gone.
  void install_sink() {
    install_chunk_progress_sink([this](const ChunkProgress& progress) {
      chunks.push_back(progress);
      order.push_back("C");
    });
  }
};

// The contents do not matter to a scripted pass; the length alone decides the windows.
std::vector<float> silence(std::size_t samples) { return std::vector<float>(samples, 0.0f); }

// Shares its name with the namespace text. A name before :: is looked up without regard to
// functions, so text::split_words still finds the namespace.
WindowResult<engine::WindowText> text(std::string value) { return engine::WindowText(std::move(value)); }

class ChunkedRecognitionTest : public ::testing::Test {
 protected:
  // The tests run on one thread, and a sink left behind would point into the finished test's
  // Recorder when the next one reports.
  void TearDown() override { clear_chunk_progress_sink(); }

  engine::CancelState import_;
};

TEST_F(ChunkedRecognitionTest, TwoWindowsReportProgressAndChunkEventsToThePages) {
  const auto audio = silence(480001);
  ScriptedPass pass(audio, {text("the claim was opened today"), text("opened today and assigned")});
  Recorder recorder;
  platform::MemoryShell shell;
  WindowResult<std::string> result;
  {
    // Lives for this block alone, which is why `result` is declared outside it. The events carry
    // the 0.25 and 0.75 as floor and ceil, while their units stay those of the whole recognition.
    const ScopedChunkProgressSink sink(shell, 0.25f, 0.75f);
    result = recognise_with_progress(audio, pass.text_pass(), recorder.reporter());
  }
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(*result, "the claim was opened today and assigned");

  // The fractions fit the middle of each window's share: (0 + 0.5) / 2 = 0.25 and (1 + 0.5) / 2 =
  // 0.75. The closing 1.0 has no status text.
  EXPECT_EQ(recorder.reports,
            (std::vector<Report>{
                {0.25f, "Processing chunk 1/2..."}, {0.75f, "Processing chunk 2/2..."}, {1.0f, std::nullopt}}));
  std::vector<std::string> payloads;
  for (const auto& event : shell.events()) {
    EXPECT_EQ(event.name, "transcription-chunk");
    EXPECT_EQ(event.window, "");
    payloads.push_back(event.payload.dump());
  }
  // Units are window weights: 30 for the full window and the minimum of 20 for the short second
  // one, 50 together. The last event keeps index 2 and has no current units, which marks the end.
  EXPECT_EQ(
      payloads,
      (std::vector<std::string>{
          R"({"index":1,"count":2,"done_units":0.0,"current_units":30.0,"total_units":50.0,"floor":0.25,"ceil":0.75})",
          R"({"index":2,"count":2,"done_units":30.0,"current_units":20.0,"total_units":50.0,"floor":0.25,"ceil":0.75})",
          R"({"index":2,"count":2,"done_units":50.0,"current_units":0.0,"total_units":50.0,"floor":0.25,"ceil":0.75})",
      }));

  ASSERT_EQ(pass.calls.size(), 2U);
  EXPECT_EQ(pass.calls[0].begin, 0U);
  EXPECT_EQ(pass.calls[0].end, 480000U);
  EXPECT_EQ(pass.calls[0].previous, std::nullopt);
  // True for a window with more audio after it, so the last one gets false.
  EXPECT_TRUE(pass.calls[0].continues);
  EXPECT_EQ(pass.calls[1].begin, 400000U);
  EXPECT_EQ(pass.calls[1].end, 480001U);
  EXPECT_EQ(pass.calls[1].previous, "the claim was opened today");
  EXPECT_FALSE(pass.calls[1].continues);

  // Once the scope ends the thread reports to nobody.
  ScriptedPass again(audio, {text("a"), text("b")});
  ASSERT_TRUE(recognise_with_progress(audio, again.text_pass(), {}));
  EXPECT_EQ(shell.events().size(), 3U);
}

TEST_F(ChunkedRecognitionTest, ReporterGoesFirstThenTheChunkReportThenTheWindow) {
  const auto audio = silence(880001);
  Recorder recorder;
  recorder.install_sink();
  ScriptedPass pass(audio, {text("one"), text("two"), text("three")});
  pass.during = [&](std::size_t) { recorder.order.push_back("W"); };
  ASSERT_TRUE(recognise_with_progress(audio, pass.text_pass(), recorder.reporter()));
  // Each window gives report, chunk event, pass. At the end the order turns: the completing chunk
  // event comes before the final report of 1.0.
  EXPECT_EQ(recorder.order, (std::vector<std::string>{"R", "C", "W", "R", "C", "W", "R", "C", "W", "C", "R"}));
  EXPECT_EQ(recorder.chunks,
            (std::vector<ChunkProgress>{{1, 3, 0, 30, 80}, {2, 3, 30, 30, 80}, {3, 3, 60, 20, 80}, {3, 3, 80, 0, 80}}));
}

TEST_F(ChunkedRecognitionTest, OneWindowOfAudioIsOnePassWithoutChunkProgress) {
  // The longest audio that still fits one window; one more sample would make two.
  const auto audio = silence(480000);
  Recorder recorder;
  recorder.install_sink();
  ScriptedPass pass(audio, {text("short take"), text("short take")});
  EXPECT_EQ(recognise_with_progress(audio, pass.text_pass(), recorder.reporter()), "short take");
  EXPECT_EQ(recognise_final(audio, pass.text_pass()), "short take");
  // Both reports come from the first call, since recognise_final() takes no reporter. A single
  // window is reported halfway, at 0.5, with a status that names no chunk.
  EXPECT_EQ(recorder.reports, (std::vector<Report>{{0.5f, "Transcribing..."}, {1.0f, std::nullopt}}));
  EXPECT_TRUE(recorder.chunks.empty());
  ASSERT_EQ(pass.calls.size(), 2U);
  for (const auto& call : pass.calls) {
    EXPECT_EQ(call.end, 480000U);
    EXPECT_EQ(call.previous, std::nullopt);
    EXPECT_FALSE(call.continues);
  }

  // Empty audio never reaches the pass or the reporter.
  const std::vector<float> none;
  EXPECT_EQ(recognise_with_progress(none, pass.text_pass(), recorder.reporter()), "");
  EXPECT_EQ(pass.calls.size(), 2U);
  EXPECT_EQ(recorder.reports.size(), 2U);
}

TEST_F(ChunkedRecognitionTest, AnEmptyWindowIsSkippedAsPromptSourceAndInTheLog) {
  const auto audio = silence(1280000);
  Recorder recorder;
  recorder.install_sink();
  ScriptedPass pass(audio, {text("the first window"), text(""), text("the third window")});
  testing::LogCapture log;
  EXPECT_EQ(recognise_final(audio, pass.text_pass()), "the first window the third window");

  ASSERT_EQ(pass.calls.size(), 3U);
  EXPECT_EQ(pass.calls[1].previous, "the first window");
  // The prompt is the last text that was not empty, so the empty second window leaves the first
  // one's text in place.
  EXPECT_EQ(pass.calls[2].previous, "the first window");
  // The number in the log moves on just after a window that gave text, so the third window is
  // again "chunk 2". The chunk events below count every window and reach 3.
  EXPECT_EQ(log.text(),
            "Final transcription: chunked (80.0s, 30s chunks, 5s overlap)\n"
            "Final chunk 1: samples 0..480000 (30.0s)\n"
            "Final chunk 2: samples 400000..880000 (30.0s)\n"
            "Final chunk 2: samples 800000..1280000 (30.0s)");
  EXPECT_EQ(recorder.chunks,
            (std::vector<ChunkProgress>{{1, 3, 0, 30, 90}, {2, 3, 30, 30, 90}, {3, 3, 60, 30, 90}, {3, 3, 90, 0, 90}}));
  EXPECT_TRUE(recorder.reports.empty());
}

// Windows recognised while the take recorded stand for the first windows of the finished take as
// long as each is the same window (number, length, samples) with more audio after it; from the
// first that is not, every window is passed again, primed with the text before it.
TEST_F(ChunkedRecognitionTest, WindowsRecognisedWhileTheTakeRecordedAreTakenWhileTheyStand) {
  std::vector<float> audio(1280000);
  // Silence would make full windows alike. This pattern repeats every 977 samples and 400000 is no
  // multiple of that (remainder 407), so the first two windows hold different samples and their
  // digests can tell them apart.
  for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<float>(i % 977) / 977.0f;
  const auto done = [&](std::size_t k, std::size_t begin, std::size_t end, std::string text) {
    const std::span<const float> samples = std::span(audio).subspan(begin, end - begin);
    // Takes the digest from the very samples of the finished take, as a window recognised earlier
    // would have had them, so an unchanged entry matches.
    return engine::RecognisedWindow{k, samples.size(), engine::window_digest(samples), std::move(text), {}};
  };
  const engine::RecognisedWindow first = done(0, 0, 480000, "one two three four");
  const engine::RecognisedWindow second = done(1, 400000, 880000, "five six seven eight");
  struct Case {
    const char* name;
    std::vector<engine::RecognisedWindow> recognised;
    std::size_t passed_from;  // the first window passed again
  };
  engine::RecognisedWindow other_samples = second;
  // Flipping one bit is certain to give a different digest while number and length still match.
  other_samples.digest ^= 1;
  engine::RecognisedWindow other_number = second;
  // Samples and digest remain those of the second window, so the number alone is wrong.
  other_number.index = 2;
  // The fifth row begins with an entry that does not fit the first window. Nothing stands then,
  // although the entry after it would match its own window.
  const std::vector<Case> cases = {
      {"both stand", {first, second}, 2},
      {"the first only", {first}, 1},
      {"other samples", {first, other_samples}, 1},
      {"another window's number", {first, other_number}, 1},
      {"the first differs, the second would match", {other_samples, second}, 0},
      {"none", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The script goes by call and not by window: when two windows stand, the third window is the
    // first call and gets "again one".
    ScriptedPass pass(audio, {text("again one"), text("again two"), text("nine ten eleven twelve")});
    const auto recognised = recognise_final(audio, pass.text_pass(), c.recognised);
    ASSERT_TRUE(recognised.has_value());
    // Three windows cover 1280000 samples, and each one that stands saves a pass.
    ASSERT_EQ(pass.calls.size(), 3 - c.passed_from);
    EXPECT_EQ(pass.calls.front().begin, c.passed_from * 400000);
    if (c.passed_from == 2) {
      // The text of the last standing window becomes the prompt, just as if that window had been
      // passed in this run.
      EXPECT_EQ(pass.calls.front().previous, "five six seven eight");
      EXPECT_EQ(*recognised, "one two three four five six seven eight again one");
    }
    if (c.passed_from == 1) {
      EXPECT_EQ(pass.calls.front().previous, "one two three four");
    }
    EXPECT_EQ(standing_windows(audio, c.recognised), c.passed_from);
  }
  // A window that reaches the end of the finished take is its last, cut by the stop: never taken.
  const std::span<const float> shorter = std::span<const float>(audio).first(880000);
  // Cut to 880000 samples, the take ends exactly where the second window does, so the first alone
  // stands, though the second's samples are unchanged.
  EXPECT_EQ(standing_windows(shorter, std::vector{first, second}), 1U);
  EXPECT_EQ(standing_windows(std::span<const float>(audio).first(480000), std::vector{first}), 0U)
      << "one window is one pass";
}

// A claim number said before the seconds two windows share and again after them: the windows'
// word times, placed in the recording, keep both; only the words heard twice go.
TEST_F(ChunkedRecognitionTest, APhraseSaidOnBothSidesOfASeamStaysTwice) {
  const auto audio = silence(880000);  // windows at 0-30 s and 25-55 s
  // Words spread evenly over `from_ms`..`to_ms` of their window.
  const auto heard = [](engine::WindowText& window, std::string_view phrase, std::uint64_t from_ms,
                        std::uint64_t to_ms) {
    const auto words = text::split_words(phrase);
    for (std::size_t i = 0; i < words.size(); ++i) {
      window.text += (window.text.empty() ? "" : " ") + std::string(words[i]);
      // Multiplies before dividing, so rounding does not add up: six words over 4000 ms give 0 to
      // 666 for the first, and the last ends at exactly 4000. Each word ends where the next
      // begins.
      window.word_times.push_back(
          {from_ms + (to_ms - from_ms) * i / words.size(), from_ms + (to_ms - from_ms) * (i + 1) / words.size()});
    }
  };
  engine::WindowText first;
  heard(first, "claim 4521 was filed on Monday", 10000, 14000);
  heard(first, "the adjuster called", 26000, 29000);
  engine::WindowText second;
  heard(second, "the adjuster called", 1000, 4000);
  heard(second, "claim 4521 was filed on Monday again", 10000, 15000);
  // Placed in the recording, "the adjuster called" lies at 26 to 29 s in both windows and is kept
  // once. The claim lies at 10 to 14 s and again at 35 to 40 s, both outside the shared 25 to 30
  // s.
  ScriptedPass pass(audio, {first, second});
  EXPECT_EQ(recognise_final(audio, pass.text_pass()),
            "claim 4521 was filed on Monday the adjuster called claim 4521 was filed on Monday again");
}

TEST_F(ChunkedRecognitionTest, AFailingWindowFailsTheWholePassAndTheLogNamesIt) {
  const auto audio = silence(2080000);  // 5 windows
  Recorder recorder;
  recorder.install_sink();
  ScriptedPass pass(audio, {text("one"), text("two"),
                            std::unexpected(EngineFailure{EngineError::Transcription, "Failed to run the encoder."})});
  testing::LogCapture log;
  const auto result = recognise_with_progress(audio, pass.text_pass(), recorder.reporter());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display(), "Transcription failed: Failed to run the encoder.");
  // The third call fails and ends the run, so windows four and five are never passed and the two
  // finished texts are not returned.
  EXPECT_EQ(pass.calls.size(), 3U);
  EXPECT_EQ(recorder.chunks.size(), 3U);   // three starts, no completion
  EXPECT_EQ(recorder.reports.size(), 3U);  // no final 1.0
  // Searched for and not compared whole, as the log may hold other lines. The seconds are the
  // sample numbers divided by 16000: 800000 is 50.0 s.
  EXPECT_NE(log.text().find("Chunk 3/5 failed (samples 800000..1280000, 50.0s to 80.0s): Transcription failed: "
                            "Failed to run the encoder.; the text of 2 earlier chunks is discarded"),
            std::string::npos)
      << log.text();
}

TEST_F(ChunkedRecognitionTest, ACancelledImportStopsBeforeTheNextWindow) {
  const auto audio = silence(2080000);  // 5 windows
  import_.begin_file_import();
  // Ties this thread to the import until the end of the test; without it the cancel below would
  // not be seen here.
  const engine::FileImportThreadMark mark(import_);
  Recorder recorder;
  recorder.install_sink();
  ScriptedPass pass(audio, {text("one"), text("two"), text("three")});
  pass.during = [this](std::size_t call) {
    // Call 1 is the second window, so the cancel arrives while a pass is running. That pass is not
    // broken off; the request is seen before the third.
    if (call == 1) {
      EXPECT_TRUE(import_.request_file_import_cancel());
    }
  };
  const auto result = recognise_with_progress(audio, pass.text_pass(), recorder.reporter());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display(), "Transcription failed: Import cancelled.");
  EXPECT_EQ(pass.calls.size(), 2U);  // window 2 finished, window 3 never started
  EXPECT_EQ(recorder.chunks, (std::vector<ChunkProgress>{{1, 5, 0, 30, 150}, {2, 5, 30, 30, 150}}));
  // The cancel is checked before anything is announced: the third window gives neither a report
  // nor a chunk event.
  EXPECT_EQ(recorder.reports.size(), 2U);

  // The final pass of a finished take never looks at the import.
  ScriptedPass final_pass(audio, {});
  // Runs on the same marked thread with the cancel still standing, and all five windows are passed
  // nonetheless.
  EXPECT_TRUE(recognise_final(audio, final_pass.text_pass()));
  EXPECT_EQ(final_pass.calls.size(), 5U);
}

TEST_F(ChunkedRecognitionTest, OnlyAThreadMarkedForTheImportHonoursItsCancel) {
  const auto audio = silence(880001);
  import_.begin_file_import();
  ASSERT_TRUE(import_.request_file_import_cancel());

  // The cancel is already requested, but this thread is not marked yet, so all three windows run.
  ScriptedPass unmarked(audio, {});
  EXPECT_TRUE(recognise_with_progress(audio, unmarked.text_pass(), {}));
  EXPECT_EQ(unmarked.calls.size(), 3U);

  const engine::FileImportThreadMark mark(import_);
  ScriptedPass marked(audio, {});
  EXPECT_EQ(recognise_with_progress(audio, marked.text_pass(), {}).error().display(),
            "Transcription failed: Import cancelled.");
  // Already cancelled at the start, so not even the first window is passed.
  EXPECT_TRUE(marked.calls.empty());

  // One window is one pass, which is never interrupted.
  const auto short_audio = silence(480000);
  ScriptedPass single(short_audio, {text("kept")});
  // The thread is still marked and the import still cancelled, yet a recording of one window gives
  // its text.
  EXPECT_EQ(recognise_with_progress(short_audio, single.text_pass(), {}), "kept");
}

TEST_F(ChunkedRecognitionTest, ChunkProgressReachesOnlyTheSinkOfItsOwnThread) {
  const auto audio = silence(480001);
  Recorder here;
  // Installed on the test's thread and left in place while the worker reports, so that an event
  // crossing threads would show up here.
  here.install_sink();
  Recorder there;
  std::thread worker([&] {
    there.install_sink();
    ScriptedPass pass(audio, {});
    EXPECT_TRUE(recognise_final(audio, pass.text_pass()));
    // Ends the worker's sink on the worker itself, since TearDown clears just the sink of the
    // test's own thread.
    clear_chunk_progress_sink();
  });
  worker.join();
  EXPECT_TRUE(here.chunks.empty());
  // Two windows give two starts and one completion, even though each of the unscripted texts is
  // empty.
  EXPECT_EQ(there.chunks.size(), 3U);
}

TEST_F(ChunkedRecognitionTest, TimestampedWindowsCarryOffsetsMarginsAndRecentText) {
  // One sample over 90 s, the limit up to which timestamped recognition makes a single pass.
  const auto audio = silence(1440001);  // 4 windows
  const std::string long_text(700, 'x');
  ScriptedPass pass(audio, {});
  // The scripted times are already those of the recording, as the pass is the one that gets the
  // offset and the margin.
  const auto result = recognise_timestamped(audio, pass.segment_pass({
                                                       {{"first words", 1000, 2000}, {"more", 2000, 3000}},
                                                       {},
                                                       {{long_text, 51000, 52000}},
                                                       {{"last", 80000, 81000}},
                                                   }));
  ASSERT_TRUE(result);
  ASSERT_EQ(result->size(), 4U);
  EXPECT_EQ(result->back().text, "last");

  ASSERT_EQ(pass.calls.size(), 4U);
  const std::vector<std::uint64_t> offsets = {0, 25000, 50000, 75000};
  // The margin ends 5 s after the window's offset, at the end of the seconds shared with the
  // window before. The first window shares none and drops nothing.
  const std::vector<std::uint64_t> drops = {0, 30000, 55000, 80000};
  for (std::size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(pass.calls[k].begin, 400000 * k);
    EXPECT_EQ(pass.calls[k].offset_ms, offsets[k]);
    EXPECT_EQ(pass.calls[k].drop_before_ms, drops[k]);
    EXPECT_EQ(pass.calls[k].continues, k < 3);
  }
  EXPECT_EQ(pass.calls[0].previous, std::nullopt);
  EXPECT_EQ(pass.calls[1].previous, "first words more");
  EXPECT_EQ(pass.calls[2].previous, "first words more");  // a window without segments adds nothing
  // The prompt keeps the last 600 characters of recent text, so the 700 letters of the third
  // window push out the earlier words.
  EXPECT_EQ(pass.calls[3].previous, std::string(600, 'x'));

  // Up to 90 s: one pass over everything.
  const auto single_audio = silence(1440000);
  ScriptedPass single(single_audio, {});
  ASSERT_TRUE(recognise_timestamped(single_audio, single.segment_pass({})));
  ASSERT_EQ(single.calls.size(), 1U);
  EXPECT_EQ(single.calls[0].end, 1440000U);
  EXPECT_EQ(single.calls[0].drop_before_ms, 0U);
  EXPECT_FALSE(single.calls[0].continues);
}

TEST(ChunkWindowSegmentTest, SegmentsMoveIntoTheRecordingAndThoseCentredInTheMarginAreDropped) {
  struct Case {
    std::uint64_t start, end, offset, drop;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> placed;
  };
  // A segment stays when its midpoint, moved by the offset, is at or after the margin's end. 4000
  // to 6000 has midpoint 5000, moved to 30000, and just stays; 3000 to 5000 arrives at 29000 and
  // goes. A segment that stays keeps its full length, even where it starts inside the margin, as
  // 29000 does.
  const std::vector<Case> cases = {
      {24000, 26000, 25000, 30000, std::pair<std::uint64_t, std::uint64_t>{49000, 51000}},
      {0, 4000, 25000, 30000, std::nullopt},                                              // midpoint 27000
      {4000, 6000, 25000, 30000, std::pair<std::uint64_t, std::uint64_t>{29000, 31000}},  // midpoint 30000
      {3000, 5000, 25000, 30000, std::nullopt},                                           // midpoint 29000
      {0, 4000, 0, 0, std::pair<std::uint64_t, std::uint64_t>{0, 4000}},
      {5000, 5000, 0, 0, std::nullopt},  // no length
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    const auto placed = place_window_segment("words", c.start, c.end, c.offset, c.drop);
    ASSERT_EQ(placed.has_value(), c.placed.has_value());
    if (placed) {
      EXPECT_EQ(placed->start_ms, c.placed->first);
      EXPECT_EQ(placed->end_ms, c.placed->second);
    }
  }
  // In a window of 30000 ms the last 5000 count as its end, with 25000 itself included. With the
  // first argument false, even a segment that ends exactly with the window does not count.
  EXPECT_TRUE(segment_at_window_end(true, 25000, 30000));
  EXPECT_FALSE(segment_at_window_end(true, 24999, 30000));
  EXPECT_FALSE(segment_at_window_end(false, 30000, 30000));
}

TEST(ChunkContextTest, KeepsTheLastCharactersNotBytes) {
  std::string accents;
  // "é" takes two bytes in UTF-8, so the 700 characters are 1400 bytes and the 600 kept are 1200.
  // A limit in bytes would have kept 600 bytes, which is 300 characters.
  for (int i = 0; i < 700; ++i) accents += "é";
  const std::string kept = keep_last_chars(accents, 600);
  EXPECT_EQ(kept.size(), 1200U);
  // Text below the limit comes back unchanged.
  EXPECT_EQ(keep_last_chars("short", 600), "short");
}

}  // namespace
}  // namespace ferrowhistle::whisper
