// A hundred seconds of speech through the real whisper.cpp with the generated tiny model, in windows.
// The model says the same made-up words whatever it hears: the test follows the windows, the
// progress the pages would see, the import cancel and the shape of the results.
#include <gtest/gtest.h>

#include <cstdlib>

#include "services/engine/cancel_state.h"
#include "services/whisper/chunk_progress.h"
#include "services/whisper/whisper_engine.h"
#include "support/log_capture.h"
#include "support/platform/memory_shell.h"
#include "tools/speech_samples.h"
#include "util/utf8.h"

namespace ferrowhistle::whisper {
namespace {

// Loads the tiny model and builds one 100 s recording for the whole suite, then runs the progress
// pass on the first 80 s and the timestamped pass on all of it. The results are checked against
// what each pass leaves behind: the callback's reports, the events a ScopedChunkProgressSink
// passes to a MemoryShell, and one log line per window. The tests share the engine and only read
// the audio, so they can run in any order.
constexpr unsigned kLongAudioProcessors = 4;
// The shortest recordings that still show the windows: three text windows of 30 s each, and four
// timestamped windows past the 90 s of one timestamped pass.
constexpr std::size_t kThreeWindows = 80 * kSampleRate;
constexpr std::size_t kRecording = 100 * kSampleRate;

// Repeats the sentence and half a second of silence until the length is reached, then cuts the
// last copy so that the recording is exactly 100 s long; the window counts in the tests rest on
// that. The pause alone would end the loop if the sentence were empty.
std::vector<float> recording_of_speech() {
  const std::vector<float> sentence = test::speech_or_synthetic(
      "The adjuster inspected the roof on Tuesday and found hail damage on the north side. "
      "The policyholder asked when the claim payment would arrive.",
      9.0);
  std::vector<float> audio;
  audio.reserve(kRecording);
  const std::vector<float> pause(kSampleRate / 2, 0.0f);
  while (audio.size() < kRecording) {
    audio.insert(audio.end(), sentence.begin(), sentence.end());
    audio.insert(audio.end(), pause.begin(), pause.end());
  }
  audio.resize(kRecording);
  return audio;
}

// Counts the text wherever it stands in the log, not only at the start of a line; the search goes
// on one character after each hit.
std::size_t count_lines(const std::string& log, std::string_view prefix) {
  std::size_t count = 0;
  for (std::size_t pos = log.find(prefix); pos != std::string::npos; pos = log.find(prefix, pos + 1)) ++count;
  return count;
}

class ChunkLongAudioTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::setenv(kDisableGpuVariable, "1", 1);
    // The variable is set only around this load and is gone before a test runs. A failed load
    // leaves engine_ empty and its text in load_error_, with which SetUp then fails each test.
    auto loaded = load_whisper_engine(FW_TINY_MODEL_PATH, std::nullopt);
    ::unsetenv(kDisableGpuVariable);
    if (loaded) {
      engine_ = std::move(*loaded);
      engine_->set_processor_count(kLongAudioProcessors);
    } else {
      load_error_ = loaded.error().display();
    }
    audio_ = new std::vector<float>(recording_of_speech());
  }
  static void TearDownTestSuite() {
    engine_.reset();
    delete audio_;
    audio_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(engine_) << load_error_; }

  static const WhisperEngine& engine() { return *engine_; }
  static const std::vector<float>& audio() { return *audio_; }
  // A view into audio_, valid until TearDownTestSuite. Windows of 30 s that overlap by 5 s start
  // every 25 s: 0-30, 25-55 and 50-80, so 80 s is the most that three can cover.
  static engine::Samples three_windows() { return std::span(*audio_).first(kThreeWindows); }

 private:
  // Static because GoogleTest builds a new fixture object for each test, while the model should
  // load once.
  static inline std::unique_ptr<WhisperEngine> engine_;
  static inline std::string load_error_;
  static inline std::vector<float>* audio_ = nullptr;
};

TEST_F(ChunkLongAudioTest, ProgressPassRunsItsWindowsWithEventsInOrder) {
  platform::MemoryShell shell;
  std::vector<std::pair<float, std::string>> reports;
  testing::LogCapture log;
  engine::EngineResult<std::string> text;
  {
    // The sink lives for this one call; its 0.1 and 0.9 come back as floor and ceil in each event.
    const ScopedChunkProgressSink sink(shell, 0.1f, 0.9f);
    text =
        engine().transcribe_with_progress(three_windows(), [&](float fraction, std::optional<std::string_view> status) {
          reports.emplace_back(fraction, status ? std::string(*status) : std::string("-"));
        });
  }
  ASSERT_TRUE(text) << text.error();
  EXPECT_TRUE(utf8::is_valid(*text));
  EXPECT_EQ(text->find("  "), std::string::npos);

  ASSERT_EQ(reports.size(), 4U);
  for (std::size_t k = 0; k < 3; ++k) {
    // A window is reported at its middle: 1/6, 1/2 and 5/6. The fourth report is 1.0 without a
    // status, recorded as "-".
    EXPECT_FLOAT_EQ(reports[k].first, (static_cast<float>(k) + 0.5f) / 3.0f);
    EXPECT_EQ(reports[k].second, "Processing chunk " + std::to_string(k + 1) + "/3...");
  }
  EXPECT_EQ(reports.back(), (std::pair<float, std::string>{1.0f, "-"}));

  const auto events = shell.events();
  ASSERT_EQ(events.size(), 4U);
  for (std::size_t k = 0; k < events.size(); ++k) {
    SCOPED_TRACE(k);
    const auto& payload = events[k].payload;
    EXPECT_EQ(events[k].name, "transcription-chunk");
    // Index runs 1, 2, 3, 3 and done_units 0, 30, 60, 90: the closing event repeats the last index
    // with nothing current. Units count each window as a full 30 s, overlap included, hence 90 for
    // 80 s of audio.
    EXPECT_EQ(payload["index"], std::min<std::size_t>(k + 1, 3));
    EXPECT_EQ(payload["count"], 3);
    EXPECT_EQ(payload["done_units"], 30.0 * static_cast<double>(k));
    EXPECT_EQ(payload["current_units"], k < 3 ? 30.0 : 0.0);
    EXPECT_EQ(payload["total_units"], 90.0);
    EXPECT_FLOAT_EQ(payload["floor"].get<float>(), 0.1f);
    EXPECT_FLOAT_EQ(payload["ceil"].get<float>(), 0.9f);
  }
  EXPECT_EQ(count_lines(log.text(), "Final chunk transcribed:"), 3U);
  EXPECT_NE(log.text().find("Progress transcription: beam-search chunked (80.0s, 3 chunks, 5s overlap)"),
            std::string::npos);
}

TEST_F(ChunkLongAudioTest, ImportCancelledDuringWindowTwoStopsBeforeWindowThree) {
  engine::CancelState import_cancels;
  import_cancels.begin_file_import();
  const engine::FileImportThreadMark mark(import_cancels);
  testing::LogCapture log;
  const auto text =
      engine().transcribe_with_progress(three_windows(), [&](float, std::optional<std::string_view> status) {
        // The report for window 2 comes before its decoding, so the cancel is already pending
        // while that window runs.
        if (status == "Processing chunk 2/3...") import_cancels.request_file_import_cancel();
      });
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), "Transcription failed: Import cancelled.");
  // Window 2 is still finished and logged; the cancel takes effect before window 3, and the call
  // returns the error instead of the text so far.
  EXPECT_EQ(count_lines(log.text(), "Final chunk transcribed:"), 2U);
}

TEST_F(ChunkLongAudioTest, TimestampedPassKeepsSegmentsInsideTheRecording) {
  // 100 s: past the 90 s of one timestamped pass, four windows.
  const engine::Samples recording = audio();
  testing::LogCapture log;
  const auto segments = engine().transcribe_timestamped(recording);
  ASSERT_TRUE(segments) << segments.error();
  ASSERT_FALSE(segments->empty());
  for (const auto& segment : *segments) {
    EXPECT_LT(segment.start_ms, segment.end_ms);
    EXPECT_LE(segment.end_ms, 100000U);
    EXPECT_TRUE(utf8::is_valid(segment.text));
    EXPECT_FALSE(segment.text.empty());
  }
  EXPECT_EQ(count_lines(log.text(), "Timestamped chunk transcribed:"), 4U);
}

}  // namespace
}  // namespace ferrowhistle::whisper
