/*
 * Turns a model path into a warmed-up engine on a back end that has proved it can run.
 * load_whisper_engine prepares the library, checks the file, then gives run_backend_probe a
 * callback that builds an engine for the choice it receives. create_whisper_engine does that
 * building and ends with a pass over silence, so a choice counts as working only after it has
 * computed something. Failures travel back as EngineFailure values.
 */
#include <fmt/format.h>
#include <ggml-backend.h>

#include <chrono>
#include <system_error>
#include <vector>

#include "services/engine/engine_log.h"
#include "services/whisper/model_file_check.h"
#include "services/whisper/whisper_engine.h"
#include "services/whisper/whisper_library.h"

namespace ferrowhistle::whisper {
namespace {

using engine::EngineError;
using engine::kWhisperLog;

EngineFailure model_load_failure(std::string detail) { return {EngineError::ModelLoad, std::move(detail)}; }

// The first GPU device among the loaded back ends; none where only the CPU back end loaded.
ggml_backend_dev_t first_gpu_device() {
  for (std::size_t i = 0; i < ggml_backend_dev_count(); ++i) {
    ggml_backend_dev_t device = ggml_backend_dev_get(i);
    const auto type = ggml_backend_dev_type(device);
    // Integrated and discrete GPUs count alike and the earlier one wins: in the order CPU,
    // integrated, discrete, the integrated one is returned.
    if (type == GGML_BACKEND_DEVICE_TYPE_GPU || type == GGML_BACKEND_DEVICE_TYPE_IGPU) return device;
  }
  return nullptr;
}

// The first GPU device, numbered as whisper.cpp numbers them.
std::optional<BackendChoice> available_gpu() {
  if (ggml_backend_dev_t device = first_gpu_device(); device != nullptr) {
    const char* library = ggml_backend_reg_name(ggml_backend_dev_backend_reg(device));
    // The description may be null, which the formatter does not accept as a string, hence the
    // substitute text below.
    const char* description = ggml_backend_dev_description(device);
    kWhisperLog.info("GPU device found: {} ({})", ggml_backend_dev_name(device),
                     description != nullptr ? description : "no description");
    // The 0 counts GPU devices only, not all ggml devices: with the CPU at ggml index 0 and the
    // GPU at index 1, the choice still carries 0.
    return gpu_backend_choice(library != nullptr ? library : "gpu", 0);
  }
  return std::nullopt;
}

}  // namespace

bool engine_starts_on_gpu(const std::filesystem::path& probe_folder) {
  // Has to come first: it registers the back ends that first_gpu_device looks through.
  prepare_whisper_library();
  return gpu_start_allowed(probe_folder, first_gpu_device() != nullptr);
}

PassResult<std::unique_ptr<WhisperEngine>> create_whisper_engine(std::string_view model_path,
                                                                 const BackendChoice& choice) {
  kWhisperLog.info("Whisper backend selected: {} [{}] (gpu={}, device={})", choice.backend, choice.engine_id,
                   choice.use_gpu, choice.device);
  // c_str() below would end at the first null byte and open a different, shorter path. For "ab", a
  // null byte and "cd", the reported index is 2.
  if (const std::size_t nul = model_path.find('\0'); nul != std::string_view::npos) {
    return std::unexpected(
        model_load_failure(fmt::format("A null byte was detected in a user-provided string. Index: {}", nul)));
  }
  // A string_view need not end in a null byte, so the C call gets a terminated copy.
  const std::string path(model_path);

  whisper_context_params params = whisper_context_default_params();
  params.use_gpu = choice.use_gpu;
  params.flash_attn = kFlashAttention;
  params.gpu_device = choice.device;
  // Loads the model without a decoding state. A null result stays null through adopt_context,
  // which makes the test below enough to catch a failed load.
  ContextHandle context = adopt_context(whisper_init_from_file_with_params_no_state(path.c_str(), params));
  if (!context) return std::unexpected(model_load_failure("Failed to create a new whisper context."));

  auto engine = std::make_unique<WhisperEngine>(choice, std::move(context));

  kWhisperLog.info("Warming up Whisper engine ({})...", choice.backend);
  const auto started = std::chrono::steady_clock::now();
  // kSampleRate samples make one second of audio.
  const std::vector<float> silence(kSampleRate, 0.0f);
  // On failure the new engine is destroyed here, together with its reference to the context.
  if (auto warm_up = engine->warm_up_pass(silence); !warm_up) return std::unexpected(warm_up.error());
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  kWhisperLog.info("Whisper warmup complete in {}ms via {}", elapsed.count(), choice.backend);
  engine->set_warm_up_ms(elapsed.count());
  return engine;
}

PassResult<void> find_model_file(std::string_view model_path) {
  std::error_code ec;
  const auto metadata = std::filesystem::status(std::filesystem::path(model_path), ec);
  if (ec || metadata.type() == std::filesystem::file_type::not_found) {
    return std::unexpected(model_load_failure(fmt::format("Model file not found: {}", model_path)));
  }
  return {};
}

PassResult<std::unique_ptr<WhisperEngine>> load_whisper_engine(std::string_view model_path,
                                                               const std::optional<ProbeFiles>& probe_files) {
  kWhisperLog.info("Loading Whisper model from {}", model_path);
  prepare_whisper_library();

  if (auto found = find_model_file(model_path); !found) return std::unexpected(found.error());
  const std::filesystem::path path(model_path);
  // A damaged file is refused before any back end is tried, so it cannot turn the GPU off.
  if (auto layout = check_model_file(path); !layout) {
    kWhisperLog.error("Model file {} is damaged: {}", model_path, layout.error());
    return std::unexpected(EngineFailure{EngineError::ModelDamaged, std::string(model_path)});
  }

  std::unique_ptr<WhisperEngine> engine;
  auto outcome = run_backend_probe(
      probe_files,
      [&](const BackendChoice& choice) -> std::expected<void, EngineFailure> {
        auto created = create_whisper_engine(model_path, choice);
        if (!created) return std::unexpected(created.error());
        // The callback reports only success or failure, so the engine leaves through this captured
        // variable. It is set after a successful warm-up only and stays null until then.
        engine = std::move(*created);
        return {};
      },
      available_gpu());
  if (!outcome) return std::unexpected(outcome.error());
  return engine;
}

}  // namespace ferrowhistle::whisper
