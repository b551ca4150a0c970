// The turn clean-up, the worker's reply records and the temporary WAV file.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <cmath>
#include <limits>

#include "services/diarization/speaker_turns.h"
#include "services/diarization/temp_wav.h"
#include "services/diarization/worker_protocol.h"
#include "support/temp_folder.h"

namespace ferrowhistle::diarization {
namespace {

namespace fs = std::filesystem;
using engine::SpeakerTurn;
using Turns = std::vector<SpeakerTurn>;

// Covers what surrounds the diarization worker: the samples written to a WAV file for it, the JSON
// lines exchanged with it, and the clean-up of speaker turns. Each stage is tested alone, without
// starting a worker. Turns are compared as text of the form "speaker:start-end", and the space
// after each turn is part of every non-empty expected string.
std::string text_of(const Turns& turns) {
  std::string out;
  for (const auto& turn : turns) {
    out += std::to_string(turn.speaker) + ":" + std::to_string(turn.start_ms) + "-" + std::to_string(turn.end_ms) + " ";
  }
  return out;
}

// Both limits are inclusive: a gap of 350 ms still joins and a turn of 300 ms is still kept.
// Joining takes the larger end, so 500 to 1000 inside 0 to 3000 leaves 0 to 3000. With equal
// starts the shorter turn comes first, which puts 3:0-500 before 1:0-900.
TEST(NormalizeSpeakerTurns, Table) {
  const struct {
    const char* what;
    Turns input;
    std::string want;
  } cases[] = {
      {"gap of 300 ms joins", {{0, 1000, 1}, {1300, 2000, 1}}, "1:0-2000 "},
      {"gap of exactly 350 ms joins", {{0, 1000, 1}, {1350, 2000, 1}}, "1:0-2000 "},
      {"gap of 351 ms stays apart", {{0, 1000, 1}, {1351, 2000, 1}}, "1:0-1000 1:1351-2000 "},
      {"299 ms dropped, 300 ms kept", {{0, 299, 1}, {1000, 1300, 2}}, "2:1000-1300 "},
      {"speaker 0 and backwards turns dropped", {{0, 5000, 0}, {900, 400, 1}, {100, 100, 2}}, ""},
      {"overlapping speakers both stay", {{0, 2000, 1}, {1500, 3000, 2}}, "1:0-2000 2:1500-3000 "},
      {"sorted by start then end", {{2000, 2600, 2}, {0, 900, 1}, {0, 500, 3}}, "3:0-500 1:0-900 2:2000-2600 "},
      {"contained turn keeps the longer end", {{0, 3000, 1}, {500, 1000, 1}}, "1:0-3000 "},
      {"another speaker in between keeps them apart",
       {{0, 1000, 1}, {1000, 1400, 2}, {1500, 2000, 1}},
       "1:0-1000 2:1000-1400 1:1500-2000 "},
  };
  for (const auto& c : cases) EXPECT_EQ(text_of(normalize_speaker_turns(c.input)), c.want) << c.what;
}

TEST(TempWav, Quantisation) {
  const struct {
    float sample;
    std::int16_t want;
  } cases[] = {{1.5f, 32767},   {-1.5f, -32767}, {0.5f, 16384},      {-0.5f, -16384},
               {0.0f, 0},       {1.0f, 32767},   {std::nanf(""), 0}, {std::numeric_limits<float>::infinity(), 32767},
               {-1.0f, -32767}, {1.5e-5f, 0},    {-4.6e-5f, -2}};
  for (const auto& c : cases) EXPECT_EQ(pcm16_of(c.sample), c.want) << c.sample;
}

TEST(TempWav, WritesAPrivate16kMonoFile) {
  test::TempFolder folder;
  const std::vector<float> samples{1.5f, -1.5f, 0.5f, std::nanf(""), 0.25f};
  const auto path = write_temp_wav(samples, folder.path());
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(path->parent_path(), folder.path());
  const std::string name = path->filename().string();
  // The prefix has 22 characters and ".wav" has 4, which leaves 36 for the part between them.
  EXPECT_TRUE(name.starts_with("ferrowhistle-pyannote-") && name.ends_with(".wav") && name.size() == 22 + 36 + 4)
      << name;
  struct stat info {};
  ASSERT_EQ(::stat(path->c_str(), &info), 0);
  // The mask drops the file type bits; 0600 lets the owner read and write and gives nobody else
  // access.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // A 44-byte WAV header and five samples of two bytes make 54 bytes.
  EXPECT_EQ(info.st_size, 44 + 2 * 5);

  // libsndfile expects the format field to be zero when it opens such a file for reading, hence
  // the empty braces.
  SF_INFO format{};
  SNDFILE* file = sf_open(path->c_str(), SFM_READ, &format);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(format.samplerate, 16000);
  EXPECT_EQ(format.channels, 1);
  EXPECT_EQ(format.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  std::vector<short> read(5);
  EXPECT_EQ(sf_read_short(file, read.data(), 5), 5);
  sf_close(file);
  EXPECT_EQ(read, (std::vector<short>{32767, -32767, 16384, 0, 8192}));

  remove_temp_wav(*path);
  EXPECT_FALSE(fs::exists(*path));
  remove_temp_wav(*path);  // already gone: silent
}

TEST(TempWav, UnwritableFolderLeavesNothing) {
  test::TempFolder folder;
  // The subfolder is never created here, and the writer must report that instead of making it.
  const auto path = write_temp_wav(std::vector<float>(10, 0.1f), folder.path() / "missing");
  ASSERT_FALSE(path);
  EXPECT_TRUE(path.error().starts_with("Failed to create pyannote temp WAV: ")) << path.error();
}

TEST(WorkerProtocol, ReadsRepliesByTheRules) {
  // Keys the reader does not know, such as "audio_path" and "source", are ignored, an integer is
  // accepted for the seconds, and the speaker is the largest value that fits 32 bits.
  const auto full = parse_worker_response(
      R"({"ok": true, "elapsed_secs": 3, "device": "mps", "speaker_count": 2, "audio_path": "x",
          "turns": [{"speaker": 4294967295, "source": "SPEAKER_00", "start_ms": 0, "end_ms": 10}]})");
  ASSERT_TRUE(full) << full.error();
  EXPECT_TRUE(full->ok);
  EXPECT_EQ(full->elapsed_secs, 3.0);
  EXPECT_EQ(full->device, "mps");
  ASSERT_EQ(full->turns->size(), 1u);
  EXPECT_EQ(full->turns->front().speaker, 4294967295u);

  // An explicit null counts the same as an absent optional field.
  const auto nulls = parse_worker_response(R"({"ok": true, "error": null, "turns": null, "speaker_count": null})");
  ASSERT_TRUE(nulls) << nulls.error();
  EXPECT_FALSE(nulls->turns);
  EXPECT_FALSE(nulls->speaker_count);

  const struct {
    const char* line;
    const char* error;
  } refused[] = {
      {R"({"ok": true, "ok": false})", "duplicate field `ok`"},
      {R"({"error": "x"})", "missing field `ok`"},
      {R"({"ok": "yes"})", "invalid type for `ok`: expected a boolean"},
      {R"({"ok": true, "speaker_count": -1})",
       "invalid type for `speaker_count`: expected an integer from 0 to 18446744073709551615"},
      {R"({"ok": true, "turns": [{"speaker": 4294967296, "start_ms": 0, "end_ms": 1}]})",
       "invalid type for `speaker`: expected an integer from 0 to 4294967295"},
      {R"({"ok": true, "turns": [{"speaker": 1, "start_ms": 0}]})", "missing field `end_ms`"},
      {R"({"ok": true, "turns": [{"speaker": 1, "speaker": 2, "start_ms": 0, "end_ms": 1}]})",
       "duplicate field `speaker`"},
      {R"([1, 2])", "expected a JSON object"},
  };
  for (const auto& c : refused) {
    const auto parsed = parse_worker_response(c.line);
    // Stops the test here if a line is accepted, because there would be no error to read below.
    ASSERT_FALSE(parsed) << c.line;
    EXPECT_EQ(parsed.error(), c.error) << c.line;
  }
  // The message is left open, since this line is not JSON at all and breaks no field rule.
  EXPECT_FALSE(parse_worker_response("progress 50%"));
}

// "ready": false is a valid line that says no, while a missing or repeated "ready" makes the whole
// line a failure.
TEST(WorkerProtocol, ReadyLine) {
  EXPECT_EQ(parse_ready_signal(R"({"ready": true, "device": null})")->device, std::nullopt);
  EXPECT_EQ(parse_ready_signal(R"({"ready": true, "device": "mps", "pid": 7})")->device, "mps");
  EXPECT_FALSE(parse_ready_signal(R"({"ready": false})")->ready);
  EXPECT_FALSE(parse_ready_signal(R"({"device": "mps"})"));
  EXPECT_FALSE(parse_ready_signal(R"({"ready": true, "ready": true})"));
}

// The byte 0xff cannot occur in UTF-8, so it becomes U+FFFD, the bytes ef bf bd, and the line
// stays valid JSON. The limits 0.3 and 0.35 are the 300 ms and 350 ms of the turn clean-up in
// seconds. Unset speaker bounds are left out of the request but show as "none" in the debug text.
TEST(WorkerProtocol, RequestPathWithInvalidUtf8IsReplaced) {
  EXPECT_EQ(worker_request_line("/tmp/\xff.wav", speaker_count_args(2)),
            "{\"audio_path\":\"/tmp/\xef\xbf\xbd.wav\",\"num_speakers\":2,\"min_turn\":0.3,\"merge_gap\":0.35}");
  EXPECT_EQ(debug_text(speaker_count_args(4)),
            "SpeakerCountArgs { num_speakers: 4, min_speakers: none, max_speakers: none }");
}

}  // namespace
}  // namespace ferrowhistle::diarization
