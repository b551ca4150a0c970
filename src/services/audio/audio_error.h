#pragma once
// The error type of audio capture and take preparation.
#include <string>
#include <string_view>

namespace ferrowhistle::audio {

enum class AudioError {
  NoInputDevice,
  DeviceConfig,
  Stream,
  OpenTimedOut,   // the input device did not answer within its wait
  StartTimedOut,  // the open input device did not answer a start within its wait
  Resampling,
  RecordingNotActive,
  Channel,
  SoundSystemUnavailable,  // the detail is the sound system's own sentence
};

// One audio failure: its kind and the detail its display text carries.
struct AudioFailure {
  AudioError kind;
  std::string detail;  // ignored for NoInputDevice, OpenTimedOut, StartTimedOut and RecordingNotActive

  std::string display() const;
  bool operator==(const AudioFailure&) const = default;
};

// Display text of a failure of `kind` with `detail`.
std::string display(AudioError kind, std::string_view detail = {});

}  // namespace ferrowhistle::audio
