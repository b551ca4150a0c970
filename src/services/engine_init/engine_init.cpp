#include "services/engine_init/engine_init.h"

#include <fmt/format.h>

#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include "core/log.h"
#include "core/task_runtime.h"
#include "platform/audio_input.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "services/audio/input_devices.h"
#include "services/audio/microphone.h"
#include "services/audit/audit_writer.h"
#include "services/audit/edition_state.h"
#include "services/dictionary/edition_dictionary.h"
#include "services/engine/engine_error.h"
#include "services/engine/take_progress.h"
#include "services/engine_init/engine_init_state.h"
#include "services/engine_init/engine_lifecycle.h"
#include "services/engine_init/engine_reload.h"
#include "services/engine_init/engine_start_options.h"
#include "services/engine_init/placed_model_check.h"
#include "services/models/download_progress.h"
#include "services/models/model_download.h"
#include "services/whisper/prompt_term_queries.h"
#include "services/whisper/prompt_terms.h"
#include "services/whisper/whisper_engine.h"
#include "util/utf8.h"

namespace ferrowhistle::engine_init {
namespace {

namespace fs = std::filesystem;

constexpr log::Logger kLog{"ferrowhistle::services::engine_init"};

using InitResult = std::expected<void, std::string>;

// Whether a take records now on the device asked for (the system's default when none is named), as
// after a press during the program's start: that device is not opened a second time while it
// records, the take's capture stays in place.
bool take_records_on(audio::Microphone& microphone, const audio::CaptureTarget& take,
                     const platform::AudioInputHost& audio, std::optional<std::string_view> requested) {
  std::string wanted;
  if (requested && !requested->empty()) {
    wanted = *requested;
  } else if (auto name = audio::default_input_device_name(audio)) {
    wanted = std::move(*name);
  }
  auto handle = microphone.lock_capture();
  return !wanted.empty() && handle->has_value() && (*handle)->device_name == wanted && take.is_recording->get();
}

std::expected<void, std::string> create_models_folder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected("Failed to create models dir: " + error.message());
  return {};
}

// Checks each model found on disk before it is used. Shows the progress of a digest being
// computed on the setup screen; a wrong file is logged and passed over.
class FoundModelCheck {
 public:
  // pages: where the progress goes; nothing before the pages exist.
  FoundModelCheck(std::function<platform::Shell*()> pages, const EngineFolders& folders,
                  const models::DownloadSources& sources)
      : pages_(std::move(pages)), check_(sources, folders.checked_models_file()) {}
  // The check keeps a reference to the catalog.
  FoundModelCheck(std::function<platform::Shell*()>, const EngineFolders&, models::DownloadSources&&) = delete;

  bool operator()(const CachedModel& model) {
    int shown_percent = -1;
    auto checked = check_.check(model.path, model.file_name, [&](std::uint64_t hashed, std::uint64_t size) {
      const float fraction = size == 0 ? 0.0f : static_cast<float>(static_cast<double>(hashed) / size);
      const int percent = static_cast<int>(fraction * 100.0f);
      platform::Shell* shell = pages_();
      if (shell == nullptr || percent == shown_percent || percent >= 100) return;
      shown_percent = percent;
      models::emit_download_progress(*shell, hashed, size, std::string(kVerifyingStatus), std::nullopt, "verifying",
                                     fraction);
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

// The engine's prompt terms from the dictionary, or the built-in names alone.
engine::PromptTerms engine_prompt_terms(const DatabaseSlot& db_slot) {
  std::optional<engine::PromptTerms> computed;
  {
    auto db = db_slot->lock();
    if (*db) {
      auto terms = whisper::compute_engine_prompt_terms(**db);
      if (terms && terms->text && !terms->text->empty()) computed = std::move(*terms);
    }
  }
  return computed ? std::move(*computed) : engine::PromptTerms{whisper::build_whisper_prompt({}), std::nullopt};
}

// A damaged model file is a sentence of its own, which the pages show as it is: the connection is
// not what failed.
std::string load_failure_text(const engine::EngineFailure& failure) {
  if (failure.kind == engine::EngineError::ModelDamaged) return failure.display();
  return "Failed to load the speech engine: " + failure.display();
}

}  // namespace

struct EngineStart::Settings {
  std::string edition;
  std::string language;
  bool medical_fixes = false;
};

std::expected<void, models::DownloadFailure> speech_engine_download_task(platform::Shell& shell,
                                                                         std::string_view file_name,
                                                                         const fs::path& destination, bool background,
                                                                         const models::DownloadSettings& settings) {
  models::DownloadContext context{std::string(kSpeechEngineLabel), std::string(kSpeechEngineKind), background,
                                  std::nullopt};
  const models::DownloadRequest request{std::string(file_name), destination, std::nullopt, models::kSpeechModelMinBytes,
                                        std::nullopt};
  return models::run_download_task(shell, std::move(context), request, settings);
}

EngineStart::EngineStart(const EngineSlot& main_engine, const DatabaseSlot& db, EngineInitState& init,
                         EngineLifecycle& life, const engine::TakeProgress& takes, audio::Microphone& microphone,
                         audio::CaptureTarget take, platform::Shell& shell, TaskRuntime& runtime,
                         const platform::AudioInputHost& audio, audit::EditionState& editions,
                         EngineStartOptions options)
    : engine_(main_engine),
      db_(db),
      init_(init),
      life_(life),
      takes_(takes),
      microphone_(microphone),
      take_(std::move(take)),
      shell_(shell),
      runtime_(runtime),
      audio_(audio),
      editions_(editions),
      options_(std::make_unique<const EngineStartOptions>(std::move(options))) {}

EngineStart::~EngineStart() = default;

std::expected<EngineFolders, std::string> EngineStart::folders() const {
  auto resource = options_->resource_folder ? options_->resource_folder()
                                            : std::expected<fs::path, std::string>(bundle_resource_folder());
  if (!resource) return std::unexpected("Failed to get resource dir: " + resource.error());
  const auto app_data = options_->app_data_folder ? options_->app_data_folder() : platform::paths::app_data_folder();
  if (!app_data) return std::unexpected(std::string("Failed to get app data dir: unknown path"));
  return EngineFolders{std::move(*resource), *app_data};
}

ModelChoice EngineStart::model_choice(const EngineFolders& folders) const {
  return engine_init::model_choice(options_->engine_on_gpu ? options_->engine_on_gpu()
                                                           : whisper::engine_starts_on_gpu(folders.probe_folder()));
}

models::DownloadSettings EngineStart::download_settings() const {
  return options_->download_settings ? *options_->download_settings : models::default_download_settings();
}

std::expected<SpeechModelStatus, std::string> EngineStart::model_status() const {
  const auto found = folders();
  if (!found) return std::unexpected(found.error());
  return speech_model_status(*found, download_settings().sources, model_choice(*found));
}

bool EngineStart::already_initialized(const Settings& settings) const {
  if (!*engine_->lock()) return false;
  if (!microphone_.lock_capture()->has_value()) return false;
  const EngineReloadConfig reload = life_.engine_reload.get();
  return reload.edition == settings.edition && reload.language == settings.language;
}

EngineStart::FetchResult EngineStart::fetch_preferred_model(const fs::path& models_folder, std::string_view preferred,
                                                            const models::DownloadSettings& settings) const {
  // A download while an engine is loaded does not hold the user up: the pages show it quietly.
  const bool background = static_cast<bool>(*engine_->lock());
  const fs::path destination = models_folder / preferred;

  std::expected<void, models::DownloadFailure> result;
  try {
    result = runtime_
                 .run_blocking(
                     [&] { return speech_engine_download_task(shell_, preferred, destination, background, settings); })
                 .get();
  } catch (const std::exception& error) {
    return std::unexpected(fmt::format("Download task failed: {}", error.what()));
  }
  models::report_download_outcome(shell_, kSpeechEngineKind, kSpeechEngineLabel, background, result);
  if (!result) return std::expected<fs::path, std::string>(std::unexpected(std::move(result.error().sentence)));
  return std::expected<fs::path, std::string>(destination);
}

// The model file to load: one the choice keeps when it is on disk, else the preferred one when it
// can be downloaded, else the best cached one.
std::expected<CachedModel, std::string> EngineStart::choose_model(const EngineFolders& folders) const {
  const models::DownloadSettings settings = download_settings();
  const ModelChoice choice = model_choice(folders);
  const std::string_view preferred = choice.preferred;
  FoundModelCheck usable([&shell = shell_] { return &shell; }, folders, settings.sources);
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

  FetchResult fetched = fetch_preferred_model(models_folder, preferred, settings);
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

// Puts the freshly opened microphone in place of the previous one.
void EngineStart::install_capture(audio::AudioCapture capture) const {
  std::optional<audio::AudioCapture> previous;
  auto handle = microphone_.lock_capture();
  // A take that started meanwhile records on the previous device, which must stay until the take
  // ends: the stop puts this one in place then (kept under the capture lock, which the stop takes
  // before it looks). The new engine is used either way.
  if (handle->has_value() && *take_.is_recording->lock()) {
    kLog.info("A take is recording on the microphone in place; the newly opened one takes over once it ends");
    microphone_.keep_for_after_take(std::move(capture));
    return;
  }
  // A stopped take still being processed keeps the rate it was recorded at.
  if (!takes_.processing.load()) take_.sample_rate->set(capture.sample_rate);
  microphone_.record_input_status(capture);
  previous = std::exchange(*handle, std::move(capture));
  previous.reset();  // shut down and joined before another take can reach the slot
}

InitResult EngineStart::initialize_locked(const Settings& settings,
                                          const std::optional<std::string>& device_name) const {
  if (already_initialized(settings)) {
    kLog.info("Transcription engine already initialized: edition={}, language={}; skipping duplicate init",
              settings.edition, settings.language);
    life_.mark_used(runtime_.clock());
    return {};
  }
  kLog.info("Initializing transcription engine: edition={}, language={}, engine=whisper", settings.edition,
            settings.language);

  auto found = folders();
  if (!found) return std::unexpected(std::move(found.error()));
  // The load at launch checks the same files: one check at a time.
  if (init_.early_load.running()) {
    models::emit_download_progress(shell_, 0, std::nullopt, std::string(kLoadingStatus), std::nullopt, "downloading",
                                   -1.0f);
    init_.early_load.wait();
  }
  auto model = choose_model(*found);
  if (!model) return std::unexpected(std::move(model.error()));

  const std::string model_path = model->path.string();
  std::unique_ptr<whisper::WhisperEngine> engine = init_.early_load.take(model_path);
  {
    // A reload after an idle unload loads under the same lock: never two models at once.
    const std::lock_guard load_lock(life_.engine_load_lock);
    if (engine) {
      kLog.info("Using the Whisper model loaded at launch from {}", model_path);
    } else {
      kLog.info("Loading Whisper model from {} (selected={})", model_path, model->file_name);
      models::emit_download_progress(shell_, 0, std::nullopt, std::string(kLoadingStatus), std::nullopt, "downloading",
                                     -1.0f);
      auto loaded =
          whisper::load_whisper_engine(model_path, whisper::ProbeFiles{found->probe_folder(), init_.gpu_start});
      if (!loaded) return std::unexpected(load_failure_text(loaded.error()));
      engine = std::move(*loaded);
    }
    kLog.info("Initialized Whisper backend: {} [{}]", engine->backend(), engine->engine_id());
    life_.take_speed.engine_loaded(engine->backend());

    engine->set_language(settings.language);
    engine->set_prompt_terms(engine_prompt_terms(db_));
    engine->set_medical_fixes(settings.medical_fixes);
    std::shared_ptr<engine::SpeechEngine> previous;
    {
      auto slot = engine_->lock();
      previous = std::exchange(*slot, std::move(engine));
    }
    previous.reset();
    life_.mark_used(runtime_.clock());
    life_.engine_reload.set(EngineReloadConfig{utf8::sanitize(model_path), settings.edition, settings.language});
  }
  life_.engine_first_ready.happen();

  audit::append_audit_entry(editions_, db_, kAuditEventType, settings.edition, "none", std::nullopt, std::nullopt);

  audio::log_audio_device_info(audio_);
  microphone_.ask_for(device_name);
  std::optional<std::string_view> requested;
  if (device_name) requested = *device_name;
  if (take_records_on(microphone_, take_, audio_, requested)) {
    kLog.info("A take records on the chosen microphone already: it stays in place");
    kLog.info("Transcription engine initialized successfully");
    return {};
  }
  auto opened = audio::open_input_device(audio_, requested, take_);
  if (!opened) {
    microphone_.note_none_opened();
    return std::unexpected("Failed to initialize audio: " + opened.error().display());
  }
  install_capture(std::move(*opened));

  kLog.info("Transcription engine initialized successfully");
  return {};
}

std::expected<void, std::string> EngineStart::initialize(const EngineInitRequest& request) const {
  auto started = initialize_counted(request);
  if (options_->ended) options_->ended();
  return started;
}

std::expected<void, std::string> EngineStart::initialize_counted(const EngineInitRequest& request) const {
  // Counted from before the dictionary check: a take waiting for the engine waits for this start.
  ++init_.starts_running;
  struct Counted {
    std::atomic<int>& running;
    ~Counted() { --running; }
  } counted{init_.starts_running};
  Settings settings{request.edition.value_or(std::string(kDefaultEdition)),
                    request.language.value_or(std::string(kDefaultLanguage))};

  auto category =
      dictionary::ensure_edition_dictionary(db_, settings.edition, "initialize_engine", options_->application_id);
  if (!category) return std::unexpected(std::move(category.error()));
  settings.medical_fixes = wants_medical_fixes(*category);
  apply_edition_category(engine_, *category);

  const std::lock_guard lock(init_.initialising);
  return initialize_locked(settings, request.device_name);
}

// The preferred model found on disk and loaded, with its path; nothing when it is not there or
// did not load.
std::unique_ptr<whisper::WhisperEngine> EngineStart::load_model_on_disk(const EngineFolders& folders,
                                                                        std::string& model_path) const {
  const models::DownloadSettings settings = download_settings();
  FoundModelCheck usable([&early = init_.early_load] { return early.pages(); }, folders, settings.sources);
  const ModelChoice choice = model_choice(folders);
  const std::optional<CachedModel> cached = find_cached_model(folders, choice, std::ref(usable));
  // Another file is passed over while the preferred one can still be downloaded.
  if (!cached || !choice.keeps(cached->file_name)) return nullptr;
  model_path = cached->path.string();
  const std::lock_guard load_lock(life_.engine_load_lock);
  kLog.info("Loading Whisper model from {} at launch", model_path);
  auto loaded = whisper::load_whisper_engine(model_path, whisper::ProbeFiles{folders.probe_folder(), init_.gpu_start});
  if (!loaded) {
    kLog.warn("The Whisper model could not be loaded at launch: {}", loaded.error().display());
    return nullptr;
  }
  kLog.info("Whisper model loaded at launch: {}", (*loaded)->backend());
  return std::move(*loaded);
}

void EngineStart::load_early() const {
  EarlyLoad& early = init_.early_load;
  if (!early.start()) return;
  std::string model_path;
  std::unique_ptr<whisper::WhisperEngine> engine;
  // Without its folders the load is left to the pages' engine start, which says why.
  if (const auto found = folders()) {
    try {
      engine = load_model_on_disk(*found, model_path);
    } catch (const std::exception& error) {
      kLog.warn("The Whisper model could not be loaded at launch: {}", error.what());
      engine.reset();
    }
  }
  early.finish(std::move(model_path), std::move(engine));
  if (options_->ended) options_->ended();
}

}  // namespace ferrowhistle::engine_init
