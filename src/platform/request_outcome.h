#pragma once
// What the running program did with a request, whichever route it came by: the window shown,
// recording started or stopped, or why it did not do what was asked. The one outcome of a press of
// the recording toggle, from the entry's presses to the take's, and the socket's answer as sent.
#include <string>

namespace ferrowhistle::platform {

enum class Outcome { Shown, RecordingStarted, RecordingStopped, NotDone };
struct InstanceAnswer {
  Outcome outcome = Outcome::Shown;
  std::string reason;  // for NotDone

  bool operator==(const InstanceAnswer&) const = default;
};

}  // namespace ferrowhistle::platform
