#include <gtest/gtest.h>

#include "platform/linux/audio_input_portaudio.h"

namespace ferrowhistle::platform {
namespace {

// Whatever the machine has (often no sound card at all), the layer comes up and answers; no
// default device is a normal answer, not a failure.
TEST(PortAudioInputTest, EnumeratesWhatTheMachineHas) {
  auto host = make_portaudio_input_host();
  ASSERT_TRUE(host.has_value()) << host.error();
  EXPECT_FALSE((*host)->name().empty());
  auto devices = (*host)->input_devices();
  ASSERT_TRUE(devices.has_value()) << devices.error();
  for (const auto& device : *devices) {
    EXPECT_TRUE(device->name().has_value());
    const auto config = device->default_input_config();
    ASSERT_TRUE(config.has_value()) << config.error();
    EXPECT_GE(config->channels, 1);
    EXPECT_LE(config->channels, 2);
  }
  if (auto fallback = (*host)->default_input_device()) {
    EXPECT_TRUE(fallback->name().has_value());
    auto refused = fallback->build_input_stream(
        {48000, 1}, SampleFormat::F64, [](const SampleBuffer&) {}, [](const std::string&) {});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "sample format F64 is not supported by PortAudio");
  }
}

}  // namespace
}  // namespace ferrowhistle::platform
