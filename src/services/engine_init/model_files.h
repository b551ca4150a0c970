#pragma once
// Which speech model file the engine starts with, and the folders it is looked for in. Models
// shipped with the program (the resource folder) are preferred over downloaded ones.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "services/models/download_sources.h"

namespace ferrowhistle::engine_init {

inline constexpr std::string_view kPreferredModelFile = "ggml-large-v3-turbo.bin";
inline constexpr std::string_view kQuantizedModelFile = "ggml-large-v3-turbo-q5_0.bin";

// Models already on disk that the engine may start with, best first, when it runs on a GPU.
inline constexpr std::array<std::string_view, 6> kCachedModelCandidates{
    "ggml-large-v3-turbo.bin", "ggml-large-v3-turbo-q5_0.bin", "ggml-large-v3.bin",
    "ggml-large-v3.en.bin",    "ggml-medium.en.bin",           "ggml-base.en.bin",
};
// On the CPU the quantized model comes first: it recognises a take about twice as fast there.
inline constexpr std::array<std::string_view, 6> kCpuModelCandidates{
    "ggml-large-v3-turbo-q5_0.bin", "ggml-large-v3-turbo.bin", "ggml-large-v3.bin",
    "ggml-large-v3.en.bin",         "ggml-medium.en.bin",      "ggml-base.en.bin",
};

// Which model the engine wants, by where it will run.
struct ModelChoice {
  std::string_view preferred;  // downloaded when no model it keeps is on disk
  std::span<const std::string_view> candidates;

  // A model on disk used without downloading the preferred one. The full model counts on the
  // CPU too: a user who has it must not download another.
  bool keeps(std::string_view file_name) const { return file_name == preferred || file_name == kPreferredModelFile; }
};
ModelChoice model_choice(bool on_gpu);

inline constexpr std::string_view kModelsFolderName = "models";
inline constexpr std::string_view kResourceFolderName = "resources";

struct EngineFolders {
  std::filesystem::path resource_folder;
  std::filesystem::path app_data_folder;

  std::filesystem::path resource_models() const { return resource_folder / kModelsFolderName; }
  std::filesystem::path app_data_models() const { return app_data_folder / kModelsFolderName; }
  // Where the GPU probe keeps its guard and marker files.
  std::filesystem::path probe_folder() const { return app_data_folder / "runtime" / "whisper"; }
  // Where the digests of model files already checked are remembered.
  std::filesystem::path checked_models_file() const { return app_data_folder / "runtime" / "checked_models.txt"; }
};

// The program's resource folder: "resources" beside the executable (an installed program keeps
// its shipped models in <resource folder>/models). The error is the system's text.
std::expected<std::filesystem::path, std::string> bundle_resource_folder();

// Each of the choice's candidates in order, first in the resource folder, then in the application
// data folder; with `usable`, the first file it accepts.
struct CachedModel {
  std::filesystem::path path;
  std::string_view file_name;
};
using ModelFilter = std::function<bool(const CachedModel&)>;
std::optional<CachedModel> find_cached_model(const EngineFolders& folders, const ModelChoice& choice,
                                             const ModelFilter& usable = {});

// What a person setting the program up without internet needs: the file the engine downloads (the
// choice's preferred one), its
// size, where to download it on another computer and the digest to check it against, the folder
// to put it in, and whether a model the engine can start with is there now.
struct SpeechModelStatus {
  std::string_view file_name;
  std::uint64_t size_bytes = 0;
  std::optional<std::string> download_url;  // the first address the download itself tries
  std::optional<std::string> sha256;
  std::filesystem::path folder;
  bool found = false;
  // When none is found but a candidate's file is there with another size than the catalog's:
  // the sentence naming it, its size and the size it should have, and what to do.
  std::optional<std::string> problem;
};
// "ggml-base.en.bin in the models folder has 1,000 bytes, but the whole file has 147,964,211 …"
std::string wrong_size_sentence(std::string_view file_name, std::uint64_t size, std::uint64_t expected);
// A file of another size than the catalog's (in `sources`) does not count as found.
SpeechModelStatus speech_model_status(const EngineFolders& folders, const models::DownloadSources& sources,
                                      const ModelChoice& choice);

}  // namespace ferrowhistle::engine_init
