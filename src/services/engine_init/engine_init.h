#pragma once
// Making the program ready to dictate: the speech model is found or downloaded, loaded into a
// whisper engine with the language and prompt terms, stored as the main engine together with
// what is needed to reload it, audited, and the microphone is opened. A repeated call with the
// same edition and language while engine and microphone are in place returns at once.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/task_runtime.h"
#include "platform/audio_input.h"
#include "platform/shell.h"
#include "services/app_state/app_state.h"
#include "services/audio/capture_target.h"
#include "services/audio/microphone.h"
#include "services/audit/edition_state.h"
#include "services/engine/take_progress.h"
#include "services/engine_init/engine_init_state.h"
#include "services/engine_init/engine_lifecycle.h"
#include "services/engine_init/model_files.h"
#include "services/models/model_download.h"
#include "util/edition.h"

namespace ferrowhistle::engine_init {

inline constexpr std::string_view kDefaultEdition = "general";
inline constexpr std::string_view kDefaultLanguage = "en";
inline constexpr std::string_view kSpeechEngineKind = "speech-engine";
inline constexpr std::string_view kSpeechEngineLabel = "speech engine";
inline constexpr std::string_view kLoadingStatus = "Loading speech engine...";
inline constexpr std::string_view kVerifyingStatus = "Verifying the download...";
inline constexpr std::string_view kAuditEventType = "engine_init";

struct EngineInitRequest {
  std::optional<std::string> edition;      // "general" when absent
  std::optional<std::string> language;     // "en" when absent
  std::optional<std::string> device_name;  // the system default when absent
};

// What an initialisation works with. The folder and download sources default to the program's
// own; tests point them elsewhere.
struct EngineInitServices {
  EngineInitServices(AppState& state, EngineInitState& init, EngineLifecycle& life, const engine::TakeProgress& takes,
                     audio::Microphone& microphone, audio::CaptureTarget take, platform::Shell& shell,
                     TaskRuntime& runtime, const platform::AudioInputHost& audio, audit::EditionState& editions)
      : state(state),
        init(init),
        life(life),
        takes(takes),
        microphone(microphone),
        take(std::move(take)),
        shell(shell),
        runtime(runtime),
        audio(audio),
        editions(editions) {}

  AppState& state;
  EngineInitState& init;
  // Where the loaded engine's reload settings, last use and first readiness are kept.
  EngineLifecycle& life;
  const engine::TakeProgress& takes;
  audio::Microphone& microphone;
  // The dictation area's take, which the opened microphone records into.
  audio::CaptureTarget take;
  platform::Shell& shell;
  TaskRuntime& runtime;
  const platform::AudioInputHost& audio;
  // Where the engine start records the edition it was asked for.
  audit::EditionState& editions;
  std::function<std::expected<std::filesystem::path, std::string>()> resource_folder = bundle_resource_folder;
  std::function<std::optional<std::filesystem::path>()> app_data_folder;  // empty: the platform's
  std::optional<models::DownloadSettings> download_settings;              // empty: the configured ones
  std::function<bool()> engine_on_gpu;  // whether the engine will start on the GPU; empty: the probe's answer
  std::string_view bundle_identifier = edition::bundle_identifier();
};

// The folders the engine looks for its model in, from the services; the error is the page's text.
std::expected<EngineFolders, std::string> engine_folders(const EngineInitServices& services);

// Which model the engine wants: the GPU's order when the probe will start it there, else the CPU's.
ModelChoice engine_model_choice(const EngineInitServices& services, const EngineFolders& folders);

// Downloads the speech model `file_name` to `destination` inside a download context labelled for
// the speech engine, on the calling thread. Reporting the outcome is the caller's business.
std::expected<void, std::string> speech_engine_download_task(platform::Shell& shell, std::string_view file_name,
                                                             const std::filesystem::path& destination, bool background,
                                                             const models::DownloadSettings& settings);

// What a model load at launch works with: the pages do not exist yet, so it shows no progress.
struct EarlyLoadServices {
  EngineInitState& init;
  EngineLifecycle& life;
  EngineFolders folders;
  models::DownloadSources sources;
};

// Loads the preferred model when it is on disk already, on the calling thread, for the first
// initialisation to take over; once in the program's life, at launch. Nothing is downloaded: the
// pages show a download.
void load_engine_early(const EarlyLoadServices& services);

// Runs one whole initialisation; calls never overlap (a second call waits for the first). Blocks
// the calling thread for the model load; the download runs on the runtime's blocking pool (so a
// caller on that pool needs the pool to have another thread). The error is the page's text.
std::expected<void, std::string> initialize_engine(const EngineInitServices& services,
                                                   const EngineInitRequest& request);

}  // namespace ferrowhistle::engine_init
