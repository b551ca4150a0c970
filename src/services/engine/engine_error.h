#pragma once
// The error type of the engine layer. Engines hand errors across the interface as their display
// text, already formatted, so callers can embed or show it unchanged.
#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace ferrowhistle::engine {

enum class EngineError {
  ModelLoad,
  ModelDamaged,  // the detail is the file's path; shown as a sentence of its own
  Transcription,
  InvalidAudio,
  NotInitialized,
};

// One engine failure: its kind and the detail that its display text carries.
struct EngineFailure {
  EngineError kind;
  std::string detail;  // ignored for NotInitialized

  std::string display() const;
  std::unexpected<std::string> unexpected() const { return std::unexpected(display()); }
};

// How the sentence for a damaged model file begins, which the pages show as it is.
inline constexpr std::string_view kModelDamagedText = "The speech model file is damaged";

// Display text of a failure of `kind` with `detail`.
std::string display(EngineError kind, std::string_view detail = {});

// A result with its failure turned into the display text that callers of an engine receive.
template <class T>
std::expected<T, std::string> with_display_error(std::expected<T, EngineFailure> result) {
  if (!result) return result.error().unexpected();
  return std::move(*result);
}

}  // namespace ferrowhistle::engine
