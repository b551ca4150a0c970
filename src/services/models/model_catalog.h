#pragma once
// The built-in catalog of whisper model files. Names and sizes are fixed here; the digests are
// deployment values (see download_sources.h) and are empty when not configured.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/models/download_sources.h"

namespace ferrowhistle::models {

struct ModelCatalogFile {
  std::string_view file_name;
  std::uint64_t size_bytes;
};

inline constexpr std::array<ModelCatalogFile, 7> kModelCatalogFiles{{
    {"ggml-large-v3-turbo.bin", 1'624'555'275},
    {"ggml-large-v3-turbo-q5_0.bin", 574'041'195},
    {"ggml-medium.en.bin", 1'533'774'781},
    {"ggml-medium.bin", 1'533'763'059},
    {"ggml-small.en.bin", 487'614'201},
    {"ggml-base.en.bin", 147'964'211},
    {"ggml-base.bin", 147'951'465},
}};

struct ModelCatalogEntry {
  std::string file_name;
  std::string sha256;  // 64 lower-case hex digits; empty when the configuration has none
  std::uint64_t size_bytes = 0;
};

// The seven entries in catalog order with the configured digests.
std::vector<ModelCatalogEntry> model_catalog(const DownloadSources& sources);
// The entry of a file name (exact byte match), or none.
std::optional<ModelCatalogEntry> find_catalog_entry(std::string_view file_name, const DownloadSources& sources);

}  // namespace ferrowhistle::models
