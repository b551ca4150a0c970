#pragma once
// The take the program's entry recorded for a press made while the program's library loaded: the
// stream it opened on the system's default microphone, handed to the program once the program
// answers presses itself. The entry loads nothing of the program's, so this is all the two share:
// the stream as any other input stream (play, pause, closed when it goes) and what it heard.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/audio_input.h"

namespace ferrowhistle::platform {

class EntryTake : public AudioInputStream {
 public:
  // Recording still, or stopped at the stop's press (nothing heard after it was kept).
  enum class State { Recording, Stopped };
  virtual State state() const = 0;
  // Mono samples at this rate.
  virtual std::uint32_t sample_rate() const = 0;
  virtual std::string device_name() const = 0;
  // What was kept so far; from then on each buffer the stream hears goes to `heard` (mono, on the
  // stream's own thread) until the stream is closed.
  using Heard = std::function<void(std::span<const float>)>;
  virtual std::vector<float> recorded_then(Heard heard) = 0;
  // `stopped` is called once when the microphone stops by itself while the take records (its device
  // was pulled out), on the stream's own thread, at once when it did already; it must not wait for
  // the stream. What the take kept stays.
  virtual void when_stopped_during_take(std::function<void()> stopped) { (void)stopped; }
};

}  // namespace ferrowhistle::platform
