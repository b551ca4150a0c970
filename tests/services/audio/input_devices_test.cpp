/*
 * Checks how an input device and its configuration are picked, opened, listed and logged, against
 * an in-memory host. The first table covers the choice alone: the requested or default device,
 * then a 48 kHz float configuration or the device's own default. The second covers the opening,
 * which tries 48 kHz float mono first and falls back to that choice when the device refuses. Both
 * run each case with a new host and log capture, so no device or log line carries over. The
 * remaining tests cover the name list and the debug output.
 */
#include "services/audio/input_devices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/log_capture.h"
#include "support/platform/memory_audio_input.h"

namespace ferrowhistle::audio {
namespace {

using platform::InputConfig;
using platform::MemoryAudioDeviceScript;
using platform::SampleFormat;
using platform::SupportedInputConfigRange;
using Ranges = std::vector<SupportedInputConfigRange>;

// The defaults tell the two paths apart: a device left as it is can be opened at 48000 Hz as F32,
// whereas its fallback is 44100 Hz as I16. A case that ends at 48000 Hz F32 therefore did not come
// from the fallback.
MemoryAudioDeviceScript device(std::string name, Ranges ranges = {{1, 8000, 48000, SampleFormat::F32}},
                               InputConfig fallback = {44100, 1, SampleFormat::I16}) {
  return {.name = std::move(name), .input_configs = std::move(ranges), .default_config = fallback};
}

// Keeps the order of the lines but leaves out their level, so a test that cares about the level
// has to ask the log capture itself.
std::vector<std::string> messages(const ferrowhistle::testing::LogCapture& logs) {
  std::vector<std::string> out;
  for (const auto& line : logs.lines()) out.push_back(line.message);
  return out;
}

// The whole message has to match; a part of it is not enough.
bool logged(const ferrowhistle::testing::LogCapture& logs, const std::string& message) {
  const auto all = messages(logs);
  return std::find(all.begin(), all.end(), message) != all.end();
}

// Which device and configuration the opener picks, and how it fails.
TEST(InputDeviceSelectionTest, DeviceAndConfigurationTable) {
  struct Case {
    std::string label;
    std::vector<MemoryAudioDeviceScript> devices;
    int default_index;  // -1: the system reports no default input device
    std::optional<std::string> list_error;
    std::optional<std::string> requested;
    // Expected: the chosen device (-1 for a failure) with its configuration, or the error text.
    int chosen;
    InputConfig config;
    std::string device_name;
    // The name that was asked for but not found, when the default device was taken in its place.
    std::optional<std::string> missing;
    std::string error;
    // Lines that must appear, in any order and among others; the next list holds lines that must
    // not appear.
    std::vector<std::string> logs;
    std::vector<std::string> not_logged;
  };
  // In the first case the first range has four channels, the second ends at 44100 Hz and the third
  // is not float. The fourth, exactly 48000 Hz with two channels, is taken although a mono range
  // follows: the order decides, not the channel count. In the case of the unreadable ranges the
  // default is used without the "not available" line, since nothing is known about 48 kHz there.
  const std::vector<Case> cases{
      {"first float range with at most 2 channels that spans 48 kHz",
       {device("Desk", {{4, 8000, 96000, SampleFormat::F32},
                        {1, 8000, 44100, SampleFormat::F32},
                        {2, 16000, 96000, SampleFormat::I16},
                        {2, 48000, 48000, SampleFormat::F32},
                        {1, 8000, 96000, SampleFormat::F32}})},
       0,
       {},
       {},
       0,
       {48000, 2, SampleFormat::F32},
       "Desk",
       {},
       "",
       {"Using preferred 48kHz capture config", "Audio device: Ok(\"Desk\"), 48000 Hz, 2 ch, F32"},
       {}},
      {"48 kHz only as 16-bit integer: device default",
       {device("Desk", {{1, 48000, 48000, SampleFormat::I16}}, {44100, 2, SampleFormat::I16})},
       0,
       {},
       {},
       0,
       {44100, 2, SampleFormat::I16},
       "Desk",
       {},
       "",
       {"48kHz not available, using device default", "Audio device: Ok(\"Desk\"), 44100 Hz, 2 ch, I16"},
       {}},
      {"48 kHz float only with more than 2 channels: device default",
       {device("Array", {{4, 48000, 48000, SampleFormat::F32}}, {48000, 4, SampleFormat::F32})},
       0,
       {},
       {},
       0,
       {48000, 4, SampleFormat::F32},
       "Array",
       {},
       "",
       {"48kHz not available, using device default"},
       {}},
      {"ranges unreadable: straight to the default, without the fallback line",
       {{.name = std::string("Desk"),
         .input_configs = std::unexpected(std::string("busy")),
         .default_config = InputConfig{32000, 1, SampleFormat::I32}}},
       0,
       {},
       {},
       0,
       {32000, 1, SampleFormat::I32},
       "Desk",
       {},
       "",
       {},
       {"48kHz not available, using device default", "Using preferred 48kHz capture config"}},
      {"no usable configuration",
       {{.name = std::string("Desk"),
         .input_configs = Ranges{},
         .default_config = std::unexpected(std::string("device gone"))}},
       0,
       {},
       {},
       -1,
       {},
       "",
       {},
       "Failed to get device config: device gone",
       {},
       {}},
      {"requested name matched byte for byte, not the default's different case",
       {device("USB Mic"), device("usb mic", {{1, 8000, 16000, SampleFormat::I16}}, {16000, 1, SampleFormat::I16})},
       0,
       {},
       "usb mic",
       1,
       {16000, 1, SampleFormat::I16},
       "usb mic",
       {},
       "",
       {"Found requested audio device"},
       {}},
      {"devices whose name cannot be read are skipped",
       {{.name = std::unexpected(std::string("no name"))}, device("Desk Mic")},
       0,
       {},
       "Desk Mic",
       1,
       {48000, 1, SampleFormat::F32},
       "Desk Mic",
       {},
       "",
       {},
       {}},
      {"requested device missing: the default, remembering the name",
       {device("Built-in"), device("Webcam")},
       0,
       {},
       "Headset",
       0,
       {48000, 1, SampleFormat::F32},
       "Built-in",
       "Headset",
       "",
       {"Selected input device not found, using the system default"},
       {}},
      {"default device without a readable name",
       {{.name = std::unexpected(std::string("no name"))}},
       0,
       {},
       "",
       0,
       {48000, 1, SampleFormat::F32},
       "",
       {},
       "",
       {"Audio device: Err(\"no name\"), 48000 Hz, 1 ch, F32"},
       {}},
      {"no default input device", {device("Webcam")}, -1, {}, {}, -1, {}, "", {}, "No input device available", {}, {}},
      {"requested device missing and no default",
       {device("Webcam")},
       -1,
       {},
       "Headset",
       -1,
       {},
       "",
       {},
       "No input device available",
       {},
       {}},
      {"device list unreadable while looking for a name",
       {device("Webcam")},
       0,
       "enumeration failed",
       "Webcam",
       -1,
       {},
       "",
       {},
       "Failed to get device config: enumeration failed",
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ferrowhistle::testing::LogCapture logs;
    platform::MemoryAudioHost host;
    std::vector<std::shared_ptr<platform::MemoryAudioDevice>> devices;
    for (const auto& script : c.devices) devices.push_back(host.add_device(script));
    // With -1 no default is set, which is how the host reports that there is none.
    if (c.default_index >= 0) host.set_default(devices.at(c.default_index));
    host.set_list_error(c.list_error);

    auto opening = choose_input_device(host, c.requested);
    if (c.chosen < 0) {
      ASSERT_FALSE(opening.has_value());
      EXPECT_EQ(opening.error().display(), c.error);
      // A failing case ends here, so its lists of log lines are not looked at.
      continue;
    }
    ASSERT_TRUE(opening.has_value()) << opening.error().display();
    // Compares the device itself and not its name, as a name need not be unique or readable.
    EXPECT_EQ(opening->device, devices.at(c.chosen));
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((InputConfig{opening->config.sample_rate, opening->config.channels, opening->format}), c.config);
    EXPECT_EQ(opening->device_name, c.device_name);
    EXPECT_EQ(opening->missing_device, c.missing);
    for (const auto& line : c.logs) EXPECT_TRUE(logged(logs, line)) << line;
    for (const auto& line : c.not_logged) EXPECT_FALSE(logged(logs, line)) << line;
  }
}

// Opening a device: straight at 48 kHz float with one channel, its configurations looked at only
// when it refuses that (then what the choice above picks), never after it did not answer in time.
TEST(InputDeviceSelectionTest, OpeningTriesFortyEightKilohertzFloatBeforeLookingAtTheDevice) {
  struct Case {
    std::string label;
    MemoryAudioDeviceScript script;
    std::chrono::milliseconds ready_wait;
    // Expected: the stream's configuration and how often the device's configurations were
    // looked at, or the error text.
    InputConfig config;
    // Counted by the device. 0 proves that its configurations were never asked for, which a
    // matching stream alone would not show.
    int lookups;
    std::string error;
    std::vector<std::string> logs;
  };
  // The stereo device refuses the mono attempt, is looked at once and opens with two channels. The
  // device that ends at 44100 Hz opens in its own default. For the busy device the look leads back
  // to the configuration that has just failed, so the first error is returned. The slow one needs
  // 500 ms against a wait of 20 ms and is left alone after that, as its first opening may still be
  // under way.
  const std::vector<Case> cases{
      {"takes 48 kHz float mono: opened without looking",
       device("Headset"),
       kOpenWait,
       {48000, 1, SampleFormat::F32},
       0,
       "",
       {"Audio device: Ok(\"Headset\"), 48000 Hz, 1 ch, F32"}},
      {"only stereo: the choice after looking",
       device("Headset", {{2, 44100, 48000, SampleFormat::F32}}),
       kOpenWait,
       {48000, 2, SampleFormat::F32},
       1,
       "",
       {"The device did not open at 48 kHz float (the device does not take this configuration); looking at its "
        "formats",
        "Audio device: Ok(\"Headset\"), 48000 Hz, 2 ch, F32"}},
      {"not 48 kHz: its default after looking",
       device("Headset", {{1, 8000, 44100, SampleFormat::I16}}, {44100, 1, SampleFormat::I16}),
       kOpenWait,
       {44100, 1, SampleFormat::I16},
       1,
       "",
       {"48kHz not available, using device default"}},
      {"failing whatever the configuration: its first error, not opened twice in the same one",
       {.name = std::string("Headset"), .build_error = std::string("device busy")},
       kOpenWait,
       {},
       1,
       "Stream error: device busy",
       {}},
      {"not answering in time: not looked at or opened again",
       {.name = std::string("Headset"), .build_delay = std::chrono::milliseconds(500)},
       std::chrono::milliseconds(20),
       {},
       0,
       "Stream error: the input device did not open in time",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ferrowhistle::testing::LogCapture logs;
    platform::MemoryAudioHost host;
    // The default is another device, so opening it by mistake would leave the wanted one without a
    // stream.
    host.set_default(host.add_device(device("Built-in")));
    auto wanted = host.add_device(c.script);
    auto buffer = std::make_shared<Guarded<std::vector<float>>>();
    auto recording = std::make_shared<Guarded<bool>>(false);

    auto capture = open_input_device(
        host, "Headset", CaptureTarget{buffer, recording, std::make_shared<Guarded<std::uint32_t>>(48000u), nullptr},
        c.ready_wait);
    // Checked before the error branch, so the count holds for failed openings too.
    EXPECT_EQ(wanted->config_lookups(), c.lookups);
    if (!c.error.empty()) {
      ASSERT_FALSE(capture.has_value());
      EXPECT_EQ(capture.error().display(), c.error);
      // The late opening's thread ends by itself, dropping its stream, before what it uses goes.
      if (capture.error().kind == AudioError::OpenTimedOut) {
        // The stream appears after the opening has given up, so it has to be waited for before its
        // end can be.
        const auto late = wanted->wait_for_stream(std::chrono::seconds(10));
        ASSERT_NE(late, nullptr);
        EXPECT_TRUE(late->wait_until([](const platform::MemoryStreamSnapshot& now) { return now.destroyed; },
                                     std::chrono::seconds(10)));
      }
      continue;
    }
    ASSERT_TRUE(capture.has_value()) << capture.error().display();
    EXPECT_EQ(capture->device_name, "Headset");
    EXPECT_EQ(capture->missing_device, std::nullopt);
    EXPECT_EQ(capture->sample_rate, c.config.sample_rate);
    const auto streams = wanted->streams();
    // A refused attempt leaves no stream behind: the stereo case was tried twice and still shows
    // one.
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ((InputConfig{streams[0]->config().sample_rate, streams[0]->config().channels, streams[0]->format()}),
              c.config);
    for (const auto& line : c.logs) EXPECT_TRUE(logged(logs, line)) << line;
  }
}

// A device with an unreadable name is left out of the list, while two devices with the same name
// are both kept. For the default device an unreadable name is an error instead, and so is having
// no default.
TEST(InputDeviceListTest, NamesAndDefaultName) {
  platform::MemoryAudioHost host;
  host.add_device({.name = std::unexpected(std::string("unreadable"))});
  auto built_in = host.add_device(device("Built-in"));
  host.add_device(device("Built-in"));
  EXPECT_EQ(list_input_device_names(host).value(), (std::vector<std::string>{"Built-in", "Built-in"}));
  EXPECT_EQ(default_input_device_name(host).error().display(), "No input device available");
  host.set_default(built_in);
  EXPECT_EQ(default_input_device_name(host).value(), "Built-in");
  host.set_default(host.add_device({.name = std::unexpected(std::string("no name"))}));
  EXPECT_EQ(default_input_device_name(host).error().display(), "Failed to get device config: no name");
  host.set_list_error("enumeration failed");
  EXPECT_EQ(list_input_device_names(host).error().display(), "Failed to get device config: enumeration failed");
}

TEST(AudioDeviceInfoTest, ReportsTheDefaultAndEveryDeviceByPosition) {
  platform::MemoryAudioHost host;
  host.add_device({.name = std::unexpected(std::string("unreadable"))});
  // The empty ranges do not matter here, because the printed rate, channels and format are those
  // of the default configuration.
  host.set_default(host.add_device(device("Built-in", {}, {44100, 2, SampleFormat::I16})));
  host.add_device(device("Headset"));
  {
    ferrowhistle::testing::LogCapture logs;
    log_audio_device_info(host);
    // The unreadable device is at position 0 and is skipped without closing the gap, so the list
    // starts at [1].
    EXPECT_EQ(messages(logs), (std::vector<std::string>{
                                  "=== Audio Device Debug Info ===",
                                  "Host: Memory",
                                  "Default input device: Built-in",
                                  "  Sample rate: 44100 Hz",
                                  "  Channels: 2",
                                  "  Sample format: I16",
                                  "All input devices:",
                                  "  [1] Built-in",
                                  "  [2] Headset",
                                  "=== End Audio Debug ===",
                              }));
  }
  // Removes the default again. With the listing failing as well, the output still has its heading
  // and its closing line, and no device lines between them.
  host.set_default(nullptr);
  host.set_list_error("enumeration failed");
  ferrowhistle::testing::LogCapture logs;
  log_audio_device_info(host);
  EXPECT_EQ(messages(logs), (std::vector<std::string>{"=== Audio Device Debug Info ===", "Host: Memory",
                                                      "No default input device found!",
                                                      "All input devices:", "=== End Audio Debug ==="}));
  // messages() drops the level, so the warning is checked on its own.
  EXPECT_TRUE(logs.contains(spdlog::level::warn, "No default input device found!"));
}

}  // namespace
}  // namespace ferrowhistle::audio
