#pragma once
// Choosing the back end for a model load. A GPU attempt that crashes the process must not crash
// every later launch too: a guard file is written just before the attempt and removed after it,
// so a guard found at start means the previous attempt never finished, and the GPU then stays
// off for this installation (the marker file) until a forced GPU start succeeds.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "services/engine/engine_error.h"
#include "util/guarded.h"

namespace ferrowhistle::whisper {

struct BackendChoice {
  std::string backend;    // the GPU back end's name ("metal", "vulkan", "cuda" …) or "cpu"
  std::string engine_id;  // "whisper-" and the back end's name
  std::int32_t device = 0;
  bool use_gpu = false;
};

// The choice for a GPU back end by its library name ("Vulkan" gives "vulkan" and
// "whisper-vulkan") and its number among the GPU devices.
BackendChoice gpu_backend_choice(std::string_view library_name, std::int32_t device);
BackendChoice cpu_backend_choice();

inline constexpr std::string_view kProbeGuardFile = "whisper_gpu_probe.guard";
inline constexpr std::string_view kGpuDisabledFile = "whisper_gpu_disabled.txt";
inline constexpr std::string_view kUnfinishedProbeText =
    "Previous launch did not complete GPU initialization; forcing CPU fallback.";
inline constexpr const char* kDisableGpuVariable = "FERROWHISTLE_DISABLE_GPU";
inline constexpr const char* kForceGpuVariable = "FERROWHISTLE_FORCE_GPU";

// Set when the value is exactly "1" or "true" in any ASCII letter case.
bool env_switch_set(const char* name);

// The folder of the probe files: runtime/whisper in the application-data folder.
std::optional<std::filesystem::path> default_probe_folder();

// Knows the guard file of the GPU attempt under way, if any.
class GpuStartWatch {
 public:
  GpuStartWatch() = default;
  GpuStartWatch(const GpuStartWatch&) = delete;
  GpuStartWatch& operator=(const GpuStartWatch&) = delete;

  void attempt_started(std::filesystem::path guard) { guard_.set(std::move(guard)); }
  void attempt_ended() { guard_.set(std::nullopt); }

  // Removes the guard of a GPU attempt still under way. The program calls it when it ends in
  // order: a start the user stopped did not crash the GPU and must not turn it off.
  void withdraw_unfinished();

 private:
  Guarded<std::optional<std::filesystem::path>> guard_;
};

// Where the probe files are kept, and the watch told of each GPU attempt.
struct ProbeFiles {
  std::filesystem::path folder;
  GpuStartWatch& watch;
};

// Whether a load would start on the GPU: the machine has one (`has_gpu`) and neither a switch
// nor the probe files in `folder` turn it off. Reads only, so that the model can be chosen first.
bool gpu_start_allowed(const std::filesystem::path& folder, bool has_gpu);

// Turns the GPU off for this installation, as a GPU start that failed does (the marker in
// `folder`, naming `reason`): for an engine on it that stopped answering during a recognition.
void turn_gpu_off(const std::filesystem::path& folder, std::string_view reason);

// Creates an engine with one back end; on success the caller's callable keeps it.
using BackendAttempt = std::function<std::expected<void, engine::EngineFailure>(const BackendChoice&)>;

// Tries `gpu` when the machine has a GPU back end (`gpu` present) and the switches and the probe
// files allow it, then the CPU. Without probe files no file is read or written. The result is
// the CPU attempt's when the GPU was not used.
std::expected<void, engine::EngineFailure> run_backend_probe(const std::optional<ProbeFiles>& files,
                                                             const BackendAttempt& attempt,
                                                             const std::optional<BackendChoice>& gpu);

}  // namespace ferrowhistle::whisper
