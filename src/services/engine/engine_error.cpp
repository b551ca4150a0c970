/*
 * Turns a failure's kind and detail into the one sentence that callers of an engine receive. The
 * member function forwards to the free one, so both give the same text.
 */
#include "services/engine/engine_error.h"

#include <fmt/format.h>

namespace ferrowhistle::engine {

std::string display(EngineError kind, std::string_view detail) {
  switch (kind) {
    case EngineError::ModelLoad:
      return fmt::format("Failed to load model: {}", detail);
    case EngineError::ModelDamaged:
      return fmt::format("{}: {}. Delete this file and try again, and Ferrowhistle downloads the model afresh.",
                         kModelDamagedText, detail);
    case EngineError::Transcription:
      return fmt::format("Transcription failed: {}", detail);
    case EngineError::InvalidAudio:
      return fmt::format("Invalid audio format: {}", detail);
    case EngineError::NotInitialized:
      return "Model not initialized";
  }
  // Reached only if `kind` holds a value outside the enumerators, since every case above returns.
  return "Model not initialized";
}

std::string EngineFailure::display() const { return engine::display(kind, detail); }

}  // namespace ferrowhistle::engine
