// The WAV reader on hand-built files, where exact sample values and broken headers matter.
#include "services/file_import/wav_reader.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <vector>

#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace ferrowhistle::file_import {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& out, std::uint16_t v) {
  out.push_back(v & 0xFF);
  out.push_back(v >> 8);
}
void put32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back((v >> (8 * i)) & 0xFF);
}
void put_tag(Bytes& out, std::string_view tag) {
  for (char c : tag) out.push_back(static_cast<std::uint8_t>(c));
}

struct Header {
  std::uint16_t tag = 1;
  std::uint16_t channels = 1;
  std::uint32_t rate = 16000;
  std::uint16_t bits = 16;
};

// A RIFF file with a format chunk and a data chunk of `data` (its stated length may differ).
Bytes wav_bytes(const Header& h, const Bytes& data, std::optional<std::uint32_t> stated_length = std::nullopt) {
  Bytes out;
  put_tag(out, "RIFF");
  put32(out, 36 + static_cast<std::uint32_t>(data.size()));
  put_tag(out, "WAVE");
  put_tag(out, "LIST");  // an unrelated chunk before the format, odd length
  put32(out, 3);
  put_tag(out, std::string_view("abc\0", 4));
  put_tag(out, "fmt ");
  put32(out, 16);
  put16(out, h.tag);
  put16(out, h.channels);
  put32(out, h.rate);
  const std::uint16_t block = static_cast<std::uint16_t>(h.channels * ((h.bits + 7) / 8));
  put32(out, h.rate * block);
  put16(out, block);
  put16(out, h.bits);
  put_tag(out, "data");
  put32(out, stated_length.value_or(static_cast<std::uint32_t>(data.size())));
  for (auto byte : data) out.push_back(byte);
  return out;
}

Bytes s16(std::initializer_list<std::int16_t> values) {
  Bytes out;
  for (auto v : values) put16(out, static_cast<std::uint16_t>(v));
  return out;
}

// Keeps what a streamed read hands over, block by block.
struct RecordingSink final : MonoSink {
  void begin(std::uint32_t, std::size_t expected) override { expected_samples = expected; }
  void append(std::span<const float> block) override { samples.insert(samples.end(), block.begin(), block.end()); }
  std::size_t expected_samples = 0;
  std::vector<float> samples;
};

class WavReaderTest : public ::testing::Test {
 protected:
  regular_file::ReadableFile written(const Bytes& bytes) {
    const auto path = folder_.path() / "take.wav";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    auto opened = regular_file::open_regular_file(path);
    EXPECT_TRUE(opened.has_value());
    return std::move(*opened);
  }
  DecodeResult read(const Bytes& bytes) { return read_wav_file(written(bytes)); }
  std::string failure(const Bytes& bytes) {
    auto result = read(bytes);
    EXPECT_FALSE(result.has_value());
    if (result) return {};
    EXPECT_EQ(result.error().kind, FileImportErrorKind::FileRead);
    return result.error().display();
  }
  test::TempFolder folder_;
};

TEST_F(WavReaderTest, StereoFramesAreAveraged) {
  const auto result = read(wav_bytes({.channels = 2, .rate = 22050}, s16({16384, -16384, 16384, 16384, 8192})));
  ASSERT_TRUE(result.has_value()) << result.error().display();
  EXPECT_EQ(result->sample_rate, 22050U);
  // The last frame holds one sample and is still divided by two.
  EXPECT_EQ(result->samples, (std::vector<float>{0.0F, 0.5F, 0.125F}));
}

TEST_F(WavReaderTest, IntegerWidthsAreScaledByTheirRange) {
  struct Case {
    std::uint16_t bits;
    Bytes data;
    std::vector<float> expected;
  };
  const std::vector<Case> cases = {
      {8, {0, 128, 255}, {-1.0F, 0.0F, 127.0F / 128.0F}},
      {16, s16({-32768, 32767}), {-1.0F, 32767.0F / 32768.0F}},
      {24, {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F}, {-1.0F, 8388607.0F / 8388608.0F}},
      {32, {0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x40}, {-1.0F, 0.5F}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    const auto result = read(wav_bytes({.bits = c.bits}, c.data));
    ASSERT_TRUE(result.has_value()) << result.error().display();
    EXPECT_EQ(result->samples, c.expected);
  }
}

TEST_F(WavReaderTest, FloatSamplesAreTakenAsTheyAre) {
  Bytes data(8);
  const float values[2] = {0.25F, -1.5F};
  std::memcpy(data.data(), values, sizeof values);
  const auto result = read(wav_bytes({.tag = 3, .bits = 32}, data));
  ASSERT_TRUE(result.has_value()) << result.error().display();
  EXPECT_EQ(result->samples, (std::vector<float>{0.25F, -1.5F}));
}

TEST_F(WavReaderTest, MalformedHeadersNameTheirFault) {
  Bytes no_riff = wav_bytes({}, s16({1}));
  no_riff[0] = 'X';
  Bytes no_wave = wav_bytes({}, s16({1}));
  no_wave[8] = 'X';
  Bytes data_first;
  put_tag(data_first, "RIFF");
  put32(data_first, 12);
  put_tag(data_first, "WAVE");
  put_tag(data_first, "data");
  put32(data_first, 0);
  EXPECT_EQ(failure(no_riff), "File read error: Ill-formed WAVE file: no RIFF tag found");
  EXPECT_EQ(failure(no_wave), "File read error: Ill-formed WAVE file: no WAVE tag found");
  EXPECT_EQ(failure(data_first), "File read error: Ill-formed WAVE file: missing fmt chunk");
  EXPECT_EQ(failure(wav_bytes({.channels = 0}, {})),
            "File read error: Ill-formed WAVE file: file contains zero channels");
  EXPECT_EQ(failure(wav_bytes({.bits = 0}, {})), "File read error: Ill-formed WAVE file: bits per sample is 0");
  EXPECT_EQ(failure(wav_bytes({}, {1, 2, 3})), "File read error: Ill-formed WAVE file: invalid data chunk length");
  EXPECT_EQ(failure(wav_bytes({.tag = 2}, s16({1}))), "File read error: The wave format of the file is not supported.");
  EXPECT_EQ(failure({'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'}),
            "File read error: Ill-formed WAVE file: no RIFF tag found");
  EXPECT_EQ(failure({}), "File read error: Ill-formed WAVE file: no RIFF tag found");
}

// Files that would otherwise import as silence, or as part of their sound, fail instead.
TEST_F(WavReaderTest, FilesWithoutReadableSoundFail) {
  EXPECT_EQ(failure(wav_bytes({.rate = 44100}, {})), "File read error: the file holds no audio samples");
  EXPECT_EQ(failure(wav_bytes({.rate = 0}, s16({1, 2}))), "File read error: the file states a sample rate of 0 Hz");
  EXPECT_EQ(failure(wav_bytes({.bits = 12}, s16({1, 2}))), "File read error: 12-bit integer samples cannot be read");
  EXPECT_EQ(failure(wav_bytes({.tag = 3, .bits = 64}, Bytes(16))),
            "File read error: 64-bit float samples cannot be read");
}

TEST_F(WavReaderTest, DataCutShortGivesTheSamplesThatAreThere) {
  const auto result = read(wav_bytes({}, s16({16384, -16384}), 400));
  ASSERT_TRUE(result.has_value()) << result.error().display();
  EXPECT_EQ(result->samples, (std::vector<float>{0.5F, -0.5F}));
  // Cut inside a stereo frame: the short frame is mixed like the others.
  const auto stereo = read(wav_bytes({.channels = 2}, s16({16384, 16384, 8192}), 400));
  ASSERT_TRUE(stereo.has_value()) << stereo.error().display();
  EXPECT_EQ(stereo->samples, (std::vector<float>{0.5F, 0.125F}));
  // A format chunk claiming gigabytes is damage, not something to allocate.
  Bytes huge_format = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 0xff, 0xff, 0xff, 0xff};
  EXPECT_EQ(failure(huge_format), "File read error: Ill-formed WAVE file: invalid fmt chunk size");
}

TEST_F(WavReaderTest, DataCutShortStreamsTheSamplesThatAreThere) {
  // A header stating nearly 4 GB over three samples: the sink is told what the file can hold.
  testing::LogCapture log;
  RecordingSink sink;
  const auto result = read_wav_file(written(wav_bytes({}, s16({16384, -16384, 8192}), 0xFFFFFFF0U)), sink);
  ASSERT_TRUE(result.has_value()) << result.error().display();
  EXPECT_EQ(result->samples, 3U);
  EXPECT_EQ(sink.samples, (std::vector<float>{0.5F, -0.5F, 0.25F}));
  EXPECT_EQ(sink.expected_samples, 3U);
  EXPECT_NE(log.text().find("The audio data ends"), std::string::npos) << log.text();
}

// A recorder that streams, or was stopped before it wrote the length back, leaves 0 or the largest
// length there is: the sound is read to the end of the file, as far as it held whole samples.
TEST_F(WavReaderTest, ADataLengthNotWrittenIsReadToTheEndOfTheFile) {
  const struct {
    std::string name;
    Header header;
    Bytes data;
    std::uint32_t stated;
    std::vector<float> samples;
  } cases[] = {
      {"length 0", {}, s16({16384, -16384, 8192}), 0, {0.5F, -0.5F, 0.25F}},
      {"length 0xFFFFFFFF", {}, s16({16384, -16384, 8192}), 0xFFFFFFFFU, {0.5F, -0.5F, 0.25F}},
      {"stereo, length 0", {.channels = 2}, s16({16384, 16384, 8192, 0}), 0, {0.5F, 0.125F}},
      {"a half sample at the end", {}, {0x00, 0x40, 0x00, 0xC0, 0x7F}, 0xFFFFFFFFU, {0.5F, -0.5F}},
      {"24 bits, length 0xFFFFFFFF", {.bits = 24}, {0x00, 0x00, 0x40, 0x00, 0x00, 0xC0}, 0xFFFFFFFFU, {0.5F, -0.5F}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSink sink;
    const auto result = read_wav_file(written(wav_bytes(c.header, c.data, c.stated)), sink);
    ASSERT_TRUE(result.has_value()) << result.error().display();
    EXPECT_EQ(sink.samples, c.samples);
    EXPECT_EQ(sink.expected_samples, c.samples.size());
  }
  // With no sound after the header there is still nothing to import.
  EXPECT_EQ(failure(wav_bytes({}, {}, 0)), "File read error: the file holds no audio samples");
  EXPECT_EQ(failure(wav_bytes({}, {}, 0xFFFFFFFFU)), "File read error: the file holds no audio samples");
}

// Counts what a streamed read hands over without keeping it, for files of many samples.
struct CountingSink final : MonoSink {
  void begin(std::uint32_t, std::size_t expected) override { expected_samples = expected; }
  void append(std::span<const float> block) override { samples += block.size(); }
  std::size_t expected_samples = 0;
  std::uint64_t samples = 0;
};

// Headers no recording writes, and files far longer than they take on disk: each answers with its
// reason before anything of its size is read or allocated.
TEST_F(WavReaderTest, AbsurdRatesAndLengthsAreRefusedBeforeReading) {
  for (const std::uint32_t rate : {1U, 999U, 768'001U, 0xFFFFFFFFU}) {
    SCOPED_TRACE(rate);
    EXPECT_EQ(failure(wav_bytes({.rate = rate}, s16({1, 2}))),
              fmt::format("File read error: a sample rate of {} Hz is outside the 1000 to 768000 Hz recordings are "
                          "made at",
                          rate));
  }
  // The lowest and highest rates still read.
  for (const std::uint32_t rate : {1'000U, 768'000U}) {
    const auto result = read(wav_bytes({.rate = rate}, s16({16384})));
    ASSERT_TRUE(result.has_value()) << result.error().display();
    EXPECT_EQ(result->sample_rate, rate);
  }

  // Files made sparse: their length is stated by the file system, not held on its disk.
  const struct {
    std::string name;
    Header header;
    std::optional<std::uint32_t> stated;
    std::uint64_t file_bytes;
  } longer[] = {
      {"no length, 64 GiB", {}, 0, 64ULL << 30},
      {"length 0xFFFFFFFF over 64 GiB, stereo", {.channels = 2, .rate = 48000}, 0xFFFFFFFFU, 64ULL << 30},
      {"a length of 4 GiB over as much", {.rate = 8000}, 0xFFFFFFF0U, 5ULL << 30},
      {"one frame past 12 hours", {.rate = 1000, .bits = 8}, 0, 12ULL * 3600 * 1000 + 1},
  };
  for (const auto& c : longer) {
    SCOPED_TRACE(c.name);
    const auto path = folder_.path() / "long.wav";
    const Bytes header = wav_bytes(c.header, {}, c.stated);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    std::filesystem::resize_file(path, header.size() + c.file_bytes);
    auto opened = regular_file::open_regular_file(path);
    ASSERT_TRUE(opened.has_value());
    CountingSink sink;
    const auto result = read_wav_file(std::move(*opened), sink);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, FileImportErrorKind::TooLong);
    EXPECT_EQ(result.error().display(), "the sound lasts longer than the 12 hours an import holds");
    EXPECT_EQ(sink.samples, 0U);
  }

  // Twelve hours to the frame are read whole.
  const auto path = folder_.path() / "twelve hours.wav";
  const Bytes header = wav_bytes({.rate = 1000, .bits = 8}, {}, 0);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
  std::filesystem::resize_file(path, header.size() + 12ULL * 3600 * 1000);
  auto opened = regular_file::open_regular_file(path);
  ASSERT_TRUE(opened.has_value());
  CountingSink sink;
  const auto result = read_wav_file(std::move(*opened), sink);
  ASSERT_TRUE(result.has_value()) << result.error().display();
  EXPECT_EQ(sink.samples, 12U * 3600 * 1000);
}

}  // namespace
}  // namespace ferrowhistle::file_import
