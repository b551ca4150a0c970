#pragma once
// Where the engine start looks for model files and downloads them from, and what it takes the
// GPU and the build to be: the program's own unless a test points them elsewhere.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/paths.h"
#include "services/engine_init/model_files.h"
#include "services/models/model_download.h"
#include "util/edition.h"

namespace ferrowhistle::engine_init {

struct EngineStartOptions {
  std::function<std::expected<std::filesystem::path, std::string>()> resource_folder = bundle_resource_folder;
  std::function<std::optional<std::filesystem::path>()> app_data_folder = platform::paths::app_data_folder;
  std::optional<models::DownloadSettings> download_settings;  // empty: the configured ones
  std::function<bool()> engine_on_gpu;  // whether the engine will start on the GPU; empty: the probe's answer
  std::string_view application_id = edition::application_id();
  // Told once each start and the load at launch has ended, whatever came of it: whether a press
  // finds an engine may have changed.
  std::function<void()> ended;
};

}  // namespace ferrowhistle::engine_init
