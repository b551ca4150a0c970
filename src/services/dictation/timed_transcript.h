#pragma once
// A timestamped transcript that always has timing: when the engine's timestamped pass fails or
// finds nothing, the plain pass's text spans the whole audio as one segment.
#include <expected>
#include <string>
#include <vector>

#include "services/engine/speech_engine.h"

namespace ferrowhistle::dictation {

// The engine is locked by the caller; samples are 16 kHz mono.
std::expected<std::vector<engine::TimedSegment>, std::string> transcribe_timestamped_with_fallback(
    const engine::SpeechEngine& engine, engine::Samples samples);

}  // namespace ferrowhistle::dictation
