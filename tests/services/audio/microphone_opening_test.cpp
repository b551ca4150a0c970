// The microphone opened for a take through the real sound library, on the test microphone (a
// device of the user's sound configuration reading a named pipe): it is opened once, at 48 kHz
// float, without the probes of its formats that each open it too.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/linux/audio_input_portaudio.h"
#include "services/audio/input_devices.h"
#include "support/eventually.h"
#include "support/pipe_microphone.h"

namespace ferrowhistle::audio {
namespace {

TEST(MicrophoneOpeningTest, TheTestMicrophoneIsOpenedOnceAtFortyEightKilohertzFloat) {
  test::PipeMicrophone microphone;
  test::PipeOpenings& openings = microphone.openings();
  auto host = platform::make_portaudio_input_host();
  ASSERT_TRUE(host.has_value()) << host.error();
  auto names = list_input_device_names(**host);
  ASSERT_TRUE(names.has_value()) << names.error().display();
  ASSERT_EQ(std::ranges::count(*names, "fwmic"), 1) << ::testing::PrintToString(*names);

  openings.reset();
  auto capture = open_input_device(**host, "fwmic", CaptureTarget::fresh(48000));
  ASSERT_TRUE(capture.has_value()) << capture.error().display();
  EXPECT_EQ(capture->device_name, "fwmic");
  EXPECT_EQ(capture->sample_rate, 48000u);
  // Counted by the pipe's writer a moment after the device opened it; probes would have opened
  // and closed it before.
  EXPECT_TRUE(ferrowhistle::testing::eventually([&] { return openings.count() >= 1; }));
  EXPECT_EQ(openings.count(), 1);
}

}  // namespace
}  // namespace ferrowhistle::audio
