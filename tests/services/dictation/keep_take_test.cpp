// Keeping takes that could not be transcribed: the WAV file as a reader sees it, its name, its
// rights, the fallback folder and the messages for the user.
#include "services/dictation/keep_take.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "services/dictation/untranscribed_take_wav.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace ferrowhistle::dictation {
namespace {

namespace fs = std::filesystem;
using ferrowhistle::testing::LogCapture;

constexpr std::string_view kHeadline = "The recording was stopped, but it could not be transcribed this time.";

// Returns the permission bits with setuid, setgid and sticky (07777) and drops the file type. A
// path that cannot be read gives 0, which fails a comparison with 0600 or 0700 instead of ending
// the test run.
unsigned mode_of(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// The error_code overload turns a missing folder into an empty list instead of an exception, so a
// test fails on its size assertion. The order of the entries is unspecified; callers read files[0]
// once they know there is exactly one.
std::vector<fs::path> files_in(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) files.push_back(entry.path());
  return files;
}

// Binary mode keeps every byte as stored. A file that cannot be opened gives an empty string.
std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(UntranscribedTakeWavTest, WritesAnOwnerOnlyExtensibleFloatFileWithExactlyTheSamples) {
  test::TempFolder temp;
  // 1.5 would be changed by clamping to full scale and 1e-7 would vanish in 16-bit samples, so an
  // exact match rules out both.
  const std::vector<float> samples = {0.0f, 0.5f, -0.25f, 1.5f, -1.0f, 1e-7f};
  const auto path = write_untranscribed_take_wav(samples, 44100, temp.path());
  ASSERT_TRUE(path.has_value()) << path.error();
  EXPECT_EQ(mode_of(*path), 0600u);

  SF_INFO info{};
  SNDFILE* file = sf_open(path->c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(info.samplerate, 44100);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.format, SF_FORMAT_WAVEX | SF_FORMAT_FLOAT);
  // Four spare slots let the read run past the expected end: a file with extra frames would return
  // more than six and fail the count below.
  std::vector<float> read(samples.size() + 4);
  // Values outside [-1, 1] too: float samples are kept as captured.
  sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_FALSE);
  EXPECT_EQ(sf_read_float(file, read.data(), static_cast<sf_count_t>(read.size())),
            static_cast<sf_count_t>(samples.size()));
  sf_close(file);
  // Drops the spare slots, which would otherwise make the vectors differ in length.
  read.resize(samples.size());
  EXPECT_EQ(read, samples);

  // The format chunk in its 40-byte extensible form with the IEEE-float sub-format.
  const std::string bytes = bytes_of(*path);
  const auto fmt_at = bytes.find("fmt ");
  ASSERT_NE(fmt_at, std::string::npos);
  // A RIFF chunk is a four-byte id, a four-byte little-endian size, then the body. So +4 is the
  // low byte of the size, +8 the low byte of the format tag 0xFFFE, and +8 + 24 the first byte of
  // the sub-format GUID, which follows 24 bytes of other fields.
  EXPECT_EQ(static_cast<unsigned char>(bytes[fmt_at + 4]), 40u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[fmt_at + 8]), 0xFEu);    // WAVE_FORMAT_EXTENSIBLE
  EXPECT_EQ(static_cast<unsigned char>(bytes[fmt_at + 8 + 24]), 3u);  // sub-format: IEEE float
  // libsndfile adds a PEAK chunk to float WAV files by default, so its absence has to be asked for
  // by the writer.
  EXPECT_EQ(bytes.find("PEAK"), std::string::npos);
}

TEST(UntranscribedTakeWavTest, TakesTheNextFreeNameAndNeverOverwrites) {
  test::TempFolder temp;
  // One fixed time serves all the writes, so they compete for the same name. With a fresh clock
  // reading each time, a passing second would give a new name and no collision.
  const auto now = std::chrono::system_clock::now();
  const std::string plain = untranscribed_take_file_name(now);
  // The final 2 is the first digit of the year; the rest of the date depends on when the test
  // runs.
  EXPECT_TRUE(plain.starts_with("Ferrowhistle recording 2"));
  // Only the length is compared, because the date is today's. It holds for any moment as long as
  // each date and time field is padded to a fixed width.
  EXPECT_EQ(plain.size(), std::string("Ferrowhistle recording 2026-03-05 14-07-09.wav").size());
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // writer looks for a free name.
  std::ofstream(temp.path() / plain) << "someone else's";

  const std::vector<float> samples(10, 0.1f);
  const auto second = write_untranscribed_take_wav(samples, 16000, temp.path(), now);
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ(second->filename().string(), untranscribed_take_file_name(now, 2));
  EXPECT_TRUE(second->filename().string().ends_with(" (2).wav"));
  EXPECT_EQ(bytes_of(temp.path() / plain), "someone else's");
  // Both the plain name and (2) are taken by now, so the search has to go on to (3).
  const auto third = write_untranscribed_take_wav(samples, 16000, temp.path(), now);
  ASSERT_TRUE(third.has_value());
  EXPECT_TRUE(third->filename().string().ends_with(" (3).wav"));
}

TEST(UntranscribedTakeWavTest, AFolderThatCannotTakeTheFileIsAnError) {
  test::TempFolder temp;
  const fs::path missing = temp.path() / "missing";
  // The writer does not create the folder it is given; the error names the full path it tried and
  // ends with the system's reason.
  const auto written = write_untranscribed_take_wav(std::vector<float>(4, 0.1f), 16000, missing);
  ASSERT_FALSE(written.has_value());
  EXPECT_TRUE(written.error().starts_with("could not create " + missing.string() + "/Ferrowhistle recording "));
  EXPECT_TRUE(written.error().ends_with(": No such file or directory"));
}

// Points the keeper at folders under a temporary one and captures the log. The fixture leaves
// "app" uncreated: a test either lets the keeper make it or puts a plain file there to block it.
class KeepTakeTest : public ::testing::Test {
 protected:
  fs::path usual_folder() const { return temp_.path() / "app" / "Recordings not transcribed"; }
  // Built anew on each call, so a test has to set fallback_ before it calls this.
  KeepFolders folders() const { return KeepFolders{temp_.path() / "app", fallback_}; }

  test::TempFolder temp_;
  // Empty unless a test sets it, which means there is no second folder to try.
  std::optional<fs::path> fallback_;
  LogCapture log_;
};

TEST_F(KeepTakeTest, KeepsTheTakeInThePrivateFolderAndNamesTheFile) {
  const std::vector<float> samples(480, 0.2f);
  const std::string message = keep_untranscribed_samples(samples, 48000, kHeadline, "the reason", folders());
  const auto files = files_in(usual_folder());
  ASSERT_EQ(files.size(), 1u);
  // The keeper made this folder itself, so its owner-only rights are the keeper's doing and not
  // the test's.
  EXPECT_EQ(mode_of(usual_folder()), 0700u);
  EXPECT_EQ(message, std::string(kHeadline) + " Your recording was kept as \"" + files[0].filename().string() +
                         "\" in Ferrowhistle's private folder. To transcribe it later, use Show recording and drop "
                         "the file onto the Ferrowhistle window.");
  EXPECT_TRUE(log_.contains(spdlog::level::warn,
                            "Take not transcribed (the reason); kept 480 samples as " + files[0].filename().string()));
}

// No samples and a sample rate of 0 both count as nothing to keep. Neither may leave a folder
// behind or add a sentence to the headline.
TEST_F(KeepTakeTest, NothingToKeepGivesTheHeadlineAlone) {
  EXPECT_EQ(keep_untranscribed_samples({}, 48000, kHeadline, "empty", folders()), kHeadline);
  EXPECT_EQ(keep_untranscribed_samples(std::vector<float>(5, 0.1f), 0, kHeadline, "no rate", folders()), kHeadline);
  EXPECT_FALSE(fs::exists(usual_folder()));
  EXPECT_TRUE(log_.contains(spdlog::level::warn, "Take not transcribed (empty); no audio to keep"));
}

TEST_F(KeepTakeTest, FallsBackToThePrivateTemporaryFolderWhenTheUsualOneFails) {
  // With a plain file at "app", no folder can be made beneath it. This fails for root too, which
  // removing write permission would not.
  std::ofstream(temp_.path() / "app") << "a file where the data folder should be";
  fallback_ = temp_.path() / "tmp-audio";
  // The fallback has to exist beforehand: the keeper does not create it, as the next test shows
  // with a missing one.
  fs::create_directory(*fallback_);
  const std::string message =
      keep_untranscribed_samples(std::vector<float>(100, 0.2f), 16000, kHeadline, "fallback", folders());
  const auto files = files_in(*fallback_);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(message.find("Your recording was kept as \"" + files[0].filename().string() + "\""), std::string::npos);
}

// The user gets a short sentence without the cause, while the cause goes to the log at error
// level.
TEST_F(KeepTakeTest, WhenNoFolderTakesTheFileTheUserIsToldAndTheLogSaysWhy) {
  std::ofstream(temp_.path() / "app") << "blocked";
  fallback_ = temp_.path() / "missing";
  const std::string message =
      keep_untranscribed_samples(std::vector<float>(100, 0.2f), 16000, kHeadline, "both fail", folders());
  EXPECT_EQ(message, std::string(kHeadline) + " The recording could not be saved.");
  bool logged = false;
  for (const auto& line : log_.lines()) {
    // Only the start of the line is compared, since the path and the system's reason follow it.
    // One matching line is enough.
    logged |= line.level == spdlog::level::err &&
              line.message.starts_with("Take not transcribed (both fail); keeping the audio failed: could not create");
  }
  EXPECT_TRUE(logged);
}

// The buffer has to end up empty as well as saved, so the same audio is not left for whatever
// reads the buffer next.
TEST_F(KeepTakeTest, TakesTheSamplesOutOfTheTakeBuffer) {
  Recording recording;
  recording.audio_buffer->set(std::vector<float>(300, 0.3f));
  recording.sample_rate->set(16000);
  const std::string message = keep_untranscribed_take(recording, kHeadline, "buffer", folders());
  EXPECT_TRUE(recording.audio_buffer->get().empty());
  EXPECT_EQ(files_in(usual_folder()).size(), 1u);
  // An empty buffer would give the bare headline, so a longer message shows that the samples
  // reached the keeper.
  EXPECT_NE(message, kHeadline);
}

}  // namespace
}  // namespace ferrowhistle::dictation
