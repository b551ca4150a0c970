/*
 * Gets a speaker-label engine into the engine slot on demand. prepare_speaker_labels lets callers
 * in one at a time, and when the slot is empty a Preparation tries the sources from cheapest to
 * dearest: the unpacked package of this edition, that of another edition, an archive already here,
 * another edition's archive, and last a download. Every route that succeeds ends in
 * create_engine_from, which fills the slot and raises engine_present. A failure carries a reason
 * for the log apart from the sentence for the user. speaker_label_status reads the shared flags
 * without waiting for a running preparation.
 */
#include "services/diarization/speaker_label_package.h"

#include <fmt/format.h>

#include <cstdlib>
#include <exception>
#include <optional>

#include "core/log.h"
#include "platform/paths.h"
#include "services/diarization/pyannote_engine.h"
#include "services/diarization/runner_copy.h"
#include "services/models/download_progress.h"
#include "services/models/sidecar_archive_paths.h"
#include "util/edition.h"
#include "util/utf8.h"

namespace ferrowhistle::diarization {
namespace fs = std::filesystem;
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::speaker_labels"};
constexpr std::string_view kNoHome = "no home folder";
constexpr models::DownloadStep kOnlyStep{1, 1};

std::unexpected<std::string> no_app_data() {
  return std::unexpected(fmt::format("Failed to get app data dir: {}", kNoHome));
}

// Callers pass a progress of -1 while there is nothing to measure yet, and 1 from the install or
// the finished engine on.
void report(platform::Shell& shell, std::string status, float progress, std::uint64_t downloaded = 0,
            std::optional<std::uint64_t> total = std::nullopt, std::optional<models::DownloadStep> step = {}) {
  models::emit_download_progress(shell, downloaded, total, std::move(status), step, "downloading", progress);
}

// The size of a regular file, or none.
std::optional<std::uint64_t> file_size_of(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  const auto size = fs::file_size(path, error);
  if (error) return std::nullopt;
  return size;
}

// Judges by size alone, and a file of exactly the minimum passes. The content is left to
// install_speaker_label_package, which gets the expected digest.
bool complete_archive(const fs::path& path) {
  const auto size = file_size_of(path);
  return size && *size >= kSpeakerLabelArchiveMinBytes;
}

// A preparation that failed: what the user is told follows from the step that failed, the reason
// goes to the log.
struct PreparationFailure {
  enum class Kind { NotInThisBuild, Download, SetUp };
  Kind kind = Kind::SetUp;
  std::string reason;
  // Empty when the download threw or the archive was rejected after it; user_sentence then falls
  // back to the general download sentence.
  std::optional<models::DownloadFailure> download;  // when the download itself failed

  std::string user_sentence() const {
    switch (kind) {
      case Kind::NotInThisBuild:
        return std::string(kNotInThisBuildSentence);
      case Kind::Download:
        // A full disk is the user's to mend, with the sentence that says where and how much.
        if (download && download->kind == models::DownloadFailureKind::NoDiskSpace) return download->sentence;
        return std::string(kDownloadSentence);
      case Kind::SetUp:
        break;
    }
    return std::string(kSetUpSentence);
  }
};
using Prepared = std::expected<void, PreparationFailure>;

std::unexpected<PreparationFailure> set_up_failed(std::string reason) {
  return std::unexpected(PreparationFailure{PreparationFailure::Kind::SetUp, std::move(reason), std::nullopt});
}

// Holds the preparation lock and the "preparing" flag for one preparation.
class PreparationTurn {
 public:
  explicit PreparationTurn(SpeakerLabelPrepState& prep) : prep_(prep) {
    // The lock comes first: a caller still waiting for its turn must not reset download_started
    // under the preparation that is running.
    prep_.lock.lock();
    prep_.preparing = true;
    prep_.download_started = false;
  }
  ~PreparationTurn() {
    // The flag falls before the lock is released. The other way round, this line could wipe the
    // flag that the next holder has just raised.
    prep_.preparing = false;
    prep_.lock.unlock();
  }
  PreparationTurn(const PreparationTurn&) = delete;
  PreparationTurn& operator=(const PreparationTurn&) = delete;

 private:
  SpeakerLabelPrepState& prep_;
};

// One attempt to fill the empty slot. It holds references only, so it must not outlive the
// prepare_speaker_labels call that builds it while holding the preparation lock.
struct Preparation {
  platform::Shell& shell;
  const EngineSlot& engine_slot;
  const SharedFlag& engine_present;
  const SpeakerLabelSetup& setup;
  SpeakerLabelPrepState& prep;
  const TempAudioFolder& temp_audio;

  Prepared create_engine_from(const fs::path& folder) {
    const SidecarRuntime runtime = sidecar_runtime_paths(folder);
    auto engine = create_pyannote_engine(runtime.python_path, runtime.runner_script, setup.device);
    if (!engine) return set_up_failed(engine.error());
    if (temp_audio.get()) (*engine)->set_temp_folder(*temp_audio.get());
    // The temporary folder and the runner copy are set while no other thread can reach the engine.
    // A copy that can't be written is no failure here: the engine then keeps to the package's
    // script.
    write_pyannote_runner(setup.locations, **engine);
    {
      // The flag goes up under the slot's lock, after the engine is in place. The scope ends the
      // lock before the log line and the report to the shell.
      auto slot = engine_slot->lock();
      *slot = std::shared_ptr<engine::SpeechEngine>(std::move(*engine));
      engine_present->store(true);
    }
    kLog.info("Diarization engine initialized successfully with downloaded Pyannote sidecar");
    report(shell, "Speaker labels ready", 1.0f);
    return {};
  }

  Prepared download(const fs::path& archive) {
    report(shell, "Downloading speaker labeling package...", -1.0f, 0, std::nullopt, kOnlyStep);
    // Raised before the attempt, so prepare_speaker_labels reports an outcome for a failed
    // download too. Runs that reuse a package or an archive leave it false and report none.
    prep.download_started = true;
    const auto url = setup.download.sources.speaker_label_package_url();
    models::DownloadRequest request{std::string(kPackageArchiveName), archive, url.value_or(""),
                                    kSpeakerLabelArchiveMinBytes, kOnlyStep};
    std::expected<void, models::DownloadFailure> result;
    try {
      result = models::run_download_task(
          shell, models::DownloadContext{std::string(kSpeakerLabelsLabel), std::string(kSpeakerLabelsKind), true, {}},
          request, setup.download);
    } catch (const std::exception& error) {
      return std::unexpected(PreparationFailure{PreparationFailure::Kind::Download,
                                                fmt::format("Pyannote sidecar download task failed: {}", error.what()),
                                                std::nullopt});
    }
    if (!result) {
      // Braced initialisers are evaluated from left to right, so the sentence is formatted into
      // the reason before the error is moved. With the two swapped, the log would get a moved-from
      // text.
      return std::unexpected(PreparationFailure{
          PreparationFailure::Kind::Download,
          fmt::format("Pyannote sidecar download failed: {}", result.error().sentence), std::move(result.error())});
    }
    return {};
  }

  Prepared install(const fs::path& archive, const fs::path& runtime_folder) {
    // An unreadable size becomes 0, which is reported without a total rather than as a total of
    // zero bytes.
    const auto size = file_size_of(archive).value_or(0);
    report(shell, "Installing speaker labeling package...", 1.0f, size,
           size > 0 ? std::optional<std::uint64_t>(size) : std::nullopt);
    std::expected<void, PackageInstallFailure> installed;
    try {
      installed = install_speaker_label_package(archive, runtime_folder, setup.expected_sha256(), setup.tools);
    } catch (const std::exception& error) {
      return set_up_failed(fmt::format("Pyannote sidecar install task failed: {}", error.what()));
    }
    // After a reported failure the archive goes. If it stayed, the next run would find it complete
    // by its size and install the same file again instead of fetching a new one.
    if (!installed) {
      std::error_code error;
      fs::remove(archive, error);
      if (error)
        kLog.warn("Could not remove failed Pyannote sidecar archive {}: {}", archive.string(), error.message());
      // An archive that is not the package is downloaded again next time.
      const auto kind = installed.error().kind == PackageFailureKind::ArchiveRejected
                            ? PreparationFailure::Kind::Download
                            : PreparationFailure::Kind::SetUp;
      return std::unexpected(PreparationFailure{kind, std::move(installed.error().reason), std::nullopt});
    }
    return create_engine_from(runtime_folder);
  }

  // Steps after the engine slot was found empty.
  Prepared run() {
    kLog.info("Initializing diarization engine (first use)");
    report(shell, "Preparing speaker labels...", -1.0f);
    // Empty when the download sources list no digest for the package.
    const std::string digest = setup.expected_sha256();
    auto own = setup.locations.sidecar_dir();
    if (!own) return set_up_failed(own.error());
    if (sidecar_runtime_exists(*own, digest)) return create_engine_from(*own);
    // Another edition's package is used where it lies, without a copy. The first folder that
    // passes the check decides: its result is returned even if the engine can't be created from
    // it.
    for (const fs::path& other : setup.locations.other_edition_sidecar_dirs()) {
      if (!sidecar_runtime_exists(other, digest)) continue;
      kLog.info("Reusing Pyannote speaker labeling sidecar from {}", other.string());
      return create_engine_from(other);
    }

    auto archive = setup.locations.archive_path();
    if (!archive) return set_up_failed(archive.error());
    std::error_code error;
    fs::create_directories(archive->parent_path(), error);
    if (error) return set_up_failed(fmt::format("Failed to create Pyannote download directory: {}", error.message()));
    if (complete_archive(*archive)) return install(*archive, *own);
    for (const fs::path& other : setup.locations.other_edition_sidecar_archives()) {
      if (!complete_archive(other)) continue;
      // The copy replaces a partial archive at the destination. Installing from the copy also
      // means that a failed install deletes this edition's file and leaves the other edition's
      // archive alone.
      fs::copy_file(other, *archive, fs::copy_options::overwrite_existing, error);
      if (error) return set_up_failed(fmt::format("Failed to reuse Pyannote sidecar archive: {}", error.message()));
      kLog.info("Reused Pyannote speaker labeling archive from {}", other.string());
      return install(*archive, *own);
    }
    // symlink_status doesn't follow links, so a dangling link left under the archive's name is
    // found and removed as well. A failed removal is only logged, and the run goes on.
    if (fs::exists(fs::symlink_status(*archive, error))) {
      fs::remove(*archive, error);
      if (error) {
        kLog.warn("Could not remove incomplete Pyannote sidecar archive {}: {}", archive->string(), error.message());
      }
    }
    // Checked only after the local sources, so a build without an address or digest can still use
    // a package that is already on the disk. Nothing has been downloaded at this point, so no
    // download outcome is reported either.
    if (!setup.download.sources.speaker_label_package_url() || setup.expected_sha256().empty()) {
      return std::unexpected(PreparationFailure{PreparationFailure::Kind::NotInThisBuild,
                                                std::string(kNotInThisBuildSentence), std::nullopt});
    }
    if (auto downloaded = download(*archive); !downloaded) return downloaded;
    return install(*archive, *own);
  }
};

}  // namespace

// Serves callers in the order they came. With serving_ at 0, three callers draw tickets 0, 1 and
// 2; the first enters at once, and its unlock moves serving_ to 1, which lets in the second and
// not the third.
void FairLock::lock() {
  std::unique_lock guard(mutex_);
  const std::uint64_t ticket = next_++;
  // Waiting releases mutex_, so later callers can still draw tickets and the holder can unlock.
  turn_.wait(guard, [&] { return serving_ == ticket; });
}

void FairLock::unlock() {
  std::lock_guard guard(mutex_);
  ++serving_;
  // All waiters are woken because only one of them holds the next ticket. Waking a single thread
  // could pick the wrong one, which would go back to sleep while the right one slept on.
  turn_.notify_all();
}

std::span<const std::string> edition_application_ids() {
  // Static, so the returned span stays valid after the call.
  static const std::vector<std::string> identifiers{"com.ferrowhistle.desktop", "com.ferrowhistle.finance",
                                                    "com.ferrowhistle.healthcare", "com.ferrowhistle.legal",
                                                    "com.ferrowhistle.insurance"};
  return identifiers;
}

std::string speaker_label_device(const char* variable_value) {
  // The null test has to come first, since the validity check reads the text.
  if (variable_value == nullptr || !utf8::is_valid(variable_value)) return std::string(kDefaultDevice);
  return variable_value;
}

std::string speaker_label_device() { return speaker_label_device(std::getenv(std::string(kDeviceVariable).c_str())); }

SpeakerLabelLocations SpeakerLabelLocations::current() {
  return {platform::paths::app_data_folder(), platform::paths::application_support_folder(),
          std::string(edition::application_id())};
}

std::expected<fs::path, std::string> SpeakerLabelLocations::sidecar_dir() const {
  if (!app_data) return no_app_data();
  return *app_data / "sidecars" / "pyannote";
}

std::expected<fs::path, std::string> SpeakerLabelLocations::archive_path() const {
  if (!app_data) return no_app_data();
  return *app_data / "models" / "pyannote-sidecar" / kPackageArchiveName;
}

std::expected<fs::path, std::string> SpeakerLabelLocations::runner_folder() const {
  if (!app_data) return no_app_data();
  return *app_data / "sidecars" / "pyannote-runner";
}

std::vector<fs::path> SpeakerLabelLocations::other_edition_sidecar_dirs() const {
  std::vector<fs::path> folders;
  if (!shared) return folders;
  const auto own = sidecar_dir();
  for (const std::string& identifier : edition_application_ids()) {
    fs::path folder = *shared / identifier / "sidecars" / "pyannote";
    // Drops this edition's own folder by comparing paths. If app_data is the legal edition's
    // folder under shared, that entry equals own and the other four remain. Without app_data there
    // is nothing to compare, and all five are listed.
    if (!own || folder != *own) folders.push_back(std::move(folder));
  }
  return folders;
}

std::vector<fs::path> SpeakerLabelLocations::other_edition_sidecar_archives() const {
  std::vector<fs::path> archives;
  if (!shared) return archives;
  for (const fs::path& archive :
       models::sidecar_archive_paths(edition_application_ids(), *shared, archive_path().value_or(fs::path()))) {
    archives.push_back(archive);
  }
  return archives;
}

SpeakerLabelSetup SpeakerLabelSetup::current() {
  return {SpeakerLabelLocations::current(), speaker_label_device(), models::default_download_settings(), {}};
}

std::string SpeakerLabelSetup::expected_sha256() const {
  return download.sources.digest_of(kPackageArchiveName).value_or("");
}

// Uses the same folders and digest as Preparation::run, so true means that a package is there to
// start from without a download. An archive that still has to be unpacked doesn't count.
bool has_speaker_label_runtime(const SpeakerLabelSetup& setup) {
  const auto own = setup.locations.sidecar_dir();
  if (!own) return false;
  const std::string digest = setup.expected_sha256();
  if (sidecar_runtime_exists(*own, digest)) return true;
  for (const fs::path& other : setup.locations.other_edition_sidecar_dirs()) {
    if (sidecar_runtime_exists(other, digest)) return true;
  }
  return false;
}

// "downloading" covers a whole preparation, also one that only reuses what is on the disk. "ready"
// doesn't promise an engine: it may mean that a package is present and the engine will be created
// at first use.
std::string speaker_label_status(const SharedFlag& engine_present, const SpeakerLabelSetup& setup,
                                 const SpeakerLabelPrepState& prep) {
  if (engine_present->load()) return "ready";
  if (prep.preparing.load()) return "downloading";
  return has_speaker_label_runtime(setup) ? "ready" : "not_ready";
}

std::expected<std::unique_ptr<PyannoteDiarizationEngine>, std::string> create_pyannote_engine(
    const fs::path& python_path, const fs::path& runner_script, std::string device) {
  std::error_code error;
  // With an error code, exists gives false instead of throwing, so a path that can't be examined
  // is reported as not found.
  if (!fs::exists(python_path, error)) {
    return std::unexpected(fmt::format("Pyannote Python runtime not found at {}", python_path.string()));
  }
  if (!fs::exists(runner_script, error)) {
    return std::unexpected(fmt::format("Pyannote runner script not found at {}", runner_script.string()));
  }
  return std::make_unique<PyannoteDiarizationEngine>(python_path, runner_script, std::move(device));
}

void write_pyannote_runner(const SpeakerLabelLocations& locations, PyannoteDiarizationEngine& engine) {
  const auto folder = locations.runner_folder();
  if (!folder) {
    kLog.warn("Speaker label runner skipped, no app data dir: {}", kNoHome);
    return;
  }
  auto copy = write_runner_copy(*folder);
  if (!copy) {
    kLog.warn("Speaker label runner unavailable, using the package script: {}", copy.error());
    return;
  }
  std::error_code error;
  if (fs::exists(*copy, error)) engine.set_server_runner_script(*copy);
}

std::expected<void, std::string> prepare_speaker_labels(platform::Shell& shell, const EngineSlot& engine_slot,
                                                        const SharedFlag& engine_present,
                                                        const SpeakerLabelSetup& setup, SpeakerLabelPrepState& prep,
                                                        const TempAudioFolder& temp_audio) {
  // Declared first, so it is destroyed last and the lock covers the final outcome report. A second
  // caller waits here, then finds the slot filled and reports ready without preparing again.
  const PreparationTurn turn(prep);
  std::expected<void, std::string> result;
  std::expected<void, models::DownloadFailure> outcome;
  bool present = false;
  {
    // The slot's lock is held just for this look. It must be free before run, because
    // create_engine_from takes it again.
    auto slot = engine_slot->lock();
    present = *slot != nullptr;
  }
  if (present) {
    report(shell, "Speaker labels ready", 1.0f);
  } else {
    Preparation preparation{shell, engine_slot, engine_present, setup, prep, temp_audio};
    const Prepared prepared = preparation.run();
    if (!prepared) {
      const PreparationFailure& failure = prepared.error();
      kLog.warn("Pyannote sidecar archive could not be prepared: {}", failure.reason);
      result = std::unexpected(failure.user_sentence());
      // Keeps the download's own failure kind when there is one. A package that arrived but
      // couldn't be installed becomes DidNotFinish, so the outcome covers the whole preparation
      // and not just the transfer.
      outcome = std::unexpected(models::DownloadFailure{
          failure.download ? failure.download->kind : models::DownloadFailureKind::DidNotFinish, result.error()});
    }
  }
  // exchange reads and clears the flag in one step, so a download is reported once.
  if (prep.download_started.exchange(false)) {
    models::report_download_outcome(shell, kSpeakerLabelsKind, kSpeakerLabelsLabel, true, outcome);
  }
  return result;
}

}  // namespace ferrowhistle::diarization
