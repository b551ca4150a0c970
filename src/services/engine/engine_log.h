#pragma once
// The text filters report their removals in the whisper engine's log, since they run inside its
// recognition passes.
#include "core/log.h"

namespace ferrowhistle::engine {

inline constexpr log::Logger kWhisperLog{"ferrowhistle::services::whisper_engine"};

}  // namespace ferrowhistle::engine
