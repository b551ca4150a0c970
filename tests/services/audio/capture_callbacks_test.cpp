/*
 * Feeds sample buffers through the capture code and checks what ends up in the shared take. The
 * conversion tests build a stream on an in-memory device, play it and deliver one buffer, which
 * the callback turns into mono floats and appends while the recording flag is set. A table gives
 * each sample format its input and the exact floats expected. The last test calls the callback
 * function directly, to check that it appends without moving the take's storage.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "services/audio/capture_callbacks.h"
#include "services/audio/take_headroom.h"
#include "support/platform/memory_audio_input.h"

namespace ferrowhistle::audio {
namespace {

using platform::SampleFormat;

struct ConversionCase {
  std::string label;
  SampleFormat format;
  std::uint16_t channels;
  // Makes the buffer on demand; the function also owns the samples, so the buffer is to be used
  // while the case is alive.
  std::function<platform::SampleBuffer()> buffer;
  std::vector<float> expected;
};

template <class T>
ConversionCase make_case(std::string label, SampleFormat format, std::uint16_t channels, std::vector<T> samples,
                         std::vector<float> expected) {
  // The lambda shares ownership of the samples because the buffer is made from a span over them,
  // and std::function needs a callable that can be copied.
  auto owned = std::make_shared<std::vector<T>>(std::move(samples));
  return {std::move(label), format, channels, [owned] { return platform::SampleBuffer(std::span<const T>(*owned)); },
          std::move(expected)};
}

template <class T>
constexpr T lowest = std::numeric_limits<T>::lowest();
template <class T>
constexpr T highest = std::numeric_limits<T>::max();

// Signed samples are divided by half their range, and unsigned ones are first shifted down by the
// midpoint: U8 192 gives (192 - 128) / 128 = 0.5. The top value stays just below 1 for 8 and 16
// bits, but for 32 and 64 bits it rounds to 1.0f, as a float has 24 significant bits.
std::vector<ConversionCase> conversion_cases() {
  const float i32_top = static_cast<float>(highest<std::int32_t>) / 2147483648.0f;  // rounds to 1.0f
  // Floats are not clamped, so 2.5 stays 2.5, while 1e-50 is too small for a float and becomes 0.
  // A frame's channels are summed left to right before dividing, and the expected values repeat
  // that order because they are compared exactly. An incomplete last frame is divided by the
  // samples it has: the lone 0 of the four-channel U8 case gives -1, not -0.25.
  return {
      make_case<std::int8_t>("I8", SampleFormat::I8, 1, {-128, 0, 64, 127}, {-1.0f, 0.0f, 0.5f, 127.0f / 128.0f}),
      make_case<std::int16_t>("I16", SampleFormat::I16, 1, {-32768, 0, 16384, 32767},
                              {-1.0f, 0.0f, 0.5f, 32767.0f / 32768.0f}),
      make_case<std::int32_t>("I32", SampleFormat::I32, 1, {lowest<std::int32_t>, 0, 1 << 30, highest<std::int32_t>},
                              {-1.0f, 0.0f, 0.5f, i32_top}),
      make_case<std::int64_t>("I64", SampleFormat::I64, 1,
                              {lowest<std::int64_t>, 0, std::int64_t{1} << 62, -(std::int64_t{1} << 61)},
                              {-1.0f, 0.0f, 0.5f, -0.25f}),
      make_case<std::uint8_t>("U8", SampleFormat::U8, 1, {0, 128, 192, 255}, {-1.0f, 0.0f, 0.5f, 127.0f / 128.0f}),
      make_case<std::uint16_t>("U16", SampleFormat::U16, 1, {0, 32768, 49152, 65535},
                               {-1.0f, 0.0f, 0.5f, 32767.0f / 32768.0f}),
      make_case<std::uint32_t>("U32", SampleFormat::U32, 1, {0, 2147483648u, 3221225472u, highest<std::uint32_t>},
                               {-1.0f, 0.0f, 0.5f, i32_top}),
      make_case<std::uint64_t>(
          "U64", SampleFormat::U64, 1,
          {0, std::uint64_t{1} << 63, (std::uint64_t{1} << 63) + (std::uint64_t{1} << 62), highest<std::uint64_t>},
          {-1.0f, 0.0f, 0.5f, 1.0f}),
      make_case<double>("F64", SampleFormat::F64, 1, {0.1, -0.5, 1e-50, 2.5},
                        {static_cast<float>(0.1), -0.5f, 0.0f, 2.5f}),
      // A stereo buffer of five samples: two frame means and the last sample on its own.
      make_case<std::int16_t>("I16 stereo, odd length", SampleFormat::I16, 2, {100, 300, -32768, 0, 8192},
                              {(100.0f / 32768.0f + 300.0f / 32768.0f) / 2.0f, -0.5f, 0.25f}),
      make_case<float>("F32 three channels", SampleFormat::F32, 3, {0.3f, 0.6f, 0.9f, -1.0f, 1.0f, 0.5f},
                       {((0.3f + 0.6f) + 0.9f) / 3.0f, ((-1.0f + 1.0f) + 0.5f) / 3.0f}),
      make_case<std::uint8_t>("U8 four channels", SampleFormat::U8, 4, {0, 255, 128, 128, 0},
                              {((-1.0f + 127.0f / 128.0f) + 0.0f + 0.0f) / 4.0f, -1.0f}),
      make_case<std::int32_t>("I32 zero channels is mono", SampleFormat::I32, 0, {1 << 29, -(1 << 29)},
                              {0.25f, -0.25f}),
  };
}

class CaptureConversionTest : public ::testing::Test {
 protected:
  // Builds a stream for the format through the capture code and delivers one buffer.
  std::vector<float> capture(SampleFormat format, std::uint16_t channels, const platform::SampleBuffer& buffer) {
    // The device offers just the configuration under test, so the stream cannot be built in
    // another one.
    platform::MemoryAudioDevice device(
        {.input_configs = std::vector<platform::SupportedInputConfigRange>{{channels, 48000, 48000, format}}});
    auto stream = build_capture_stream(device, {48000, channels}, format, channels, target());
    EXPECT_TRUE(stream.has_value());
    EXPECT_TRUE((*stream)->play().has_value());
    EXPECT_EQ(device.streams().back()->format(), format);
    device.streams().back()->deliver(buffer);
    // Takes the samples out and leaves the shared buffer empty, so that the next case of a loop
    // starts from nothing.
    return std::exchange(*audio_buffer_->lock(), {});
  }

  // Recording is on from the start; otherwise the callback would drop what capture() delivers.
  Shared<bool> is_recording_ = std::make_shared<Guarded<bool>>(true);
  Shared<std::vector<float>> audio_buffer_ = std::make_shared<Guarded<std::vector<float>>>();
  CaptureTarget target() const {
    return {audio_buffer_, is_recording_, std::make_shared<Guarded<std::uint32_t>>(48000u), nullptr};
  }
};

TEST_F(CaptureConversionTest, EveryFormatToMonoF32) {
  for (const auto& c : conversion_cases()) {
    SCOPED_TRACE(c.label);
    EXPECT_THAT(capture(c.format, c.channels, c.buffer()), ::testing::ElementsAreArray(c.expected));
  }
}

// Compares bit patterns, since as floats -0.0f equals 0.0f and a NaN does not equal itself.
// Arithmetic on the way could also change the NaN's payload or flush the denormal to zero.
TEST_F(CaptureConversionTest, MonoF32IsAppendedBitForBit) {
  const std::vector<float> samples{-0.0f, std::numeric_limits<float>::denorm_min(), std::bit_cast<float>(0x7fc01234u),
                                   3.5f, -1.0f};
  const auto got = capture(SampleFormat::F32, 1, std::span<const float>(samples));
  ASSERT_EQ(got.size(), samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(samples[i])) << i;
  }
}

// The take holds two samples beforehand, so the test notices both an append and a clearing of what
// was there.
TEST_F(CaptureConversionTest, BufferIsDroppedWhileNotRecording) {
  *audio_buffer_->lock() = {0.1f, 0.2f};
  *is_recording_->lock() = false;
  const std::vector<std::int16_t> samples{1000, 2000};
  platform::MemoryAudioDevice device(
      {.input_configs = std::vector<platform::SupportedInputConfigRange>{{1, 48000, 48000, SampleFormat::I16}}});
  auto stream = build_capture_stream(device, {48000, 1}, SampleFormat::I16, 1, target());
  ASSERT_TRUE(stream.has_value());
  ASSERT_TRUE((*stream)->play().has_value());
  device.streams().back()->deliver(std::span<const std::int16_t>(samples));
  EXPECT_THAT(audio_buffer_->get(), ::testing::ElementsAre(0.1f, 0.2f));
}

TEST(SampleFormatTest, NamesAsLogged) {
  EXPECT_EQ(platform::sample_format_name(SampleFormat::I8), "I8");
  EXPECT_EQ(platform::sample_format_name(SampleFormat::U64), "U64");
  EXPECT_EQ(platform::sample_format_name(SampleFormat::F32), "F32");
  EXPECT_EQ(platform::sample_format_name(SampleFormat::F64), "F64");
}

// The sound thread appends into room made ahead of it: the capture never grows the take itself
// (growing waits for the process's memory map, which a model loading beside it holds), and what
// it recorded is kept when the room is made.
TEST(CaptureCallbacksTest, TheCaptureAppendsIntoRoomMadeAheadOfIt) {
  Guarded<bool> recording{true};
  Guarded<std::vector<float>> take;
  constexpr std::size_t kRoom = 4800;
  const std::vector<float> buffer(480, 0.25f);
  for (int pass = 0; pass < 40; ++pass) {
    keep_headroom(take, kRoom);
    // Read after keep_headroom(), which may itself move the storage. If an append below had to
    // grow the vector, its data would move to another address.
    const float* storage = take.lock()->data();
    // Each pass uses half the room, 2400 samples in five buffers of 480, so the next
    // keep_headroom() finds the room partly used and has to top it up.
    for (std::size_t appended = 0; appended < kRoom / 2; appended += buffer.size()) {
      on_capture_data<float>(buffer, 1, recording, take);
    }
    ASSERT_EQ(take.lock()->data(), storage) << "the capture grew the take in pass " << pass;
  }
  const auto kept = take.lock();
  // 40 passes of 2400 samples make 96000, so nothing was lost when the room was made anew.
  EXPECT_EQ(kept->size(), 40 * kRoom / 2);
  EXPECT_TRUE(std::ranges::all_of(*kept, [](float sample) { return sample == 0.25f; }));
}

}  // namespace
}  // namespace ferrowhistle::audio
