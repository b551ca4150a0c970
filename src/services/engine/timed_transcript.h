#pragma once
// A timestamped transcript that always has timing: when the engine's timestamped pass fails or
// finds nothing, the plain pass's text spans the whole audio as one segment.
#include <expected>
#include <string>
#include <vector>

#include "services/engine/speech_engine.h"

namespace ferrowhistle::engine {

// The engine is locked by the caller; samples are 16 kHz mono.
std::expected<std::vector<TimedSegment>, std::string> transcribe_timestamped_with_fallback(const SpeechEngine& engine,
                                                                                           Samples samples);

}  // namespace ferrowhistle::engine
