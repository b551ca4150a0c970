#pragma once
// An input stream read straight from an ALSA device, by a thread of its own while it plays.
// PortAudio's own ALSA stream cannot end once its device is gone (a USB headset pulled out, the
// sound server ended): its thread retries the dead device without end, at a core's worth of
// processor time, and a stop or a close of that stream waits for the thread for ever. This one
// ends: a device that fails is closed at once and reported once through the error callback; the
// next play opens it again by its name, and records once it is back.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "platform/audio_input.h"

namespace ferrowhistle::platform {

struct AlsaStreamSettings {
  // The ALSA device's name, as snd_pcm_open takes it ("default", "plughw:1,0" …).
  std::string device;
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
  SampleFormat format = SampleFormat::F32;
  // A sound server's device shows a recording stream for as long as it is open, which the desktop
  // shows as the microphone in use: closed at each pause and opened again at the next play. Any
  // other is kept open between takes, which shows nothing.
  bool closed_between_takes = false;
  // Held while the device is opened, where another user of the sound library may drop ALSA's
  // configuration meanwhile (PortAudio does when it looks for devices again).
  std::function<std::shared_lock<std::shared_mutex>()> hold_configuration;
};

// The text a stream's error callback gets when its device went away while it played.
inline constexpr std::string_view kDeviceGoneText = "the microphone was disconnected";

// Opens and sets the device, stopped: a device that does not take the settings fails here. The
// callbacks are called on the stream's reading thread, which a pause waits for: they must not wait
// for the stream's owner. The error callback is called once per failure, after the device was
// closed.
std::expected<std::unique_ptr<AudioInputStream>, std::string> open_alsa_input_stream(AlsaStreamSettings settings,
                                                                                     DataCallback on_data,
                                                                                     ErrorCallback on_error);

}  // namespace ferrowhistle::platform
