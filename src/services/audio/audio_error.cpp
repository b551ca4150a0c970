/*
 * Builds the display text of an audio failure from its kind, adding the detail where that kind
 * carries one: Stream with "busy" gives "Stream error: busy".
 */
#include "services/audio/audio_error.h"

#include <fmt/format.h>

namespace ferrowhistle::audio {

std::string display(AudioError kind, std::string_view detail) {
  switch (kind) {
    case AudioError::NoInputDevice:
      return "No input device available";
    case AudioError::DeviceConfig:
      return fmt::format("Failed to get device config: {}", detail);
    case AudioError::Stream:
      return fmt::format("Stream error: {}", detail);
    case AudioError::OpenTimedOut:
      return "Stream error: the input device did not open in time";
    case AudioError::StartTimedOut:
      return "Stream error: the microphone did not start in time";
    case AudioError::Resampling:
      return fmt::format("Resampling error: {}", detail);
    case AudioError::RecordingNotActive:
      return "Recording not active";
    case AudioError::Channel:
      return fmt::format("Channel error: {}", detail);
    case AudioError::SoundSystemUnavailable:
      // Passed on without a prefix, since the detail is already a whole sentence.
      return std::string(detail);
  }
  // Reached only by a value outside the enumerators.
  return {};
}

// The member hides the free function of the same name, so the call needs the namespace.
std::string AudioFailure::display() const { return audio::display(kind, detail); }

}  // namespace ferrowhistle::audio
