// The engine start as the page runs it: in a temporary home, with the generated tiny model, a
// real database, a scripted microphone and, where a model is downloaded, a loopback server.
#include "services/engine_init/engine_init.h"
#include "services/engine_init/engine_start_options.h"

#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <stdexcept>
#include <thread>

#include "commands/area_settings.h"
#include "commands/areas.h"
#include "commands/dispatcher.h"
#include "commands/registry.h"
#include "core/task_runtime.h"
#include "platform/desktop.h"
#include "platform/desktop_facilities.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "services/audio/audio_capture.h"
#include "services/audio/input_devices.h"
#include "services/audio/microphone.h"
#include "services/audit/audit_log.h"
#include "services/audit/edition_state.h"
#include "services/dictation/dictation_state.h"
#include "services/engine/take_progress.h"
#include "services/engine_init/engine_init_state.h"
#include "services/engine_init/engine_lifecycle.h"
#include "services/models/sha256_file.h"
#include "services/storage/open_database.h"
#include "services/whisper/prompt_terms.h"
#include "services/whisper/whisper_engine.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "support/platform/memory_audio_input.h"
#include "support/platform/memory_open_folder.h"
#include "support/platform/memory_shell.h"
#include "support/temp_folder.h"

namespace ferrowhistle::engine_init {
namespace {

namespace fs = std::filesystem;
using testing::LoopbackHttpServer;
using testing::RecordedRequest;
using testing::ScriptedResponse;

constexpr std::string_view kDownloadFailed = "Download failed. Please check your internet connection and try again.";
constexpr std::string_view kBaseModel = "ggml-base.en.bin";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "ok" or the error text.
std::string outcome(const std::expected<void, std::string>& result) { return result ? "ok" : result.error(); }

ScriptedResponse respond(int status, std::string body) {
  ScriptedResponse response;
  response.status = status;
  response.body = std::move(body);
  return response;
}

class EngineInitTest : public ::testing::Test {
 protected:
  EngineInitTest() {
    const fs::path home = temp_.path() / "home";
    fs::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home / ".local/state").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    // No GPU here; the CPU path is the one that can run on every machine.
    ::setenv(whisper::kDisableGpuVariable, "1", 1);
    ::unsetenv(whisper::kForceGpuVariable);
    app_data_ = platform::paths::app_data_folder().value_or(fs::path());
    resources_ = temp_.path() / "bundle" / "resources";
    microphone_ = audio_host_.add_device({});
    audio_host_.set_default(microphone_);
    settings_ = tiny_model_catalog();
  }
  ~EngineInitTest() override { areas_.microphone().lock_capture()->reset(); }
  void SetUp() override {
    ASSERT_FALSE(app_data_.empty());
    ASSERT_TRUE(app_data_.string().starts_with(temp_.path().string())) << app_data_;
    auto opened = areas_.library().ensure(app_data_);
    ASSERT_TRUE(opened.has_value()) << opened.error();
  }

  // The test's bundle, download catalog and GPU answer, read when the start is built.
  EngineStartOptions options() {
    EngineStartOptions options;
    options.resource_folder = [this]() -> std::expected<fs::path, std::string> { return resources_; };
    options.download_settings = settings_;
    options.engine_on_gpu = [this] { return on_gpu_; };
    return options;
  }
  EngineStart start(EngineStartOptions options) {
    return EngineStart(state_->engine, state_->db, areas_.engine_start_state(), areas_.engine_life(), areas_.takes(),
                       areas_.microphone(), areas_.dictation().recording.capture_target(), shell_, runtime_,
                       audio_host_, areas_.audit(), std::move(options));
  }
  std::expected<void, std::string> init(std::optional<std::string> edition = std::nullopt,
                                        std::optional<std::string> language = std::nullopt,
                                        std::optional<std::string> device = std::nullopt) {
    return start(options()).initialize({std::move(edition), std::move(language), std::move(device)});
  }
  // What the program's launch does beside the web engine.
  void load_at_launch() { start(options()).load_early(); }

  fs::path models() const { return app_data_ / "models"; }
  static fs::path place_model(const fs::path& folder, std::string_view name) {
    fs::create_directories(folder);
    fs::copy_file(FW_TINY_MODEL_PATH, folder / name, fs::copy_options::overwrite_existing);
    return folder / name;
  }
  const whisper::WhisperEngine* loaded_engine() {
    auto slot = state_->engine->lock();
    return dynamic_cast<const whisper::WhisperEngine*>(slot->get());
  }
  std::vector<nlohmann::ordered_json> progress_events() {
    std::vector<nlohmann::ordered_json> out;
    for (const auto& event : shell_.events()) {
      if (event.name == "model-download-progress") out.push_back(event.payload);
    }
    return out;
  }
  // The latest "done" or "failed" event.
  std::optional<nlohmann::ordered_json> outcome_event() {
    std::optional<nlohmann::ordered_json> last;
    for (const auto& payload : progress_events()) {
      if (payload.value("state", "") == "done" || payload.value("state", "") == "failed") last = payload;
    }
    return last;
  }
  int audit_entries(std::string_view event_type) {
    auto db = state_->db->lock();
    auto entries = audit::list_recent_audit_entries(**db, -1);
    EXPECT_TRUE(entries.has_value());
    int count = 0;
    for (const auto& entry : entries.value_or(std::vector<audit::AuditLogEntry>{}))
      count += entry.event_type == event_type;
    return count;
  }
  bool logged(std::string_view text) const { return log_.text().find(text) != std::string::npos; }

  // A catalog whose every candidate is the tiny model (its size and digest) and that names no
  // place to download from.
  static models::DownloadSettings tiny_model_catalog() {
    models::DownloadSettings settings;
    const auto digest = models::sha256_file(FW_TINY_MODEL_PATH);
    EXPECT_TRUE(digest.has_value());
    for (std::string_view name : kCachedModelCandidates) {
      settings.sources.sha256[std::string(name)] = digest.value_or("");
      settings.sources.bytes[std::string(name)] = fs::file_size(FW_TINY_MODEL_PATH);
    }
    return settings;
  }

  // Both mirrors on one loopback server, the digests of the GPU's and the CPU's preferred models
  // set to `digest`, pauses only recorded.
  void serve_downloads(const LoopbackHttpServer& server, std::string digest) {
    models::DownloadSettings settings;
    settings.sources.download_server = server.url("");
    settings.sources.hub_address = server.url("/hub");
    settings.sources.hub_owner = "owner";
    settings.sources.hub_commit = "0123456789abcdef0123456789abcdef01234567";
    settings.sources.sha256[std::string(kPreferredModelFile)] = digest;
    settings.sources.sha256[std::string(kQuantizedModelFile)] = std::move(digest);
    settings.http.allow_loopback_http = true;
    settings.sleep = [this](std::chrono::seconds pause) { pauses_.push_back(pause); };
    settings_ = std::move(settings);
  }

  // The areas the page commands reach: over a desktop with the test's microphone (and `folders`),
  // downloading as `downloads` say.
  struct PageAreas {
    PageAreas(EngineInitTest& test, std::optional<models::DownloadSettings> downloads,
              platform::FolderOpener* folders = nullptr)
        : desktop(test.shell_, {.audio = &test.audio_host_, .folders = folders}),
          areas(*test.state_, desktop, test.runtime_,
                {.model_downloads = std::move(downloads),
                 .capture_target = std::nullopt,
                 .recognition_limits = std::nullopt}) {}
    ~PageAreas() { areas.microphone().lock_capture()->reset(); }
    platform::Desktop desktop;
    commands::Areas areas;
  };

  test::TempFolder temp_;
  fs::path app_data_;
  fs::path resources_;
  std::unique_ptr<AppState> state_ = AppState::create();
  platform::MemoryShell shell_;
  platform::MemoryAudioHost audio_host_;
  std::shared_ptr<platform::MemoryAudioDevice> microphone_;
  TaskRuntime runtime_{1, 2};
  platform::Desktop desktop_{shell_, {}};
  commands::Areas areas_{*state_, desktop_, runtime_};
  std::optional<models::DownloadSettings> settings_;
  bool on_gpu_ = true;  // the engine's road as the model choice sees it
  std::vector<std::chrono::seconds> pauses_;
  testing::LogCapture log_;
};

TEST_F(EngineInitTest, FirstLoadThenSkipUntilSomethingChanges) {
  const fs::path model = place_model(models(), kPreferredModelFile);

  ASSERT_EQ(outcome(init()), "ok") << log_.text();
  const whisper::WhisperEngine* first = loaded_engine();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->language(), "en");
  EXPECT_EQ(first->engine_id(), "whisper-cpu");
  // Until a take is measured, Settings knows the back end but names no wait.
  EXPECT_EQ(areas_.engine_life().take_speed.figures().backend, std::optional<std::string>("cpu"));
  EXPECT_EQ(areas_.engine_life().take_speed.figures().take_ms, std::nullopt);
  EXPECT_EQ(first->prompt_terms(), std::optional<std::string>(whisper::build_whisper_prompt({})));
  const EngineReloadConfig reload = areas_.engine_life().engine_reload.get();
  EXPECT_EQ(reload.model_path, std::optional<std::string>(model.string()));
  EXPECT_EQ(reload.edition, std::optional<std::string>("general"));
  EXPECT_EQ(reload.language, std::optional<std::string>("en"));
  EXPECT_GT(areas_.engine_life().last_activity.load(), 0U);
  EXPECT_EQ(areas_.dictation().recording.sample_rate->get(), 48000U);
  EXPECT_TRUE(areas_.microphone().lock_capture()->has_value());
  EXPECT_EQ(areas_.microphone().input_status().active_device, "Memory Microphone");
  EXPECT_EQ(audit_entries(kAuditEventType), 1);
  // The preferred model was on disk: nothing was downloaded, and the insurance build checked its
  // dictionary for the "general" edition and seeded it from the embedded terms.
  EXPECT_FALSE(first->medical_fixes());
  EXPECT_FALSE(outcome_event().has_value());
  EXPECT_TRUE(logged("initialize_engine: insurance dictionary seeded from embedded terms for the first time"));

  // A load without a download shows the check of the file, then the load, without a download
  // context.
  const auto events = progress_events();
  ASSERT_GE(events.size(), 2U);
  for (std::size_t i = 0; i + 1 < events.size(); ++i) EXPECT_EQ(events[i]["status"], kVerifyingStatus);
  EXPECT_EQ(events.back().dump(),
            R"({"progress":-1.0,"downloaded_bytes":0,"total_bytes":null,"status":"Loading speech engine...",)"
            R"("background":false})");

  const std::string text = log_.text();
  std::size_t at = 0;
  const std::vector<std::string> lines = {
      "Initializing transcription engine: edition=general, language=en, engine=whisper",
      "Loading Whisper model from " + model.string() + " (selected=ggml-large-v3-turbo.bin)",
      "Initialized Whisper backend: cpu [whisper-cpu]",
      "=== Audio Device Debug Info ===",
      "Transcription engine initialized successfully",
  };
  for (const std::string& line : lines) {
    at = text.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << text;
  }

  // Same edition and language, another microphone named: skipped without touching anything.
  areas_.engine_life().last_activity.store(0);
  log_.clear();
  fs::remove(model);
  ASSERT_EQ(outcome(init("general", "en", "USB Headset")), "ok");
  EXPECT_TRUE(
      logged("Transcription engine already initialized: edition=general, language=en; skipping duplicate init"));
  EXPECT_GT(areas_.engine_life().last_activity.load(), 0U);
  EXPECT_EQ(loaded_engine(), first);
  EXPECT_EQ(audit_entries(kAuditEventType), 1);

  // Without an open microphone the whole start runs again; "auto" is kept as it is.
  place_model(models(), kPreferredModelFile);
  areas_.microphone().lock_capture()->reset();
  ASSERT_EQ(outcome(init("general", "auto")), "ok");
  const whisper::WhisperEngine* second = loaded_engine();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->language(), "auto");
  EXPECT_EQ(areas_.engine_life().engine_reload.get().language, std::optional<std::string>("auto"));
  EXPECT_EQ(audit_entries(kAuditEventType), 2);
  EXPECT_TRUE(areas_.microphone().lock_capture()->has_value());
}

TEST_F(EngineInitTest, ShippedModelIsUsedBeforeDownloadedOnes) {
  const fs::path shipped = place_model(resources_ / "models", kPreferredModelFile);
  place_model(models(), kPreferredModelFile);
  ASSERT_EQ(outcome(init("healthcare")), "ok");
  EXPECT_EQ(areas_.engine_life().engine_reload.get().model_path, std::optional<std::string>(shipped.string()));
  ASSERT_NE(loaded_engine(), nullptr);
  EXPECT_TRUE(loaded_engine()->medical_fixes());
}

TEST_F(EngineInitTest, FallsBackToTheCachedModelWhenThePreferredDownloadFails) {
  const fs::path cached = place_model(models(), kBaseModel);
  LoopbackHttpServer server([](const RecordedRequest&, std::size_t) { return respond(404, "gone"); });
  serve_downloads(server, std::string(64, 'a'));

  ASSERT_EQ(outcome(init()), "ok") << log_.text();
  EXPECT_EQ(areas_.engine_life().engine_reload.get().model_path, std::optional<std::string>(cached.string()));
  EXPECT_TRUE(
      logged("Preferred Whisper model ggml-large-v3-turbo.bin unavailable, falling back to cached "
             "ggml-base.en.bin: Download failed. Please check your internet connection and try again."));
  EXPECT_EQ(server.requests().size(), 6U);  // three attempts on each mirror
  EXPECT_EQ(pauses_.size(), 4U);
  auto event = outcome_event();
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ((*event)["state"], "failed");
  EXPECT_EQ((*event)["kind"], "speech-engine");
  EXPECT_EQ((*event)["label"], "speech engine");
  EXPECT_EQ((*event)["background"], false);
  // The attempts' own events came from the download's thread, with its context.
  EXPECT_EQ(progress_events().front()["kind"], "speech-engine");

  // With an engine loaded the next attempt runs in the background.
  areas_.microphone().lock_capture()->reset();
  ASSERT_EQ(outcome(init()), "ok");
  event = outcome_event();
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ((*event)["background"], true);
}

TEST_F(EngineInitTest, DownloadsThePreferredModelOnAFreshInstall) {
  const std::string bytes = read_file(FW_TINY_MODEL_PATH);
  const auto digest = models::sha256_file(FW_TINY_MODEL_PATH);
  ASSERT_TRUE(digest.has_value());
  LoopbackHttpServer server([&](const RecordedRequest& request, std::size_t) {
    if (request.path == "/models/whisper/ggml-large-v3-turbo.bin") return respond(200, bytes);
    return respond(404, "unknown");
  });
  serve_downloads(server, *digest);

  ASSERT_EQ(outcome(init()), "ok") << log_.text();
  const fs::path downloaded = models() / kPreferredModelFile;
  EXPECT_EQ(read_file(downloaded), bytes);
  EXPECT_EQ(areas_.engine_life().engine_reload.get().model_path, std::optional<std::string>(downloaded.string()));
  const auto event = outcome_event();
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(event->dump(), R"({"progress":1.0,"downloaded_bytes":0,"total_bytes":null,"status":"speech engine ready",)"
                           R"("kind":"speech-engine","label":"speech engine","background":false,"state":"done"})");
  EXPECT_EQ(progress_events().back()["status"], "Loading speech engine...");
  ASSERT_NE(loaded_engine(), nullptr);
}

TEST_F(EngineInitTest, TheCpuPrefersTheQuantizedModelButKeepsTheFullOneOnDisk) {
  const std::string bytes = read_file(FW_TINY_MODEL_PATH);
  const auto digest = models::sha256_file(FW_TINY_MODEL_PATH);
  ASSERT_TRUE(digest.has_value());
  std::vector<std::string> fetched;
  LoopbackHttpServer server([&](const RecordedRequest& request, std::size_t) {
    fetched.push_back(request.path);
    return respond(200, bytes);
  });
  serve_downloads(server, *digest);

  struct Case {
    bool on_gpu;
    std::vector<std::string_view> on_disk;
    std::string_view loaded;
    bool downloads;
  };
  const std::vector<Case> cases = {
      {true, {}, kPreferredModelFile, true},
      {true, {kQuantizedModelFile}, kPreferredModelFile, true},
      {true, {kPreferredModelFile, kQuantizedModelFile}, kPreferredModelFile, false},
      {false, {}, kQuantizedModelFile, true},
      {false, {kPreferredModelFile}, kPreferredModelFile, false},
      {false, {kQuantizedModelFile}, kQuantizedModelFile, false},
      {false, {kPreferredModelFile, kQuantizedModelFile}, kQuantizedModelFile, false},
      {false, {kBaseModel}, kQuantizedModelFile, true},
  };
  for (const Case& c : cases) {
    const std::string name = fmt::format("{} with {}", c.on_gpu ? "GPU" : "CPU", fmt::join(c.on_disk, ", "));
    fs::remove_all(models());
    state_->engine->lock()->reset();
    areas_.microphone().lock_capture()->reset();
    fetched.clear();
    on_gpu_ = c.on_gpu;
    for (std::string_view file : c.on_disk) place_model(models(), file);

    ASSERT_EQ(outcome(init()), "ok") << name << "\n" << log_.text();
    EXPECT_EQ(areas_.engine_life().engine_reload.get().model_path,
              std::optional<std::string>((models() / c.loaded).string()))
        << name;
    EXPECT_EQ(fetched, c.downloads ? std::vector<std::string>{fmt::format("/models/whisper/{}", c.loaded)}
                                   : std::vector<std::string>{})
        << name;
  }
}

TEST_F(EngineInitTest, NothingOnDiskAndNothingDownloadable) {
  // The configured catalog of this build names no server and no digest; the pauses between its
  // attempts are only recorded.
  settings_ = models::default_download_settings();
  settings_->sleep = [this](std::chrono::seconds pause) { pauses_.push_back(pause); };
  ASSERT_EQ(outcome(init("healthcare")), kDownloadFailed);
  EXPECT_TRUE(fs::is_directory(models()));
  EXPECT_EQ(*state_->engine->lock(), nullptr);
  EXPECT_FALSE(areas_.engine_life().engine_reload.get().model_path.has_value());
  EXPECT_EQ(audit_entries(kAuditEventType), 0);
  EXPECT_FALSE(areas_.microphone().lock_capture()->has_value());
  const auto event = outcome_event();
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ((*event)["state"], "failed");
  EXPECT_EQ((*event)["status"], "Could not download the speech engine");

  // The user puts the model in the folder by hand and asks again: it is found and loaded (here the
  // catalog's file is the tiny model).
  settings_ = tiny_model_catalog();
  place_model(models(), kPreferredModelFile);
  ASSERT_EQ(outcome(init("healthcare")), "ok") << log_.text();
  ASSERT_NE(loaded_engine(), nullptr);
  EXPECT_TRUE(areas_.microphone().lock_capture()->has_value());
}

TEST_F(EngineInitTest, TheLoadWaitsForAReloadUnderWay) {
  place_model(models(), kPreferredModelFile);
  std::unique_lock reloading(areas_.engine_life().engine_load_lock);
  auto started = std::async(std::launch::async, [this] { return init(); });
  while (!logged("Initializing transcription engine")) std::this_thread::yield();
  EXPECT_EQ(started.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  EXPECT_FALSE(logged("Loading Whisper model from"));
  reloading.unlock();
  EXPECT_EQ(outcome(started.get()), "ok");
  EXPECT_NE(loaded_engine(), nullptr);
}

TEST_F(EngineInitTest, TheModelLoadedAtLaunchIsTakenOverOnce) {
  const fs::path model = place_model(models(), kPreferredModelFile);
  areas_.engine_start_state().early_load.show_progress_on(shell_);
  load_at_launch();
  EXPECT_TRUE(logged("Whisper model loaded at launch: cpu"));
  // The first check of the file shows its progress to pages that are up by then.
  ASSERT_FALSE(progress_events().empty());
  EXPECT_EQ(progress_events().front()["status"], kVerifyingStatus);
  // Nothing is in use before the pages ask for it.
  EXPECT_EQ(loaded_engine(), nullptr);

  ASSERT_EQ(outcome(init("general", "de")), "ok") << log_.text();
  EXPECT_TRUE(logged("Using the Whisper model loaded at launch from " + model.string()));
  EXPECT_FALSE(logged("(selected="));
  ASSERT_NE(loaded_engine(), nullptr);
  EXPECT_EQ(loaded_engine()->language(), "de");
  EXPECT_EQ(areas_.engine_life().engine_reload.get().model_path, std::optional<std::string>(model.string()));
  EXPECT_TRUE(areas_.engine_life().engine_first_ready.happened());
  EXPECT_TRUE(areas_.microphone().lock_capture()->has_value());

  // Only once: a later start loads the file itself.
  log_.clear();
  areas_.microphone().lock_capture()->reset();
  ASSERT_EQ(outcome(init("general", "en")), "ok");
  EXPECT_TRUE(logged("Loading Whisper model from " + model.string() + " (selected="));
}

TEST_F(EngineInitTest, TheStartWaitsForTheLoadAtLaunchInsteadOfLoadingAgain) {
  place_model(models(), kPreferredModelFile);
  std::unique_lock reloading(areas_.engine_life().engine_load_lock);
  auto early = std::async(std::launch::async, [this] { load_at_launch(); });
  // Started: checking the file, then waiting for the lock.
  while (!areas_.engine_start_state().early_load.running()) std::this_thread::yield();
  auto started = std::async(std::launch::async, [this] { return init(); });
  // The pages see the engine loading while the launch's load runs.
  while (progress_events().empty()) std::this_thread::yield();
  EXPECT_EQ(progress_events().back()["status"], kLoadingStatus);
  reloading.unlock();
  early.get();
  EXPECT_EQ(outcome(started.get()), "ok") << log_.text();
  EXPECT_TRUE(logged("Using the Whisper model loaded at launch"));
  EXPECT_FALSE(logged("(selected="));
  EXPECT_NE(loaded_engine(), nullptr);
}

TEST_F(EngineInitTest, ALoadAtLaunchWithoutThePreferredModelLeavesTheStartToThePages) {
  // Only another model on disk: the start still tries the preferred one's download first.
  place_model(models(), kBaseModel);
  load_at_launch();
  EXPECT_FALSE(logged("at launch"));
  LoopbackHttpServer server([](const RecordedRequest&, std::size_t) { return respond(404, "gone"); });
  serve_downloads(server, std::string(64, 'a'));
  ASSERT_EQ(outcome(init()), "ok") << log_.text();
  EXPECT_FALSE(server.requests().empty());
  EXPECT_TRUE(logged("Loading Whisper model from " + (models() / kBaseModel).string()));
}

TEST_F(EngineInitTest, FailuresBeforeTheLoadLeaveTheStateAlone) {
  {
    auto options = this->options();
    options.resource_folder = []() -> std::expected<fs::path, std::string> { return std::unexpected("no bundle"); };
    EXPECT_EQ(outcome(start(std::move(options)).initialize({})), std::string("Failed to get resource dir: no bundle"));
  }
  {
    auto options = this->options();
    options.app_data_folder = [] { return std::optional<fs::path>(); };
    EXPECT_EQ(outcome(start(std::move(options)).initialize({})),
              std::string("Failed to get app data dir: unknown path"));
  }
  {
    std::ofstream(models()) << "a file where the folder belongs";
    const auto result = init();
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().starts_with("Failed to create models dir: ")) << result.error();
    fs::remove(models());
  }
  {
    // A task that does not run to its end is not a download failure.
    LoopbackHttpServer server([](const RecordedRequest&, std::size_t) { return respond(503, "busy"); });
    serve_downloads(server, std::string(64, 'a'));
    settings_->sleep = [](std::chrono::seconds) { throw std::runtime_error("worker stopped"); };
    EXPECT_EQ(outcome(init()), "Download task failed: worker stopped");
    EXPECT_FALSE(outcome_event().has_value());
    settings_.reset();
  }
  {
    state_->db->lock()->reset();
    EXPECT_EQ(outcome(init()), "Database not initialized");
  }
  EXPECT_EQ(*state_->engine->lock(), nullptr);
  EXPECT_FALSE(areas_.microphone().lock_capture()->has_value());
}

TEST_F(EngineInitTest, LoadAndMicrophoneFailures) {
  // A damaged preferred model: the engine in place stays.
  place_model(models(), kPreferredModelFile);
  ASSERT_EQ(outcome(init()), "ok");
  const whisper::WhisperEngine* first = loaded_engine();
  areas_.microphone().lock_capture()->reset();
  std::ofstream(models() / kPreferredModelFile, std::ios::trunc) << "not a model";
  // The catalog's size tells it is not the model, so it is passed over like a missing one.
  EXPECT_EQ(outcome(init()), kDownloadFailed);
  EXPECT_EQ(loaded_engine(), first);
  // Where the catalog knows nothing of the file, the load refuses it.
  const models::DownloadSettings catalog = *settings_;
  settings_->sources.bytes.clear();
  settings_->sources.sha256.clear();
  const auto damaged = init();
  settings_ = catalog;
  ASSERT_FALSE(damaged.has_value());
  EXPECT_EQ(damaged.error(), "The speech model file is damaged: " + (models() / kPreferredModelFile).string() +
                                 ". Delete this file and try again, and Ferrowhistle downloads the model afresh.");
  EXPECT_EQ(loaded_engine(), first);

  // No microphone: the new engine, its reload settings and the audit entry stay.
  place_model(models(), kPreferredModelFile);
  microphone_->update_script([](platform::MemoryAudioDeviceScript& script) { script.build_error = "device busy"; });
  const auto mute = init("general", "de");
  ASSERT_FALSE(mute.has_value());
  EXPECT_TRUE(mute.error().starts_with("Failed to initialize audio: Stream error: ")) << mute.error();
  ASSERT_NE(loaded_engine(), nullptr);
  EXPECT_NE(loaded_engine(), first);
  EXPECT_EQ(loaded_engine()->language(), "de");
  EXPECT_EQ(areas_.engine_life().engine_reload.get().language, std::optional<std::string>("de"));
  EXPECT_EQ(audit_entries(kAuditEventType), 2);
  EXPECT_FALSE(areas_.microphone().lock_capture()->has_value());
}

// A take recording keeps its microphone: the engine start neither takes it away nor opens that same
// device a second time while it records (the one a press at launch opened); another device it asks
// for is opened for after the take.
TEST_F(EngineInitTest, ATakeRecordingKeepsItsMicrophone) {
  auto usb = audio_host_.add_device({});
  usb->update_script([](platform::MemoryAudioDeviceScript& script) { script.name = "USB Headset"; });
  place_model(models(), kPreferredModelFile);
  ASSERT_EQ(outcome(init()), "ok");
  const struct {
    std::optional<std::string> device;
    std::string language;
    std::size_t opened_meanwhile;
    const char* logged;
  } cases[] = {
      {std::nullopt, "fr", 0, "A take records on the chosen microphone already: it stays in place"},
      {"Memory Microphone", "de", 0, "A take records on the chosen microphone already: it stays in place"},
      {"USB Headset", "it", 1,
       "A take is recording on the microphone in place; the newly opened one takes over once it ends"},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.device.value_or("the default"));
    const std::size_t streams = microphone_->streams().size() + usb->streams().size();
    areas_.dictation().recording.is_recording->set(true);
    areas_.microphone().lock_capture()->reset();
    // Put a capture back in the slot as a take would have it.
    {
      auto opened = audio::open_input_device(audio_host_, std::nullopt, areas_.dictation().recording.capture_target());
      ASSERT_TRUE(opened.has_value());
      areas_.microphone().lock_capture()->emplace(std::move(*opened));
    }
    areas_.dictation().recording.sample_rate->set(44100);
    log_.clear();
    ASSERT_EQ(outcome(init("general", one.language, one.device)), "ok") << log_.text();
    EXPECT_EQ(areas_.dictation().recording.sample_rate->get(), 44100U);
    EXPECT_TRUE(logged(one.logged)) << log_.text();
    const auto take_stream = microphone_->streams().back();
    EXPECT_FALSE(take_stream->snapshot().destroyed);
    EXPECT_EQ(microphone_->streams().size() + usb->streams().size(), streams + 1 + one.opened_meanwhile);
    EXPECT_EQ(areas_.microphone().take_kept_for_after_take().has_value(), one.opened_meanwhile == 1);
    areas_.dictation().recording.is_recording->set(false);
  }
}

TEST_F(EngineInitTest, PageCommandAnswersFromTheBlockingPool) {
  place_model(models(), kPreferredModelFile);
  PageAreas pages(*this, settings_);
  commands::Dispatcher dispatcher(commands::CommandContext{*state_, pages.areas, runtime_},
                                  commands::build_command_registry());
  const auto call = [&](nlohmann::json args) {
    auto answered = std::make_shared<std::promise<commands::CommandAnswer>>();
    auto future = answered->get_future();
    EXPECT_TRUE(dispatcher.dispatch(
        {"initialize_engine", std::move(args), [answered](commands::CommandAnswer a) { answered->set_value(a); }}));
    EXPECT_EQ(future.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    return future.get();
  };

  const auto wrong = call(nlohmann::json{{"edition", 5}});
  EXPECT_FALSE(wrong.ok);
  EXPECT_TRUE(wrong.body.starts_with("invalid args `edition` for command `initialize_engine`")) << wrong.body;

  // The program's own folders: nothing shipped beside the test binary, the model in the home.
  const auto started = call(nlohmann::json{{"edition", "insurance"}, {"language", "en"}});
  EXPECT_TRUE(started.ok) << started.body;
  EXPECT_EQ(started.body, "null");
  EXPECT_EQ(pages.areas.engine_life().engine_reload.get().model_path,
            std::optional<std::string>((models() / kPreferredModelFile).string()));
  EXPECT_TRUE(fs::is_regular_file(app_data_ / "ferrowhistle.db"));
}

TEST_F(EngineInitTest, TheModelsFolderIsNamedOpenedAndLookedInAgain) {
  // Without a download server the address is the model hub's, the one the download falls back to.
  models::DownloadSettings downloads;
  downloads.sources.hub_address = "https://hub.example";
  downloads.sources.hub_owner = "owner";
  downloads.sources.hub_commit = "0123456789abcdef0123456789abcdef01234567";
  // The command asks the GPU probe itself, and the GPU is switched off here: the CPU's model.
  downloads.sources.sha256[std::string(kQuantizedModelFile)] = std::string(64, 'b');
  platform::MemoryFolderOpener opener;
  PageAreas pages(*this, downloads, &opener);
  commands::Dispatcher dispatcher(commands::CommandContext{*state_, pages.areas, runtime_},
                                  commands::build_command_registry());
  const auto call = [&](std::string name) {
    auto answered = std::make_shared<std::promise<commands::CommandAnswer>>();
    auto future = answered->get_future();
    EXPECT_TRUE(dispatcher.dispatch({std::move(name), nlohmann::json::object(),
                                     [answered](commands::CommandAnswer a) { answered->set_value(a); }}));
    return future.get();
  };
  const auto status = [&](bool found) {
    return nlohmann::ordered_json{{"file_name", "ggml-large-v3-turbo-q5_0.bin"},
                                  {"size_bytes", 574041195},
                                  {"download_url",
                                   "https://hub.example/owner/whisper.cpp/resolve/"
                                   "0123456789abcdef0123456789abcdef01234567/ggml-large-v3-turbo-q5_0.bin"},
                                  {"sha256", std::string(64, 'b')},
                                  {"folder", models().string()},
                                  {"found", found},
                                  {"problem", nullptr}}
        .dump();
  };

  EXPECT_EQ(call("get_speech_model_status").body, status(false));
  const auto revealed = call("reveal_models_folder");
  EXPECT_TRUE(revealed.ok) << revealed.body;
  EXPECT_TRUE(fs::is_directory(models()));
  EXPECT_EQ(opener.opened(), std::vector<fs::path>{models()});
  place_model(models(), kBaseModel);
  EXPECT_EQ(call("get_speech_model_status").body, status(true));

  opener.set_failure("no file manager");
  EXPECT_EQ(call("reveal_models_folder").body, "Could not open the folder: no file manager");
}

TEST_F(EngineInitTest, AModelPlacedByHandAfterAFailedDownloadIsLoaded) {
  LoopbackHttpServer server([](const RecordedRequest&, std::size_t) { return respond(404, "gone"); });
  serve_downloads(server, models::sha256_file(FW_TINY_MODEL_PATH).value_or(""));
  PageAreas pages(*this, settings_);
  commands::Dispatcher dispatcher(commands::CommandContext{*state_, pages.areas, runtime_},
                                  commands::build_command_registry());
  const auto call = [&] {
    auto answered = std::make_shared<std::promise<commands::CommandAnswer>>();
    auto future = answered->get_future();
    EXPECT_TRUE(dispatcher.dispatch({"initialize_engine", nlohmann::json::object(),
                                     [answered](commands::CommandAnswer a) { answered->set_value(a); }}));
    if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << "initialize_engine gave no answer";
      std::abort();  // the pending call still refers to this test's state
    }
    return future.get();
  };

  const auto failed = call();
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.body, kDownloadFailed);
  EXPECT_EQ(server.requests().size(), 6U) << "the command downloads with the program's download settings";

  place_model(models(), kPreferredModelFile);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto started = call();
    EXPECT_TRUE(started.ok) << started.body;
    ASSERT_NE(loaded_engine(), nullptr);
  }
}

// A model put into the models folder by hand is checked against the catalog before it is used.
TEST_F(EngineInitTest, AModelPlacedByHandIsCheckedAgainstTheCatalog) {
  const std::string tiny = read_file(FW_TINY_MODEL_PATH);
  std::string longer = tiny + "x";
  std::string altered = tiny;
  altered[altered.size() / 2] = static_cast<char>(altered[altered.size() / 2] ^ 0x5a);
  const fs::path altered_copy = temp_.path() / "altered.bin";
  std::ofstream(altered_copy, std::ios::binary) << altered;
  const std::string altered_digest = models::sha256_file(altered_copy).value_or("");
  struct Case {
    std::string name;
    std::string content;
    std::string logged;  // empty: the file is used
  };
  const std::vector<Case> cases = {
      {"one byte longer", longer,
       fmt::format("ggml-large-v3-turbo.bin from {} has {} bytes, expected {}", models().string(), longer.size(),
                   tiny.size())},
      {"one byte changed", altered,
       fmt::format("ggml-large-v3-turbo.bin from {} failed its checksum (Ok(\"{}\"))", models().string(),
                   altered_digest)},
      {"the catalog's file", tiny, ""},
  };
  // Each file gets its own modification time: the clock's steps are coarser than these writes.
  auto modified = fs::file_time_type::clock::now() - std::chrono::hours(24);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    shell_.clear_records();
    areas_.microphone().lock_capture()->reset();
    state_->engine->lock()->reset();
    fs::create_directories(models());
    std::ofstream(models() / kPreferredModelFile, std::ios::binary | std::ios::trunc) << c.content;
    fs::last_write_time(models() / kPreferredModelFile, modified += std::chrono::hours(1));

    const auto result = init();
    if (!c.logged.empty()) {
      // Passed over like a missing file: nothing else is on disk and nothing can be downloaded.
      EXPECT_EQ(outcome(result), kDownloadFailed);
      EXPECT_TRUE(logged(c.logged)) << log_.text();
      EXPECT_EQ(*state_->engine->lock(), nullptr);
      continue;
    }
    ASSERT_EQ(outcome(result), "ok") << log_.text();
    ASSERT_NE(loaded_engine(), nullptr);
    // The first start shows the digest being computed, as a growing fraction of the file.
    std::vector<float> shown;
    for (const auto& event : progress_events()) {
      if (event["status"] == kVerifyingStatus) shown.push_back(event["progress"].get<float>());
    }
    ASSERT_GE(shown.size(), 2U);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_LT(shown.back(), 1.0f);
  }

  // The next start remembers the check of the unchanged file and reads none of it.
  const auto restart = [&] {
    log_.clear();
    shell_.clear_records();
    areas_.microphone().lock_capture()->reset();
    return outcome(init());
  };
  ASSERT_EQ(restart(), "ok");
  EXPECT_FALSE(logged("Checking the digest")) << log_.text();
  EXPECT_EQ(progress_events().size(), 1U);

  // Another file of the same size under the same name: checked again, and refused.
  const fs::path model = models() / kPreferredModelFile;
  fs::remove(model);
  std::ofstream(model, std::ios::binary) << altered;
  fs::last_write_time(model, modified += std::chrono::hours(1));
  EXPECT_EQ(restart(), kDownloadFailed);
  EXPECT_TRUE(logged("failed its checksum")) << log_.text();

  // A wrong preferred file does not hide a right smaller model.
  place_model(models(), kBaseModel);
  ASSERT_EQ(restart(), "ok") << log_.text();
  EXPECT_EQ(areas_.engine_life().engine_reload.get().model_path,
            std::optional<std::string>((models() / kBaseModel).string()));
}

}  // namespace
}  // namespace ferrowhistle::engine_init
