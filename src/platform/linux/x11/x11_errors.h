#pragma once
// X reports failed requests asynchronously through one process-wide error handler, whose default
// ends the process. Every X connection of the program goes through this one instead: it never
// exits, and remembers the last error per connection so a caller can check after XSync.
#include <X11/Xlib.h>

namespace ferrowhistle::platform::x11_errors {

// Installs the handler once; safe to call from any thread, any number of times.
void install();
// The last error code reported for this display since the previous call (0 for none).
int take_error(Display* display);

}  // namespace ferrowhistle::platform::x11_errors
