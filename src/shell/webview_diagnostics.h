#pragma once
// The webview's own diagnostics (Qt's messages, the engine's settings dump, Chromium's logging)
// belong in the program's log at debug level, not on the terminal; and on a display without a GPU
// the webview renders in software instead of probing for one (its flags: platform/program_environment.h).
#include <QtGlobal>

#include "core/log.h"

namespace ferrowhistle::shell {

// Where a Qt message goes in the log: warnings and below at debug, critical at warn, fatal at
// error.
log::Level qt_message_level(QtMsgType type);

// Sends Qt's messages to the log. Call before the application object exists.
void route_webview_messages();

}  // namespace ferrowhistle::shell
