#pragma once
// Process-wide edition switch read by the hallucination filters. Engine initialisation, each
// dictation, each file transcription and each clean-up run set it to whether their edition is
// "healthcare"; it is false at start.
#include <atomic>

namespace ferrowhistle::engine {

extern std::atomic<bool> healthcare_edition_active;

}  // namespace ferrowhistle::engine
