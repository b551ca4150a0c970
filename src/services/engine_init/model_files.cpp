#include "services/engine_init/model_files.h"

#include <system_error>

#include "services/engine_init/placed_model_check.h"
#include "services/models/model_catalog.h"

namespace ferrowhistle::engine_init {

namespace fs = std::filesystem;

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
  std::uint64_t size = 0;
  for (const models::ModelCatalogFile& file : models::kModelCatalogFiles) {
    if (file.file_name == wanted) size = file.size_bytes;
  }
  const PlacedModelCheck check(sources, folders.checked_models_file());
  const auto usable = [&](const CachedModel& model) { return check.size_matches(model.path, model.file_name); };
  auto url = sources.server_model_url(wanted);
  if (!url) url = sources.hub_model_url(wanted);
  return {wanted,
          size,
          std::move(url),
          sources.digest_of(wanted),
          folders.app_data_models(),
          find_cached_model(folders, choice, usable).has_value()};
}

}  // namespace ferrowhistle::engine_init
