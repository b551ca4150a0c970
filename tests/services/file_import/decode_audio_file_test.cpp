// Decoding real files made here with sox and ffmpeg, in every accepted type and the common
// layouts, and broken ones.
#include "services/file_import/decode_audio_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>

#include "services/file_import/file_type.h"
#include "support/audio_files.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"
#include "util/file_sentences.h"

namespace ferrowhistle::file_import {
namespace {

constexpr double kSeconds = 0.5;
constexpr double kAmplitude = 0.5;

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

float peak(const std::vector<float>& samples) {
  float top = 0;
  for (float s : samples) top = std::max(top, std::fabs(s));
  return top;
}

class DecodeAudioFileTest : public ::testing::Test {
 protected:
  std::filesystem::path path(const std::string& name) const { return folder_.path() / name; }
  // A 440 Hz tone of kAmplitude, the same on every channel.
  std::filesystem::path sox_tone(const std::string& name, const std::string& format_options, int rate, int channels) {
    const auto out = path(name);
    EXPECT_TRUE(run("sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " " + format_options +
                    " " + out.string() + " synth " + std::to_string(kSeconds) + " sine 440 vol " +
                    std::to_string(kAmplitude)));
    return out;
  }
  // The same tone, written by sox as a float WAV and encoded by ffmpeg.
  std::filesystem::path ffmpeg_tone(const std::string& name, const std::string& codec_options, int rate, int channels) {
    const auto source = sox_tone(name + ".source.wav", "-b 32 -e floating-point", rate, channels);
    const auto out = path(name);
    EXPECT_TRUE(run("ffmpeg -nostdin -y -i " + source.string() + " " + codec_options + " " + out.string()));
    return out;
  }
  test::TempFolder folder_;
};

struct Made {
  std::string name;
  std::string options;
  int rate;
  int channels;
};

void expect_tone(const DecodeResult& result, int rate, double length_slack) {
  ASSERT_TRUE(result.has_value()) << result.error().display();
  EXPECT_EQ(result->sample_rate, static_cast<std::uint32_t>(rate));
  const double seconds = static_cast<double>(result->samples.size()) / rate;
  EXPECT_GE(seconds, kSeconds - 0.01);
  EXPECT_LE(seconds, kSeconds + length_slack);
  EXPECT_NEAR(peak(result->samples), kAmplitude, 0.1);  // lossy codecs overshoot a little
}

TEST_F(DecodeAudioFileTest, WavInEveryLayout) {
  const std::vector<Made> made = {
      {"u8.wav", "-b 8 -e unsigned-integer", 8000, 1},         {"s16.wav", "-b 16 -e signed-integer", 16000, 1},
      {"s16-stereo.WAV", "-b 16 -e signed-integer", 44100, 2}, {"s24.wav", "-b 24 -e signed-integer", 48000, 2},
      {"s32.wav", "-b 32 -e signed-integer", 96000, 1},        {"f32.wav", "-b 32 -e floating-point", 22050, 2},
      {"six.wav", "-b 16 -e signed-integer", 32000, 6},  // written with the extensible format chunk
  };
  for (const auto& m : made) {
    SCOPED_TRACE(m.name);
    expect_tone(decode_audio_file(sox_tone(m.name, m.options, m.rate, m.channels).string()), m.rate, 0.001);
  }
}

TEST_F(DecodeAudioFileTest, CompressedTypes) {
  const std::vector<Made> made = {
      {"mono.mp3", "-c:a libmp3lame -b:a 64k", 8000, 1},
      {"stereo.mp3", "-c:a libmp3lame", 44100, 2},
      {"mp2.mp3", "-c:a mp2 -f mp2", 48000, 2},
      {"aac.m4a", "-c:a aac", 16000, 1},
      {"high.m4a", "-c:a aac", 96000, 2},
      {"adts.aac", "-c:a aac -f adts", 22050, 2},
      {"s16.flac", "-c:a flac -sample_fmt s16", 8000, 1},
      {"s24.flac", "-c:a flac -sample_fmt s32 -bits_per_raw_sample 24", 96000, 2},
      {"vorbis.ogg", "-c:a libvorbis", 32000, 2},
  };
  for (const auto& m : made) {
    SCOPED_TRACE(m.name);
    // Encoders pad the start and the end with up to a few frames.
    expect_tone(decode_audio_file(ffmpeg_tone(m.name, m.options, m.rate, m.channels).string()), m.rate, 0.12);
  }
}

// The import dialog and the drop area offer exactly these types: each must decode.
TEST_F(DecodeAudioFileTest, EveryOfferedTypeDecodes) {
  const std::map<std::string, std::string, std::less<>> encoders = {
      {"wav", "-c:a pcm_s16le"}, {"mp3", "-c:a libmp3lame"}, {"m4a", "-c:a aac"},
      {"flac", "-c:a flac"},     {"ogg", "-c:a libvorbis"},  {"aac", "-c:a aac -f adts"},
  };
  for (const std::string_view extension : readable_extensions()) {
    SCOPED_TRACE(extension);
    const auto encoder = encoders.find(extension);
    ASSERT_NE(encoder, encoders.end()) << "no file made for an offered type";
    const std::string name = "offered." + std::string(extension);
    expect_tone(decode_audio_file(ffmpeg_tone(name, encoder->second, 16000, 1).string()), 16000, 0.12);
  }
}

TEST_F(DecodeAudioFileTest, FlacSamplesAtTheEndsOfTheirRange) {
  const auto raw16 = path("s16.raw");
  const std::int16_t s16[] = {32767, -32768, 0};
  std::ofstream(raw16, std::ios::binary).write(reinterpret_cast<const char*>(s16), sizeof s16);
  ASSERT_TRUE(run("sox -t raw -r 8000 -e signed-integer -b 16 -c 1 " + raw16.string() + " " + path("a.flac").string()));
  const auto decoded16 = decode_audio_file(path("a.flac").string());
  ASSERT_TRUE(decoded16.has_value()) << decoded16.error().display();
  ASSERT_EQ(decoded16->samples.size(), 3U);
  EXPECT_EQ(decoded16->samples[0], 1.0F);
  EXPECT_LT(decoded16->samples[1], -1.0F);

  const auto raw24 = path("s24.raw");
  const std::uint8_t s24[] = {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F};  // -8388608, 8388607
  std::ofstream(raw24, std::ios::binary).write(reinterpret_cast<const char*>(s24), sizeof s24);
  ASSERT_TRUE(run("sox -t raw -r 8000 -e signed-integer -b 24 -c 1 " + raw24.string() + " " + path("b.flac").string()));
  const auto decoded24 = decode_audio_file(path("b.flac").string());
  ASSERT_TRUE(decoded24.has_value()) << decoded24.error().display();
  ASSERT_EQ(decoded24->samples.size(), 2U);
  EXPECT_EQ(decoded24->samples[0], -1.0F);
}

TEST_F(DecodeAudioFileTest, OpusIsAcceptedByNameButNotDecoded) {
  const auto opus = ffmpeg_tone("voice.opus", "-c:a libopus", 48000, 1);
  const auto result = decode_audio_file(opus.string());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, FileImportErrorKind::Conversion);
  EXPECT_TRUE(result.error().text.starts_with("decoder init: ")) << result.error().text;
}

TEST_F(DecodeAudioFileTest, BrokenCompressedFiles) {
  std::ofstream(path("empty.mp3"));
  std::ofstream(path("text.flac")) << "this is not audio at all, only some words in a text file\n";
  for (const char* name : {"empty.mp3", "text.flac"}) {
    SCOPED_TRACE(name);
    const auto result = decode_audio_file(path(name).string());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, FileImportErrorKind::Conversion);
  }

  // A file cut in half keeps the sound before the cut.
  const auto whole = ffmpeg_tone("whole.mp3", "-c:a libmp3lame", 44100, 1);
  const auto size = std::filesystem::file_size(whole);
  std::filesystem::copy_file(whole, path("cut.mp3"));
  std::filesystem::resize_file(path("cut.mp3"), size / 2);
  const auto cut = decode_audio_file(path("cut.mp3").string());
  ASSERT_TRUE(cut.has_value()) << cut.error().display();
  EXPECT_GT(cut->samples.size(), 44100U / 8);
  EXPECT_LT(cut->samples.size(), 44100U * 2 / 5);
}

TEST_F(DecodeAudioFileTest, AWavCutShortKeepsTheSoundBeforeTheCut) {
  // A recording ended by a crash: the header still states the whole length.
  const auto whole = sox_tone("whole.wav", "-b 16 -e signed-integer", 16000, 1);
  std::filesystem::copy_file(whole, path("cut.wav"));
  std::filesystem::resize_file(path("cut.wav"), std::filesystem::file_size(whole) / 2);
  testing::LogCapture log;
  const auto cut = decode_audio_file(path("cut.wav").string());
  ASSERT_TRUE(cut.has_value()) << cut.error().display();
  EXPECT_EQ(cut->sample_rate, 16000U);
  EXPECT_GT(cut->samples.size(), 16000U * kSeconds * 0.45);
  EXPECT_LT(cut->samples.size(), 16000U * kSeconds * 0.55);
  EXPECT_NEAR(peak(cut->samples), kAmplitude, 0.01);
  EXPECT_NE(log.text().find("The audio data ends"), std::string::npos) << log.text();

  std::ofstream(path("empty.wav"));
  const auto empty = decode_audio_file(path("empty.wav").string());
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().display(), "File read error: Ill-formed WAVE file: no RIFF tag found");
}

// A recorder that streams, or one stopped before it wrote the length back, leaves the data length
// at 0 or 0xFFFFFFFF: the whole recording is imported, as players play it.
TEST_F(DecodeAudioFileTest, AWavWithoutItsDataLengthIsReadToItsEnd) {
  const auto made = sox_tone("made.wav", "-b 16 -e signed-integer", 16000, 2);
  const auto whole = decode_audio_file(made.string());
  ASSERT_TRUE(whole.has_value()) << whole.error().display();
  std::ifstream in(made, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  const std::size_t data_at = bytes.find("data");
  ASSERT_NE(data_at, std::string::npos);
  for (const std::string& stated : {std::string(4, '\x00'), std::string(4, '\xff')}) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(stated[0])));
    std::string streamed = bytes;
    streamed.replace(data_at + 4, 4, stated);
    std::ofstream(path("streamed.wav"), std::ios::binary | std::ios::trunc) << streamed;
    const auto read = decode_audio_file(path("streamed.wav").string());
    expect_tone(read, 16000, 0.001);
    EXPECT_EQ(read->samples, whole->samples);
  }
}

// A small file whose header states days of sound costs no more room than the file could hold.
TEST_F(DecodeAudioFileTest, RoomMadeAheadIsBoundedByTheFileSize) {
  class Recording final : public MonoSink {
   public:
    void begin(std::uint32_t, std::size_t expected) override { expected_samples = expected; }
    void append(std::span<const float> block) override { samples += block.size(); }
    std::size_t expected_samples = 0;
    std::size_t samples = 0;
  };
  const auto flac = sox_tone("claims-days.flac", "-b 16 -e signed-integer", 16000, 1);
  test::state_flac_length(flac, 9'000'000'000);  // six days at 16 kHz; 36 GB as floats
  Recording sink;
  const auto result = decode_audio_file(flac.string(), sink);
  ASSERT_TRUE(result.has_value()) << result.error().display();
  EXPECT_NEAR(static_cast<double>(sink.samples), 16000 * kSeconds, 16000 * 0.01);
  EXPECT_LT(sink.expected_samples, std::filesystem::file_size(flac) * 100) << sink.expected_samples;

  // A header that tells the truth still has its room made once.
  const auto honest = sox_tone("honest.flac", "-b 16 -e signed-integer", 16000, 1);
  Recording told;
  ASSERT_TRUE(decode_audio_file(honest.string(), told).has_value());
  EXPECT_GE(told.expected_samples, told.samples);
}

// A FLAC of silence some tens of kilobytes long holds more than twelve hours: its decoding stops
// there, with what it handed over bounded, instead of growing until memory runs out. A rate no
// recording uses is refused before any decoding.
TEST_F(DecodeAudioFileTest, CompressedSoundPastTheLongestImportStopsThere) {
  class Counting final : public MonoSink {
   public:
    void begin(std::uint32_t, std::size_t) override {}
    void append(std::span<const float> block) override { samples += block.size(); }
    std::uint64_t samples = 0;
  };
  const auto silence = path("days of silence.flac");
  ASSERT_TRUE(
      run("ffmpeg -nostdin -f lavfi -i anullsrc=r=1000:cl=mono -t 43210 -c:a flac -compression_level 0 "
          "-frame_size 16384 -sample_fmt s16 '" +
          silence.string() + "'"));
  ASSERT_LT(std::filesystem::file_size(silence), 1U << 20);
  Counting sink;
  const auto result = decode_audio_file(silence.string(), sink);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, FileImportErrorKind::TooLong);
  EXPECT_LE(sink.samples, 12U * 3600 * 1000);

  for (const int rate : {1, 999}) {
    SCOPED_TRACE(rate);
    const auto name = "slow" + std::to_string(rate) + ".flac";
    ASSERT_TRUE(run("sox -n -r " + std::to_string(rate) + " -c 1 -b 16 " + path(name).string() + " trim 0 200"));
    const auto slow = decode_audio_file(path(name).string());
    ASSERT_FALSE(slow.has_value());
    EXPECT_EQ(slow.error().display(), "Conversion error: a sample rate of " + std::to_string(rate) +
                                          " Hz is outside the 1000 to 768000 Hz recordings are made at");
  }
}

// A recording still being written (a WAV whose header states the longest length there is, an MP3
// with more frames coming) is read up to its size when the import began, however fast it grows:
// the import ends, with no more sound than the file held.
TEST_F(DecodeAudioFileTest, AFileStillBeingWrittenIsReadUpToItsSizeWhenTheImportBegan) {
  // Each block handed over writes more to the file, up to a bound so that a reader that follows
  // the growth fails here instead of running until the disk is full.
  class GrowingWhileRead final : public MonoSink {
   public:
    GrowingWhileRead(std::filesystem::path file, std::string more) : file_(std::move(file)), more_(std::move(more)) {}
    void begin(std::uint32_t, std::size_t) override { grow(); }
    void append(std::span<const float> block) override {
      samples += block.size();
      grow();
    }
    std::size_t samples = 0;

   private:
    void grow() {
      if (grown_ == 400) return;
      ++grown_;
      std::ofstream(file_, std::ios::binary | std::ios::app) << more_;
    }
    std::filesystem::path file_;
    std::string more_;
    int grown_ = 0;
  };
  const auto read_all = [](const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };

  const auto wav = sox_tone("growing.wav", "-b 16 -e signed-integer", 16000, 1);
  std::string bytes = read_all(wav);
  const std::size_t data_at = bytes.find("data");
  ASSERT_NE(data_at, std::string::npos);
  const std::size_t samples_there = (bytes.size() - data_at - 8) / 2;
  bytes.replace(data_at + 4, 4, std::string("\xfe\xff\xff\xff", 4));  // as a recorder that cannot seek states it
  std::ofstream(wav, std::ios::binary | std::ios::trunc) << bytes;
  GrowingWhileRead wav_sink(wav, std::string(64 * 1024, '\x11'));
  const auto wav_read = decode_audio_file(wav.string(), wav_sink);
  ASSERT_TRUE(wav_read.has_value()) << wav_read.error().display();
  EXPECT_EQ(wav_sink.samples, samples_there);

  const auto mp3 = ffmpeg_tone("growing.mp3", "-c:a libmp3lame -b:a 64k", 44100, 1);
  const auto whole = decode_audio_file(mp3.string());
  ASSERT_TRUE(whole.has_value()) << whole.error().display();
  GrowingWhileRead mp3_sink(mp3, read_all(mp3));
  const auto mp3_read = decode_audio_file(mp3.string(), mp3_sink);
  ASSERT_TRUE(mp3_read.has_value()) << mp3_read.error().display();
  EXPECT_EQ(mp3_sink.samples, whole->samples.size());
}

// A pipe (or a link to one) under a sound file's name is refused at once instead of waited on.
TEST_F(DecodeAudioFileTest, OnlyRegularFilesAreRead) {
  ASSERT_EQ(::mkfifo(path("pipe.wav").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(path("pipe.mp3").c_str(), 0600), 0);
  std::filesystem::create_symlink(path("pipe.wav"), path("link.wav"));
  std::filesystem::create_directory(path("folder.flac"));
  for (const char* name : {"pipe.wav", "pipe.mp3", "link.wav", "folder.flac"}) {
    SCOPED_TRACE(name);
    const auto result = decode_audio_file(path(name).string());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().sentence(), file_sentences::kNotAFile);
  }
}

}  // namespace
}  // namespace ferrowhistle::file_import
