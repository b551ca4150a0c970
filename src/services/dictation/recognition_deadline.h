#pragma once
// How long a take's recognition may run before the stop gives up on it. Far above what a real
// model needs on a slow processor (a model of large-v3-turbo's size whose decoding runs away to the
// token limit at every temperature, on one busy core), so that only an engine that has stopped
// answering reaches it; stretched with the take's length and the machine's load.
#include <chrono>
#include <functional>

namespace ferrowhistle::dictation {

struct RecognitionLimits {
  // From the recognition's start until the engine is asked to abandon it.
  std::chrono::milliseconds deadline{0};
  // How long an abandoned recognition may take to end before the engine counts as stuck.
  std::chrono::milliseconds abandon_wait{0};
};

// What every recognition gets, and each of its passes on top: a take of one window runs at most
// two (its window encoded at the take's length, then again whole when the decoding ran away).
inline constexpr std::chrono::seconds kRecognitionFloor{60};
inline constexpr std::chrono::seconds kRecognitionPerPass{600};
// whisper.cpp stops a pass at its next step, a few seconds apart at most on one busy core.
inline constexpr std::chrono::seconds kAbandonWait{30};

// For `audio_seconds` of prepared speech at `load_per_processor` (processes waiting to run per
// processor): the floor and one pass per window and one more, each wait up to four times as long
// on a busy machine.
RecognitionLimits recognition_limits(double audio_seconds, double load_per_processor);
// The same at the machine's load now.
RecognitionLimits recognition_limits_now(double audio_seconds);

// The limits for a recognition of so many seconds of speech.
using RecognitionLimitsFor = std::function<RecognitionLimits(double audio_seconds)>;

}  // namespace ferrowhistle::dictation
