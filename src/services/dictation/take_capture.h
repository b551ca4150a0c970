#pragma once
// Switching the microphone on for a take on the capture that is open now.
#include <expected>
#include <variant>

#include "services/audio/audio_error.h"

namespace ferrowhistle::audio {
class Microphone;
}

namespace ferrowhistle::dictation {

struct Recording;

// No input device has been opened yet.
struct NoCaptureHandle {};
using TakeCaptureFailure = std::variant<NoCaptureHandle, audio::AudioFailure>;

// Under the capture-handle lock: records the open capture's rate as the take's rate in
// `sample_rate`, then starts its stream and waits for it (at most 5 s). Holding the lock across
// both keeps a device switch from slipping in between, so the take is always processed at the
// rate of the device that recorded it.
std::expected<void, TakeCaptureFailure> start_take_capture(Recording& recording, audio::Microphone& microphone);

// The counterpart of the start: `is_recording` false first, so that the capture stops appending
// to the take, then the stream is paused (under the capture-handle lock) when a capture exists.
// A failed send is ignored. A capture opened while the take recorded takes the place then.
void release_microphone(Recording& recording, audio::Microphone& microphone);

}  // namespace ferrowhistle::dictation
