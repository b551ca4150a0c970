#pragma once
// The engine start's own state: the lock that keeps whole initialisations from overlapping, and
// the watch over a GPU attempt of a model load under way.
#include <mutex>

#include "services/engine_init/early_load.h"
#include "services/whisper/gpu_probe.h"

namespace ferrowhistle::engine_init {

struct EngineInitState {
  // Two initialisations at once would download into the same partial file and race for the
  // engine and the microphone. A model load alone (a reload after the idle unload) takes the
  // state's engine load lock instead, which an initialisation also takes around its load.
  std::mutex initialising;
  whisper::GpuStartWatch gpu_start;
  EarlyLoad early_load;
};

}  // namespace ferrowhistle::engine_init
