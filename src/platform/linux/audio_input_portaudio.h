#pragma once
// The audio input layer over PortAudio. Streams come back from the build stopped; PortAudio
// converts to any of its sample formats (F32, I32, I16, I8, U8) itself, so those are the
// formats a stream can be built with.
#include <expected>
#include <memory>
#include <string>

#include "platform/audio_input.h"

namespace ferrowhistle::platform {

// Initialises PortAudio (its error text on failure). Every device and stream it hands out keeps
// the library initialised for as long as it lives.
std::expected<std::shared_ptr<AudioInputHost>, std::string> make_portaudio_input_host();

}  // namespace ferrowhistle::platform
