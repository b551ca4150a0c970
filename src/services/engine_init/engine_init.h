#pragma once
// Making the program ready to dictate: the speech model is found or downloaded, loaded into a
// whisper engine with the language and prompt terms, stored as the main engine together with
// what is needed to reload it, audited, and the microphone is opened. A repeated call with the
// same edition and language while engine and microphone are in place returns at once.
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "services/app_state/app_state.h"
#include "services/audio/capture_target.h"
#include "services/engine_init/model_files.h"

namespace ferrowhistle {
class TaskRuntime;
}  // namespace ferrowhistle
namespace ferrowhistle::platform {
class AudioInputHost;
class Shell;
}  // namespace ferrowhistle::platform
namespace ferrowhistle::audio {
struct AudioCapture;
class Microphone;
}  // namespace ferrowhistle::audio
namespace ferrowhistle::audit {
class EditionState;
}  // namespace ferrowhistle::audit
namespace ferrowhistle::engine {
struct TakeProgress;
}  // namespace ferrowhistle::engine
namespace ferrowhistle::models {
struct DownloadFailure;
struct DownloadSettings;
}  // namespace ferrowhistle::models
namespace ferrowhistle::whisper {
class WhisperEngine;
}  // namespace ferrowhistle::whisper

namespace ferrowhistle::engine_init {

struct EngineInitState;
struct EngineLifecycle;
// Where the start looks for models and downloads them from (engine_init/engine_start_options.h).
struct EngineStartOptions;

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

// Downloads the speech model `file_name` to `destination` inside a download context labelled for
// the speech engine, on the calling thread. Reporting the outcome is the caller's business.
std::expected<void, models::DownloadFailure> speech_engine_download_task(platform::Shell& shell,
                                                                         std::string_view file_name,
                                                                         const std::filesystem::path& destination,
                                                                         bool background,
                                                                         const models::DownloadSettings& settings);

class EngineStart {
 public:
  // `main_engine` and `db` are the program's main engine and database slots; `life` keeps the loaded
  // engine's reload settings, last use and first readiness; `take` is the dictation area's take,
  // which the opened microphone records into; `editions` records the edition asked for.
  EngineStart(const EngineSlot& main_engine, const DatabaseSlot& db, EngineInitState& init, EngineLifecycle& life,
              const engine::TakeProgress& takes, audio::Microphone& microphone, audio::CaptureTarget take,
              platform::Shell& shell, TaskRuntime& runtime, const platform::AudioInputHost& audio,
              audit::EditionState& editions, EngineStartOptions options);
  ~EngineStart();
  EngineStart(const EngineStart&) = delete;
  EngineStart& operator=(const EngineStart&) = delete;

  // The folders the engine looks for its model in; the error is the page's text.
  std::expected<EngineFolders, std::string> folders() const;

  // Which model the engine wants: the GPU's order when the probe will start it there, else the CPU's.
  ModelChoice model_choice(const EngineFolders& folders) const;

  // The model file the engine wants and whether it is on disk, for a start without internet.
  std::expected<SpeechModelStatus, std::string> model_status() const;

  // Runs one whole initialisation; calls never overlap (a second call waits for the first). Blocks
  // the calling thread for the model load; the download runs on the runtime's blocking pool (so a
  // caller on that pool needs the pool to have another thread). The error is the page's text.
  std::expected<void, std::string> initialize(const EngineInitRequest& request) const;

  // Loads the preferred model when it is on disk already, on the calling thread, for the first
  // initialisation to take over; once in the program's life, at launch, when the pages do not
  // exist yet. Nothing is downloaded: the pages show a download.
  void load_early() const;

 private:
  struct Settings;
  // The preferred model fetched into the models folder. The outer error is a task that did not
  // run to its end; the inner result is the downloader's, after the outcome event went to the pages.
  using FetchResult = std::expected<std::expected<std::filesystem::path, std::string>, std::string>;

  models::DownloadSettings download_settings() const;
  bool already_initialized(const Settings& settings) const;
  FetchResult fetch_preferred_model(const std::filesystem::path& models_folder, std::string_view preferred,
                                    const models::DownloadSettings& settings) const;
  std::expected<CachedModel, std::string> choose_model(const EngineFolders& folders) const;
  void install_capture(audio::AudioCapture capture) const;
  // The start itself, counted among the starts running while it runs.
  std::expected<void, std::string> initialize_counted(const EngineInitRequest& request) const;
  std::expected<void, std::string> initialize_locked(const Settings& settings,
                                                     const std::optional<std::string>& device_name) const;
  std::unique_ptr<whisper::WhisperEngine> load_model_on_disk(const EngineFolders& folders,
                                                             std::string& model_path) const;

  const EngineSlot& engine_;
  const DatabaseSlot& db_;
  EngineInitState& init_;
  EngineLifecycle& life_;
  const engine::TakeProgress& takes_;
  audio::Microphone& microphone_;
  audio::CaptureTarget take_;
  platform::Shell& shell_;
  TaskRuntime& runtime_;
  const platform::AudioInputHost& audio_;
  audit::EditionState& editions_;
  std::unique_ptr<const EngineStartOptions> options_;
};

}  // namespace ferrowhistle::engine_init
