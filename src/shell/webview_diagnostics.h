#pragma once
// The webview's own diagnostics (Qt's messages, the engine's settings dump, Chromium's logging)
// belong in the program's log at debug level, not on the terminal; and on a display without a GPU
// the webview renders in software instead of probing for one.
#include <QtGlobal>

#include <optional>
#include <string>
#include <string_view>

#include "core/log.h"

namespace ferrowhistle::shell {

// The given Chromium flags plus what they lack: Chromium's own logging limited to fatal errors
// (unless the flags set a log level or ask for logging) and, without a GPU, "--disable-gpu".
std::string webview_chromium_flags(std::string_view given, bool gpu_available);

// Whether a GPU render node (/dev/dri/renderD*) can be opened by this user.
bool gpu_render_node_available();

// Where a Qt message goes in the log: warnings and below at debug, critical at warn, fatal at
// error.
log::Level qt_message_level(QtMsgType type);

// The one start the web view refuses, as a sentence: as root with its sandbox on (neither
// QTWEBENGINE_DISABLE_SANDBOX set nor --no-sandbox among its flags), where Chromium ends the
// process with a line only its own log shows. None when it starts.
std::optional<std::string> webview_refusal(bool root, bool sandbox_disabled, std::string_view chromium_flags);
// The same for this process, as its user and environment are.
std::optional<std::string> webview_refusal();

// Sets QTWEBENGINE_CHROMIUM_FLAGS. It changes the environment, so the program calls it before its
// first thread starts.
void set_webview_flags();

// Sends Qt's messages to the log. Call before the application object exists.
void route_webview_messages();

}  // namespace ferrowhistle::shell
