/*
 * Prepares environment variables for the loaded libraries and answers questions about how the web
 * view will start. settle_program_environment() reads the given flags, probes for a GPU, has
 * webview_chromium_flags() add what is lacking and writes the result back. The overloads without
 * parameters read this process's user or environment and pass the values to the overloads that
 * decide, which depend on their arguments alone.
 */
#include "platform/program_environment.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace ferrowhistle::platform {
namespace {

// Matches whole flags, with or without a value. "--log-level=0" contains "--log-level", but
// "--disable-gpu-compositing" does not contain "--disable-gpu": the match ends at index 13, where
// a '-' follows.
bool has_flag(std::string_view flags, std::string_view flag) {
  std::size_t at = 0;
  while ((at = flags.find(flag, at)) != std::string_view::npos) {
    const std::size_t end = at + flag.size();
    const bool starts = at == 0 || flags[at - 1] == ' ';
    const bool ends = end == flags.size() || flags[end] == ' ' || flags[end] == '=';
    if (starts && ends) return true;
    // A partial match is skipped and the search goes on, because the real flag may come later in
    // the string.
    at = end;
  }
  return false;
}

void append(std::string& flags, std::string_view flag) {
  if (!flags.empty()) flags.push_back(' ');
  flags += flag;
}

}  // namespace

std::string webview_chromium_flags(std::string_view given, bool gpu_available) {
  // The given flags stay in front, unchanged. Empty flags without a GPU become "--log-level=3
  // --disable-gpu --disable-background-timer-throttling".
  std::string flags(given);
  if (!has_flag(flags, "--log-level") && !has_flag(flags, "--enable-logging")) append(flags, "--log-level=3");
  if (!gpu_available && !has_flag(flags, "--disable-gpu")) append(flags, "--disable-gpu");
  // A hidden window's page still runs the shortcut takes: its timers keep their time.
  if (!has_flag(flags, "--disable-background-timer-throttling")) append(flags, "--disable-background-timer-throttling");
  return flags;
}

std::optional<std::string> webview_refusal(bool root, bool sandbox_disabled, std::string_view chromium_flags) {
  // Any one of the three lets the start go ahead: not being root, the sandbox variable, or the
  // flag.
  if (!root || sandbox_disabled || has_flag(chromium_flags, "--no-sandbox")) return std::nullopt;
  return "Ferrowhistle cannot start as root: its web view does not run as root with its sandbox on. Start "
         "Ferrowhistle as your own user, or set QTWEBENGINE_DISABLE_SANDBOX=1 to run it without that sandbox.";
}

std::optional<std::string> webview_refusal() {
  const char* flags = std::getenv(std::string(kWebviewFlagsVariable).c_str());
  // Only the variable's presence is tested, so an empty value counts as set too. The effective
  // user decides, not the one who started the program.
  return webview_refusal(::geteuid() == 0, std::getenv("QTWEBENGINE_DISABLE_SANDBOX") != nullptr,
                         flags != nullptr ? flags : "");
}

bool windows_draw_in_software(std::string_view chromium_flags, std::string_view chosen_quick_backend) {
  // A back end the user named wins, even when the GPU is disabled.
  return chosen_quick_backend.empty() && has_flag(chromium_flags, "--disable-gpu");
}

bool windows_draw_in_software() {
  const char* flags = std::getenv(std::string(kWebviewFlagsVariable).c_str());
  const char* backend = std::getenv("QT_QUICK_BACKEND");
  return windows_draw_in_software(flags != nullptr ? flags : "", backend != nullptr ? backend : "");
}

bool gpu_render_node_available() {
  std::error_code error;
  // With the error code given, a missing /dev/dri yields an empty range instead of an exception,
  // and the answer is false.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    // The folder also holds other nodes such as card0; only a render node open to both reading and
    // writing counts.
    if (entry.path().filename().string().starts_with("renderD") && ::access(entry.path().c_str(), R_OK | W_OK) == 0) {
      return true;
    }
  }
  return false;
}

void settle_program_environment() {
  // Probing for an input device must not start an audio server behind the user's back.
  if (std::getenv("JACK_NO_START_SERVER") == nullptr) ::setenv("JACK_NO_START_SERVER", "1", 0);
  // The speech library would also load a back end this variable names; the program takes its own.
  if (std::getenv("GGML_BACKEND_PATH") != nullptr) ::unsetenv("GGML_BACKEND_PATH");
  const std::string variable(kWebviewFlagsVariable);
  const char* given = std::getenv(variable.c_str());
  const std::string flags = webview_chromium_flags(given != nullptr ? given : "", gpu_render_node_available());
  // Flags that are already complete come back identical, so a second run with the same GPU answer
  // does not write to the environment.
  if (given == nullptr || flags != given) ::setenv(variable.c_str(), flags.c_str(), 1);
}

}  // namespace ferrowhistle::platform
