#pragma once
// Shared set-up for code that drives whisper.cpp directly in tests and benchmarks. Header-only so
// that only binaries which link fw::whisper_deps (and so get the private loader) include it.
#include <ggml-backend.h>
#include <ggml.h>
#include <whisper.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace ferrowhistle::test {

// whisper.cpp and ggml log through one process-wide callback. Keep their text out of the test
// output but at hand, so that a failing test can show why the library refused.
class WhisperLog {
 public:
  static WhisperLog& instance() {
    static WhisperLog log;
    return log;
  }
  std::string text() const {
    std::lock_guard lock(mutex_);
    return text_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    text_.clear();
  }

 private:
  WhisperLog() {
    whisper_log_set(&WhisperLog::append, this);
    ggml_log_set(&WhisperLog::append, this);
  }
  static void append(ggml_log_level, const char* text, void* self) {
    auto* log = static_cast<WhisperLog*>(self);
    std::lock_guard lock(log->mutex_);
    if (log->text_.size() < kLimit && text != nullptr) log->text_ += text;
  }
  static constexpr std::size_t kLimit = 64 * 1024;
  mutable std::mutex mutex_;
  std::string text_;
};

// Quiets the libraries and registers ggml's CPU back end; call before the first model load.
inline void prepare_whisper() {
  static std::once_flag once;
  std::call_once(once, [] {
    WhisperLog::instance();
    constexpr std::string_view backend_dir = FW_GGML_BACKEND_DIR;
    if (backend_dir.empty()) {
      ggml_backend_load_all();
    } else {
      ggml_backend_load_all_from_path(backend_dir.data());
    }
  });
}

struct WhisperContextFree {
  void operator()(whisper_context* ctx) const { whisper_free(ctx); }
};
struct WhisperStateFree {
  void operator()(whisper_state* state) const { whisper_free_state(state); }
};
using WhisperContext = std::unique_ptr<whisper_context, WhisperContextFree>;
using WhisperState = std::unique_ptr<whisper_state, WhisperStateFree>;

// Loads a model on the CPU without a decoding state; null when whisper.cpp refuses the file.
inline WhisperContext load_whisper_model(const std::string& path) {
  prepare_whisper();
  auto params = whisper_context_default_params();
  params.use_gpu = false;
  return WhisperContext(whisper_init_from_file_with_params_no_state(path.c_str(), params));
}

// Greedy decoding with nothing printed and a fixed thread count, so runs are repeatable.
inline whisper_full_params quiet_full_params(int threads) {
  auto params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
  params.n_threads = threads;
  params.print_progress = false;
  params.print_realtime = false;
  params.print_special = false;
  params.print_timestamps = false;
  params.language = "en";
  params.no_context = true;
  return params;
}

}  // namespace ferrowhistle::test
