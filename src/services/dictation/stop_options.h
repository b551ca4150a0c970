#pragma once
// How a stopped take is cleaned up and saved.
#include <cstdint>
#include <optional>

namespace ferrowhistle::dictation {

// The command's arguments; absent values are resolved where the take is used.
struct StopOptions {
  std::optional<bool> remove_fillers;
  std::optional<bool> auto_punctuate;
  std::optional<bool> snippet_expansion;
  std::optional<bool> speaker_diarization;
  std::optional<bool> auto_save;
  std::optional<std::uint32_t> speaker_count;
};

}  // namespace ferrowhistle::dictation
