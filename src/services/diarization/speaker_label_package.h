#pragma once
// Getting the speaker-label engine ready on first use: find a usable runtime (this edition's, then
// another installed edition's), else reuse a package archive on disk or download it, install it,
// create the engine with the program's own runner copy and put it into the engine slot. The pages
// follow it through "model-download-progress" and ask for the state with a status query.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell.h"
#include "services/app_state/app_state.h"
#include "services/diarization/package_install.h"
#include "services/diarization/speaker_label_prep.h"
#include "services/diarization/temp_audio.h"
#include "services/models/model_download.h"

namespace ferrowhistle::diarization {

class PyannoteDiarizationEngine;

inline constexpr std::uint64_t kSpeakerLabelArchiveMinBytes = 20'000'000;
inline constexpr std::string_view kDeviceVariable = "FERROWHISTLE_PYANNOTE_DEVICE";
inline constexpr std::string_view kDefaultDevice = "cpu";
inline constexpr std::string_view kDownloadSentence =
    "Speaker labels could not be downloaded. Check your connection and try again.";
// No package source in this build's download configuration, and no package on this computer.
inline constexpr std::string_view kNotInThisBuildSentence = "Speaker labels are not available in this build.";
inline constexpr std::string_view kSetUpSentence =
    "Speaker labels could not be set up. Restart Ferrowhistle and try again.";
inline constexpr std::string_view kSpeakerLabelsKind = "speaker-labels";
inline constexpr std::string_view kSpeakerLabelsLabel = "speaker labels";

// Every edition's application id, in the order their folders are searched.
std::span<const std::string> edition_application_ids();

// The device for the worker: the variable's value unchanged when set (even empty), else "cpu".
std::string speaker_label_device(const char* variable_value);
std::string speaker_label_device();

// Where the speaker-label files live.
struct SpeakerLabelLocations {
  std::optional<std::filesystem::path> app_data;  // this edition's data folder
  std::optional<std::filesystem::path> shared;    // the folder holding every edition's data folder
  std::string own_application_id;

  // From the program's paths.
  static SpeakerLabelLocations current();

  // <app data>/sidecars/pyannote, or "Failed to get app data dir: …".
  std::expected<std::filesystem::path, std::string> sidecar_dir() const;
  // <app data>/models/pyannote-sidecar/pyannote-sidecar-v2.tgz.
  std::expected<std::filesystem::path, std::string> archive_path() const;
  // <app data>/sidecars/pyannote-runner.
  std::expected<std::filesystem::path, std::string> runner_folder() const;
  // The other editions' runtime folders and archives, in table order; empty without a home.
  std::vector<std::filesystem::path> other_edition_sidecar_dirs() const;
  std::vector<std::filesystem::path> other_edition_sidecar_archives() const;
};

// What a preparation works with; `current()` gives the program's own.
struct SpeakerLabelSetup {
  SpeakerLabelLocations locations;
  std::string device;
  // The download configuration; its digest of the package archive is the one the install accepts.
  models::DownloadSettings download;
  InstallTools tools;

  static SpeakerLabelSetup current();
  std::string expected_sha256() const;
};

// True when this edition's runtime folder or another edition's holds a verified runtime.
bool has_speaker_label_runtime(const SpeakerLabelSetup& setup);

// "ready", "downloading" or "not_ready", from the flag set beside the speaker-label engine's slot:
// never waits for the slot itself, which a running labelling holds for minutes.
std::string speaker_label_status(const SharedFlag& engine_present, const SpeakerLabelSetup& setup,
                                 const SpeakerLabelPrepState& prep);

// Checks that both files exist ("Pyannote Python runtime not found at …", "Pyannote runner script
// not found at …").
std::expected<std::unique_ptr<PyannoteDiarizationEngine>, std::string> create_pyannote_engine(
    const std::filesystem::path& python_path, const std::filesystem::path& runner_script, std::string device);

// Points the engine at the program's runner copy when it can be put in place; problems are only
// logged and leave the engine on the package's script.
void write_pyannote_runner(const SpeakerLabelLocations& locations, PyannoteDiarizationEngine& engine);

// Blocks until the engine is in `engine_slot` with `engine_present` set (success) or gives one
// sentence for the user. One preparation runs at a time; the others wait for it in turn. An
// engine made here writes its temporary audio into `temp_audio` when that folder was prepared.
std::expected<void, std::string> prepare_speaker_labels(platform::Shell& shell, const EngineSlot& engine_slot,
                                                        const SharedFlag& engine_present,
                                                        const SpeakerLabelSetup& setup, SpeakerLabelPrepState& prep,
                                                        const TempAudioFolder& temp_audio);

}  // namespace ferrowhistle::diarization
