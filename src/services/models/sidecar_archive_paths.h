#pragma once
// Where other installed editions keep their copy of the speaker-label package archive.
#include <filesystem>
#include <ranges>
#include <span>
#include <string>

namespace ferrowhistle::models {

// For each folder name in order, parent/name/models/pyannote-sidecar/pyannote-sidecar-v2.tgz,
// skipping the one equal (component by component) to own_archive. Lazy; `names` must outlive it.
inline auto sidecar_archive_paths(std::span<const std::string> names, std::filesystem::path parent,
                                  std::filesystem::path own_archive) {
  return names | std::views::transform([parent = std::move(parent)](const std::string& name) {
           return parent / name / "models" / "pyannote-sidecar" / "pyannote-sidecar-v2.tgz";
         }) |
         std::views::filter(
             [own = std::move(own_archive)](const std::filesystem::path& candidate) { return candidate != own; });
}

}  // namespace ferrowhistle::models
