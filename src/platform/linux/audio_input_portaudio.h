#pragma once
// The audio input layer over PortAudio, which lists the devices and learns their formats. A device
// PortAudio reaches through ALSA (every one but a JACK server's) is read straight from ALSA
// (alsa_input_stream.h), whose stream ends when its device goes away where PortAudio's would not.
// Streams come back from the build stopped, in any of PortAudio's sample formats (F32, I32, I16,
// I8, U8).
#include <expected>
#include <memory>
#include <string>

#include "platform/audio_input.h"

namespace ferrowhistle::platform {

// Initialises PortAudio (its error text on failure). Every device and stream it hands out keeps
// the library initialised for as long as it lives.
std::expected<std::shared_ptr<AudioInputHost>, std::string> make_portaudio_input_host();

}  // namespace ferrowhistle::platform
