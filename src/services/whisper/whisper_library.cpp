#include "services/whisper/whisper_library.h"

#include <ggml-backend.h>
#include <ggml.h>
#include <whisper.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "services/engine/engine_log.h"

namespace ferrowhistle::whisper {
namespace {

using engine::kWhisperLog;

// The libraries chat at info level while loading; that belongs in our debug level.
log::Level program_level(ggml_log_level level) {
  switch (level) {
    case GGML_LOG_LEVEL_ERROR:
      return log::Level::err;
    case GGML_LOG_LEVEL_WARN:
      return log::Level::warn;
    case GGML_LOG_LEVEL_DEBUG:
      return log::Level::trace;
    default:
      return log::Level::debug;
  }
}

// The libraries write a record in pieces (CONT continues the previous one); one line of ours per
// finished line of theirs.
void route_library_log(ggml_log_level level, const char* text, void*) {
  thread_local std::string pending;
  thread_local log::Level pending_level = log::Level::debug;
  if (text == nullptr) return;
  if (pending.empty() && level != GGML_LOG_LEVEL_CONT) pending_level = program_level(level);
  pending += text;
  if (pending.empty() || pending.back() != '\n') return;
  std::string_view line(pending);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (!line.empty() && log::enabled(pending_level)) log::emit(kWhisperLog.target(), pending_level, line);
  pending.clear();
}

// The private prefix's back ends where the build has them, else the folder of the program.
std::string own_backend_folder() {
  constexpr std::string_view built_in = FW_GGML_BACKEND_DIR;
  if (!built_in.empty()) return std::string(built_in);
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : program.parent_path().string();
}

}  // namespace

void ignore_backend_path_variable() {
  // Changing the environment while other threads run is unsafe: only when there is something to drop.
  if (std::getenv("GGML_BACKEND_PATH") != nullptr) ::unsetenv("GGML_BACKEND_PATH");
}

void prepare_whisper_library() {
  static std::once_flag once;
  std::call_once(once, [] {
    whisper_log_set(&route_library_log, nullptr);
    ggml_log_set(&route_library_log, nullptr);
    // Without a folder ggml would search the working folder too.
    const std::string folder = own_backend_folder();
    if (!folder.empty()) ggml_backend_load_all_from_path(folder.c_str());
  });
}

}  // namespace ferrowhistle::whisper
