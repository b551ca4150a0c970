#pragma once
// What the program sets in its own environment for the libraries it loads: JACK must not start a
// sound server of its own, and the webview's Chromium gets its flags. Changing the environment
// while another thread reads it can read freed memory, so the program's entry sets it before its
// first thread starts (it answers presses on threads of its own while the program's library loads),
// and the program, settling it again for a start without the entry, changes nothing already set.
#include <string>
#include <string_view>

namespace ferrowhistle::platform {

inline constexpr std::string_view kWebviewFlagsVariable = "QTWEBENGINE_CHROMIUM_FLAGS";

// The given Chromium flags plus what they lack: Chromium's own logging limited to fatal errors
// (unless the flags set a log level or ask for logging) and, without a GPU, "--disable-gpu".
std::string webview_chromium_flags(std::string_view given, bool gpu_available);

// Whether a GPU render node (/dev/dri/renderD*) can be opened by this user.
bool gpu_render_node_available();

// Sets what is not set yet; a variable that holds what it should already is left untouched.
void settle_program_environment();

}  // namespace ferrowhistle::platform
