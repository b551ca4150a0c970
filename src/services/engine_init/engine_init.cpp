#include "services/engine_init/engine_init.h"

#include <fmt/format.h>

#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include "core/log.h"
#include "platform/paths.h"
#include "services/audio/input_devices.h"
#include "services/audit/audit_writer.h"
#include "services/dictionary/edition_dictionary.h"
#include "services/engine_init/engine_reload.h"
#include "services/engine_init/placed_model_check.h"
#include "services/models/download_progress.h"
#include "services/whisper/prompt_term_queries.h"
#include "services/whisper/prompt_terms.h"
#include "services/whisper/whisper_engine.h"
#include "util/utf8.h"

namespace ferrowhistle::engine_init {
namespace {

namespace fs = std::filesystem;

constexpr log::Logger kLog{"ferrowhistle::services::engine_init"};

using InitResult = std::expected<void, std::string>;

struct Settings {
  std::string edition;
  std::string language;
  bool medical_fixes = false;
};

bool already_initialized(const EngineInitServices& services, const Settings& settings) {
  if (!*services.state.engine->lock()) return false;
  if (!services.microphone.lock_capture()->has_value()) return false;
  const EngineReloadConfig reload = services.life.engine_reload.get();
  return reload.edition == settings.edition && reload.language == settings.language;
}

std::expected<void, std::string> create_models_folder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected("Failed to create models dir: " + error.message());
  return {};
}

// The preferred model fetched into the models folder. The outer error is a task that did not run
// to its end; the inner result is the downloader's, after the outcome event went to the pages.
using FetchResult = std::expected<std::expected<fs::path, std::string>, std::string>;

FetchResult fetch_preferred_model(const EngineInitServices& services, const fs::path& models_folder,
                                  std::string_view preferred, const models::DownloadSettings& settings) {
  // A download while an engine is loaded does not hold the user up: the pages show it quietly.
  const bool background = static_cast<bool>(*services.state.engine->lock());
  const fs::path destination = models_folder / preferred;

  std::expected<void, std::string> result;
  try {
    result = services.runtime
                 .run_blocking([&] {
                   return speech_engine_download_task(services.shell, preferred, destination, background, settings);
                 })
                 .get();
  } catch (const std::exception& error) {
    return std::unexpected(fmt::format("Download task failed: {}", error.what()));
  }
  models::report_download_outcome(services.shell, kSpeechEngineKind, kSpeechEngineLabel, background, result);
  if (!result) return std::expected<fs::path, std::string>(std::unexpected(std::move(result.error())));
  return std::expected<fs::path, std::string>(destination);
}

// Checks each model found on disk before it is used. Shows the progress of a digest being
// computed on the setup screen; a wrong file is logged and passed over.
class FoundModelCheck {
 public:
  // pages: where the progress goes; nothing before the pages exist.
  FoundModelCheck(std::function<platform::Shell*()> pages, const EngineFolders& folders,
                  const models::DownloadSources& sources)
      : pages_(std::move(pages)), check_(sources, folders.checked_models_file()) {}

  bool operator()(const CachedModel& model) {
    int shown_percent = -1;
    auto checked = check_.check(model.path, model.file_name, [&](std::uint64_t hashed, std::uint64_t size) {
      const float fraction = size == 0 ? 0.0f : static_cast<float>(static_cast<double>(hashed) / size);
      const int percent = static_cast<int>(fraction * 100.0f);
      platform::Shell* shell = pages_();
      if (shell == nullptr || percent == shown_percent || percent >= 100) return;
      shown_percent = percent;
      models::emit_download_progress(*shell, hashed, size, std::string(kVerifyingStatus), std::nullopt,
                                     "verifying", fraction);
    });
    if (checked) return true;
    kLog.warn("{}", checked.error());
    return false;
  }
  void remember(const fs::path& model, const std::optional<std::string>& digest) const {
    if (digest) check_.remember(model, *digest);
  }

 private:
  std::function<platform::Shell*()> pages_;
  PlacedModelCheck check_;
};

// The model file to load: one the choice keeps when it is on disk, else the preferred one when it
// can be downloaded, else the best cached one.
std::expected<CachedModel, std::string> choose_model(const EngineInitServices& services, const EngineFolders& folders) {
  const models::DownloadSettings settings =
      services.download_settings ? *services.download_settings : models::default_download_settings();
  const ModelChoice choice = engine_model_choice(services, folders);
  const std::string_view preferred = choice.preferred;
  FoundModelCheck usable([&shell = services.shell] { return &shell; }, folders, settings.sources);
  const std::optional<CachedModel> cached = find_cached_model(folders, choice, std::ref(usable));
  if (cached && choice.keeps(cached->file_name)) return *cached;

  const fs::path models_folder = folders.app_data_models();
  if (auto created = create_models_folder(models_folder); !created) return std::unexpected(created.error());

  if (cached) {
    // Another initialisation may have finished the download since the search.
    std::error_code error;
    CachedModel downloaded{models_folder / preferred, preferred};
    if (fs::is_regular_file(downloaded.path, error) && usable(downloaded)) return downloaded;
  }

  FetchResult fetched = fetch_preferred_model(services, models_folder, preferred, settings);
  if (!fetched) return std::unexpected(std::move(fetched.error()));
  if (*fetched) {
    // The downloader checked its digest already.
    usable.remember(**fetched, settings.sources.digest_of(preferred));
    return CachedModel{std::move(**fetched), preferred};
  }
  if (!cached) return std::unexpected(std::move(fetched->error()));
  kLog.warn("Preferred Whisper model {} unavailable, falling back to cached {}: {}", preferred, cached->file_name,
            fetched->error());
  return *cached;
}

// The engine's prompt terms from the dictionary, or the built-in names alone.
engine::PromptTerms engine_prompt_terms(AppState& state) {
  std::optional<engine::PromptTerms> computed;
  {
    auto db = state.db->lock();
    if (*db) {
      auto terms = whisper::compute_engine_prompt_terms(**db);
      if (terms && terms->text && !terms->text->empty()) computed = std::move(*terms);
    }
  }
  return computed ? std::move(*computed) : engine::PromptTerms{whisper::build_whisper_prompt({}), std::nullopt};
}

// Puts the freshly opened microphone in place of the previous one.
void install_capture(const EngineInitServices& services, audio::AudioCapture capture) {
  const audio::CaptureTarget& take = services.take;
  std::optional<audio::AudioCapture> fresh(std::move(capture));
  {
    auto handle = services.microphone.lock_capture();
    // A take that started meanwhile records on the previous device, which must stay until the
    // take ends; the new engine is used either way.
    if (!handle->has_value() || !*take.is_recording->lock()) {
      // A stopped take still being processed keeps the rate it was recorded at.
      if (!services.takes.processing.load()) take.sample_rate->set(fresh->sample_rate);
      services.microphone.record_input_status(*fresh);
      std::optional<audio::AudioCapture> previous = std::exchange(*handle, std::move(fresh));
      previous.reset();  // shut down and joined before another take can reach the slot
      return;
    }
  }
  kLog.warn("A take is recording; keeping its microphone open instead of the newly opened one");
  fresh.reset();
}

InitResult initialize_locked(const EngineInitServices& services, const Settings& settings,
                             const std::optional<std::string>& device_name) {
  AppState& state = services.state;
  EngineLifecycle& life = services.life;
  if (already_initialized(services, settings)) {
    kLog.info("Transcription engine already initialized: edition={}, language={}; skipping duplicate init",
              settings.edition, settings.language);
    life.mark_used(services.runtime.clock());
    return {};
  }
  kLog.info("Initializing transcription engine: edition={}, language={}, engine=whisper", settings.edition,
            settings.language);

  auto folders = engine_folders(services);
  if (!folders) return std::unexpected(std::move(folders.error()));
  // The load at launch checks the same files: one check at a time.
  if (services.init.early_load.running()) {
    models::emit_download_progress(services.shell, 0, std::nullopt, std::string(kLoadingStatus), std::nullopt,
                                   "downloading", -1.0f);
    services.init.early_load.wait();
  }
  auto model = choose_model(services, *folders);
  if (!model) return std::unexpected(std::move(model.error()));

  const std::string model_path = model->path.string();
  std::unique_ptr<whisper::WhisperEngine> engine = services.init.early_load.take(model_path);
  {
    // A reload after an idle unload loads under the same lock: never two models at once.
    const std::lock_guard load_lock(life.engine_load_lock);
    if (engine) {
      kLog.info("Using the Whisper model loaded at launch from {}", model_path);
    } else {
      kLog.info("Loading Whisper model from {} (selected={})", model_path, model->file_name);
      models::emit_download_progress(services.shell, 0, std::nullopt, std::string(kLoadingStatus), std::nullopt,
                                     "downloading", -1.0f);
      auto loaded = whisper::load_whisper_engine(model_path,
                                                 whisper::ProbeFiles{folders->probe_folder(), services.init.gpu_start});
      if (!loaded) return std::unexpected("Failed to load the speech engine: " + loaded.error().display());
      engine = std::move(*loaded);
    }
    kLog.info("Initialized Whisper backend: {} [{}]", engine->backend(), engine->engine_id());
    life.take_speed.engine_loaded(engine->backend());

    engine->set_language(settings.language);
    engine->set_prompt_terms(engine_prompt_terms(state));
    engine->set_medical_fixes(settings.medical_fixes);
    std::shared_ptr<engine::SpeechEngine> previous;
    {
      auto slot = state.engine->lock();
      previous = std::exchange(*slot, std::move(engine));
    }
    previous.reset();
    life.mark_used(services.runtime.clock());
    life.engine_reload.set(EngineReloadConfig{utf8::sanitize(model_path), settings.edition, settings.language});
  }
  life.engine_first_ready.happen();

  audit::append_audit_entry(services.editions, state.db, kAuditEventType, settings.edition, "none", std::nullopt,
                            std::nullopt);

  audio::log_audio_device_info(services.audio);
  std::optional<std::string_view> requested;
  if (device_name) requested = *device_name;
  auto opened =
      audio::open_input_device(services.audio, requested, services.take.audio_buffer, services.take.is_recording);
  if (!opened) return std::unexpected("Failed to initialize audio: " + opened.error().display());
  install_capture(services, std::move(*opened));

  kLog.info("Transcription engine initialized successfully");
  return {};
}

// The preferred model found on disk and loaded, with its path; nothing when it is not there or
// did not load.
std::unique_ptr<whisper::WhisperEngine> load_model_on_disk(const EarlyLoadServices& services, std::string& model_path) {
  FoundModelCheck usable([&early = services.init.early_load] { return early.pages(); }, services.folders,
                         services.sources);
  const ModelChoice choice = model_choice(whisper::engine_starts_on_gpu(services.folders.probe_folder()));
  const std::optional<CachedModel> cached = find_cached_model(services.folders, choice, std::ref(usable));
  // Another file is passed over while the preferred one can still be downloaded.
  if (!cached || !choice.keeps(cached->file_name)) return nullptr;
  model_path = cached->path.string();
  const std::lock_guard load_lock(services.life.engine_load_lock);
  kLog.info("Loading Whisper model from {} at launch", model_path);
  auto loaded = whisper::load_whisper_engine(
      model_path, whisper::ProbeFiles{services.folders.probe_folder(), services.init.gpu_start});
  if (!loaded) {
    kLog.warn("The Whisper model could not be loaded at launch: {}", loaded.error().display());
    return nullptr;
  }
  kLog.info("Whisper model loaded at launch: {}", (*loaded)->backend());
  return std::move(*loaded);
}

}  // namespace

void load_engine_early(const EarlyLoadServices& services) {
  EarlyLoad& early = services.init.early_load;
  if (!early.start()) return;
  std::string model_path;
  std::unique_ptr<whisper::WhisperEngine> engine;
  try {
    engine = load_model_on_disk(services, model_path);
  } catch (const std::exception& error) {
    kLog.warn("The Whisper model could not be loaded at launch: {}", error.what());
    engine.reset();
  }
  early.finish(std::move(model_path), std::move(engine));
}

std::expected<EngineFolders, std::string> engine_folders(const EngineInitServices& services) {
  auto resource = services.resource_folder ? services.resource_folder()
                                           : std::expected<fs::path, std::string>(bundle_resource_folder());
  if (!resource) return std::unexpected("Failed to get resource dir: " + resource.error());
  const auto app_data = services.app_data_folder ? services.app_data_folder() : platform::paths::app_data_folder();
  if (!app_data) return std::unexpected(std::string("Failed to get app data dir: unknown path"));
  return EngineFolders{std::move(*resource), *app_data};
}

ModelChoice engine_model_choice(const EngineInitServices& services, const EngineFolders& folders) {
  return model_choice(services.engine_on_gpu ? services.engine_on_gpu()
                                             : whisper::engine_starts_on_gpu(folders.probe_folder()));
}

std::expected<void, std::string> speech_engine_download_task(platform::Shell& shell, std::string_view file_name,
                                                             const fs::path& destination, bool background,
                                                             const models::DownloadSettings& settings) {
  models::DownloadContext context{std::string(kSpeechEngineLabel), std::string(kSpeechEngineKind), background,
                                  std::nullopt};
  const models::DownloadRequest request{std::string(file_name), destination, std::nullopt, models::kSpeechModelMinBytes,
                                        std::nullopt};
  return models::run_download_task(shell, std::move(context), request, settings);
}

std::expected<void, std::string> initialize_engine(const EngineInitServices& services,
                                                   const EngineInitRequest& request) {
  Settings settings{request.edition.value_or(std::string(kDefaultEdition)),
                    request.language.value_or(std::string(kDefaultLanguage))};

  auto category = dictionary::ensure_edition_dictionary(services.state.db, settings.edition, "initialize_engine",
                                                        services.bundle_identifier);
  if (!category) return std::unexpected(std::move(category.error()));
  settings.medical_fixes = wants_medical_fixes(*category);
  apply_edition_category(services.state, *category);

  const std::lock_guard lock(services.init.initialising);
  return initialize_locked(services, settings, request.device_name);
}

}  // namespace ferrowhistle::engine_init
