#pragma once
// What the program sets in its own environment for the libraries it loads: JACK must not start a
// sound server of its own, ggml takes no back end from GGML_BACKEND_PATH, and the webview's
// Chromium gets its flags. Changing the environment while another thread reads it can read freed
// memory, so the program's entry sets it before its first thread starts (it answers presses on
// threads of its own while the program's library loads), and the program, settling it again for a
// start without the entry, changes nothing already set.
#include <optional>
#include <string>
#include <string_view>

namespace ferrowhistle::platform {

inline constexpr std::string_view kWebviewFlagsVariable = "QTWEBENGINE_CHROMIUM_FLAGS";

// The given Chromium flags plus what they lack: Chromium's own logging limited to fatal errors
// (unless the flags set a log level or ask for logging) and, without a GPU, "--disable-gpu".
std::string webview_chromium_flags(std::string_view given, bool gpu_available);

// Whether a GPU render node (/dev/dri/renderD*) can be opened by this user.
bool gpu_render_node_available();

// Whether the program has its windows draw the web view's frames in software rather than through
// OpenGL: the web view renders without a GPU ("--disable-gpu" among its flags) and the user chose no
// Qt Quick back end of their own (QT_QUICK_BACKEND empty). Without a GPU, OpenGL is Mesa's software
// renderer, which costs the processor several times as much for each frame of a window.
bool windows_draw_in_software(std::string_view chromium_flags, std::string_view chosen_quick_backend);
// The same for this process, as its environment is.
bool windows_draw_in_software();

// The one start the web view refuses, as a sentence: as root with its sandbox on (neither
// QTWEBENGINE_DISABLE_SANDBOX set nor --no-sandbox among its flags), where Chromium ends the
// process with a line only its own log shows. None when it starts.
std::optional<std::string> webview_refusal(bool root, bool sandbox_disabled, std::string_view chromium_flags);
// The same for this process, as its user and environment are.
std::optional<std::string> webview_refusal();

// Sets what is not set yet; a variable that holds what it should already is left untouched.
void settle_program_environment();

}  // namespace ferrowhistle::platform
