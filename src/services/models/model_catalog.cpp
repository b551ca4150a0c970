/*
 * Joins the built-in table of names and sizes with the digests of the sources passed in, looked up
 * anew on each call and not cached.
 */
#include "services/models/model_catalog.h"

namespace ferrowhistle::models {
namespace {

ModelCatalogEntry entry_for(const ModelCatalogFile& file, const DownloadSources& sources) {
  return {std::string(file.file_name), sources.digest_of(file.file_name).value_or(""), file.size_bytes};
}

}  // namespace

std::vector<ModelCatalogEntry> model_catalog(const DownloadSources& sources) {
  std::vector<ModelCatalogEntry> entries;
  entries.reserve(kModelCatalogFiles.size());
  for (const auto& file : kModelCatalogFiles) entries.push_back(entry_for(file, sources));
  return entries;
}

// A listed file without a configured digest still gives an entry; a name outside the table gives
// none.
std::optional<ModelCatalogEntry> find_catalog_entry(std::string_view file_name, const DownloadSources& sources) {
  for (const auto& file : kModelCatalogFiles) {
    if (file.file_name == file_name) return entry_for(file, sources);
  }
  return std::nullopt;
}

}  // namespace ferrowhistle::models
