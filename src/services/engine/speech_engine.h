#pragma once
// The speech engine interface. The full interface is filled in with the engine's records and
// errors; the core's state only needs the type.

namespace ferrowhistle::engine {

class SpeechEngine {
 public:
  virtual ~SpeechEngine() = default;
};

}  // namespace ferrowhistle::engine
