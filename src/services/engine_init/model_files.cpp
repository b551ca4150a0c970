/*
 * Decides which speech model file on disk the engine can start from, and describes that state for
 * someone placing models by hand. A ModelChoice supplies the ordered names, find_cached_model
 * walks them over both model folders, and speech_model_status runs that search with a size filter.
 * When no file passes, it searches again with the filter reversed, to explain a file that is there
 * but does not fit. Model contents are not read here, only presence and size.
 */
#include "services/engine_init/model_files.h"

#include <fmt/format.h>

#include <system_error>

#include "services/engine_init/placed_model_check.h"
#include "services/models/model_catalog.h"
#include "util/number_text.h"

namespace ferrowhistle::engine_init {

namespace fs = std::filesystem;

std::string wrong_size_sentence(std::string_view file_name, std::uint64_t size, std::uint64_t expected) {
  // A short file, such as 1,000 of 147,964,211 bytes, may be cut off; a longer one cannot be, so
  // it is only called another model.
  return fmt::format(
      "{} in the models folder has {} bytes, but the whole file has {} bytes: it is {}. Delete it, put the whole "
      "file in its place, then choose Look Again.",
      file_name, text::group_thousands(size), text::group_thousands(expected),
      size < expected ? "cut off or another model" : "another model");
}

std::expected<fs::path, std::string> bundle_resource_folder() {
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(error.message());
  return executable.parent_path() / kResourceFolderName;
}

ModelChoice model_choice(bool on_gpu) {
  if (on_gpu) return {kPreferredModelFile, kCachedModelCandidates};
  return {kQuantizedModelFile, kCpuModelCandidates};
}

std::optional<CachedModel> find_cached_model(const EngineFolders& folders, const ModelChoice& choice,
                                             const ModelFilter& usable) {
  const fs::path resource_models = folders.resource_models();
  const fs::path app_data_models = folders.app_data_models();
  // Name order outweighs folder order: the first name in the application data folder beats the
  // second name in the resource folder.
  for (std::string_view name : choice.candidates) {
    for (const fs::path* folder : {&resource_models, &app_data_models}) {
      std::error_code error;
      fs::path candidate = *folder / name;
      if (!fs::is_regular_file(candidate, error)) continue;
      CachedModel found{std::move(candidate), name};
      if (!usable || usable(found)) return found;
    }
  }
  return std::nullopt;
}

SpeechModelStatus speech_model_status(const EngineFolders& folders, const models::DownloadSources& sources,
                                      const ModelChoice& choice) {
  const std::string_view wanted = choice.preferred;
  // Stays 0 when the catalog does not list the wanted name.
  std::uint64_t size = 0;
  for (const models::ModelCatalogFile& file : models::kModelCatalogFiles) {
    if (file.file_name == wanted) size = file.size_bytes;
  }
  const PlacedModelCheck check(sources, folders.checked_models_file());
  const auto usable = [&](const CachedModel& model) { return check.size_matches(model.path, model.file_name); };
  auto url = sources.server_model_url(wanted);
  if (!url) url = sources.hub_model_url(wanted);
  SpeechModelStatus status{wanted,
                           size,
                           std::move(url),
                           sources.digest_of(wanted),
                           folders.app_data_models(),
                           find_cached_model(folders, choice, usable).has_value(),
                           std::nullopt};
  if (status.found) return status;
  // The first candidate that is there but of another size: most likely the file put there by hand.
  const auto misfit = find_cached_model(folders, choice, [&](const CachedModel& model) { return !usable(model); });
  if (misfit) {
    std::error_code error;
    const std::uintmax_t on_disk = fs::file_size(misfit->path, error);
    const auto expected = sources.size_of(misfit->file_name);
    // A file whose size cannot be read also fails the filter and lands here; it gets no sentence.
    if (!error && expected) status.problem = wrong_size_sentence(misfit->file_name, on_disk, *expected);
  }
  return status;
}

}  // namespace ferrowhistle::engine_init
