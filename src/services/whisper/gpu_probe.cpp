/*
 * Runs a load's engine attempt on the GPU when allowed, then on the CPU if the GPU was skipped or
 * failed, and remembers GPU trouble in two files. The guard exists while a GPU attempt runs; the
 * marker holds the reason the GPU is off. A guard left over from an earlier run is turned into the
 * marker before the next attempt is decided. The environment switches come before the files, and
 * the disabling one wins over the forcing one. The watch shares the guard's path with the code
 * that ends the program, so an orderly exit can take the guard away.
 */
#include "services/whisper/gpu_probe.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/paths.h"
#include "services/engine/engine_log.h"
#include "util/guarded.h"
#include "util/text_case.h"
#include "util/trim.h"
#include "util/utf8.h"

namespace ferrowhistle::whisper {
namespace {

namespace fs = std::filesystem;
using engine::kWhisperLog;

// Every file step of the probe ignores its own failure: the probe must never stop a load.
void make_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
}

void write_whole(const fs::path& file, std::string_view text) {
  // A file that cannot be opened is passed over silently, so callers make the folder first. Older
  // content is replaced, not added to.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void remove_file(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
}

bool file_exists(const fs::path& file) {
  std::error_code ec;
  // An error while looking counts as absent.
  return fs::exists(file, ec);
}

std::optional<std::string> read_whole(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

// Whether the probe files turn the GPU off (step by step as the guard and marker demand).
bool gpu_disabled_by_probe_files(const fs::path& folder) {
  make_folder(folder);
  const fs::path guard = folder / kProbeGuardFile;
  const fs::path marker = folder / kGpuDisabledFile;
  // The marker is written before the guard goes, so a stop between the two steps leaves both
  // files, which still means off. A marker already there is left alone and keeps its first reason.
  if (file_exists(guard) && !file_exists(marker)) {
    write_whole(marker, kUnfinishedProbeText);
    remove_file(guard);
    kWhisperLog.warn("{}", kUnfinishedProbeText);
  }
  if (!file_exists(marker)) return false;
  if (const auto reason = read_whole(marker)) {
    kWhisperLog.warn("GPU backend disabled for this install: {}", text::trim_white_space(utf8::sanitize(*reason)));
  } else {
    kWhisperLog.warn("GPU backend disabled for this install");
  }
  return true;
}

}  // namespace

void GpuStartWatch::withdraw_unfinished() {
  // The lock is held until the path is cleared, so the file removal and the change of state belong
  // together. A second call finds no path and does nothing.
  auto guard = guard_.lock();
  if (!*guard) return;
  remove_file(**guard);
  kWhisperLog.info("The program ended during the GPU start; the GPU stays on for the next one");
  guard->reset();
}

BackendChoice gpu_backend_choice(std::string_view library_name, std::int32_t device) {
  std::string name = text::ascii_lowercase(library_name);
  return {name, "whisper-" + name, device, true};
}

BackendChoice cpu_backend_choice() { return {"cpu", "whisper-cpu", 0, false}; }

bool env_switch_set(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return false;
  const std::string_view text(value);
  // Any other value, such as "0" or "yes", counts as not set, just like a missing variable.
  return text == "1" || text::ascii_lowercase(text) == "true";
}

std::optional<fs::path> default_probe_folder() {
  const auto data = platform::paths::app_data_folder();
  if (!data) return std::nullopt;
  return *data / "runtime" / "whisper";
}

bool gpu_start_allowed(const fs::path& folder, bool has_gpu) {
  // The order matches run_backend_probe: with both switches set the GPU stays off, and the forcing
  // switch skips the files.
  if (!has_gpu || env_switch_set(kDisableGpuVariable)) return false;
  if (env_switch_set(kForceGpuVariable)) return true;
  // A guard left behind becomes the marker at the load.
  return !file_exists(folder / kProbeGuardFile) && !file_exists(folder / kGpuDisabledFile);
}

void turn_gpu_off(const fs::path& folder, std::string_view reason) {
  make_folder(folder);
  // The marker lasts until a GPU attempt succeeds, and while it exists only the forcing switch
  // leads to such an attempt. A reason written earlier is replaced.
  write_whole(folder / kGpuDisabledFile, reason);
  kWhisperLog.warn("GPU backend disabled for this install: {}", reason);
}

std::expected<void, engine::EngineFailure> run_backend_probe(const std::optional<ProbeFiles>& files,
                                                             const BackendAttempt& attempt,
                                                             const std::optional<BackendChoice>& gpu) {
  const std::optional<fs::path> data_folder = files ? std::optional<fs::path>(files->folder) : std::nullopt;
  bool try_gpu = true;
  if (!gpu) {
    kWhisperLog.info("No GPU back end on this machine; the CPU serves recognition");
    try_gpu = false;
  } else if (env_switch_set(kDisableGpuVariable)) {
    kWhisperLog.warn("FERROWHISTLE_DISABLE_GPU is set; forcing CPU backend");
    try_gpu = false;
  } else if (!env_switch_set(kForceGpuVariable) && data_folder) {
    // Reached only without the forcing switch, so a forced start neither reads the old marker nor
    // is stopped by it.
    try_gpu = !gpu_disabled_by_probe_files(*data_folder);
  }

  if (try_gpu) {
    if (files) {
      make_folder(*data_folder);
      // The guard has to be written before the attempt: if the process dies inside it, none of the
      // code below runs and this file is the only trace.
      write_whole(*data_folder / kProbeGuardFile, "probing " + gpu->backend + "\n");
      files->watch.attempt_started(*data_folder / kProbeGuardFile);
    }
    auto result = attempt(*gpu);
    // The watch is told on success and on failure alike, before the files are settled; from here
    // the guard is this function's to remove.
    if (files) files->watch.attempt_ended();
    if (result) {
      if (data_folder) {
        remove_file(*data_folder / kProbeGuardFile);
        // Success also clears an old marker, which is how a forced start turns the GPU back on for
        // later launches.
        remove_file(*data_folder / kGpuDisabledFile);
      }
      return result;
    }
    const std::string reason = result.error().display();
    kWhisperLog.warn("Whisper GPU backend {} failed during init/warmup: {}. Falling back to CPU.", gpu->backend,
                     reason);
    if (data_folder) {
      make_folder(*data_folder);
      // Marker first, guard second: a stop in between still leaves the GPU off. Without probe
      // files the failure is not remembered, and the next load tries the GPU again.
      write_whole(*data_folder / kGpuDisabledFile, reason);
      remove_file(*data_folder / kProbeGuardFile);
    }
  }

  // The caller gets the CPU's result even after a GPU failure, whose reason is then found only in
  // the log and the marker.
  auto result = attempt(cpu_backend_choice());
  // A guard can still be here when a marker already existed, since that check leaves it in place.
  // The marker stays, so the GPU remains off.
  if (result && data_folder) remove_file(*data_folder / kProbeGuardFile);
  return result;
}

}  // namespace ferrowhistle::whisper
