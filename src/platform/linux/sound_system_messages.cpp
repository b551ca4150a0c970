/*
 * Sends what ALSA and JACK would print to the program's log at debug level. One call installs
 * process-wide handlers, which the two libraries then call with their messages.
 */
#include "platform/linux/sound_system_messages.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "core/log.h"

namespace ferrowhistle::platform {
namespace {

constexpr log::Logger kLog{"ferrowhistle::platform::sound_system"};

void on_alsa_message(const char* file, int line, const char* function, int error, const char* format, ...) {
  // Checked first, so that probing costs no formatting while debug records are off.
  if (!log::enabled(log::Level::debug)) return;
  // Longer messages are cut to 1023 characters, as vsnprintf keeps room for the terminator.
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  // Zero means the message carries no error code, so there is nothing for snd_strerror to explain.
  if (error != 0) {
    kLog.debug("ALSA {}:{} ({}): {}: {}", file, line, function, text, snd_strerror(error));
  } else {
    kLog.debug("ALSA {}:{} ({}): {}", file, line, function, text);
  }
}

void on_jack_message(const char* text) { kLog.debug("JACK: {}", text); }

}  // namespace

void route_sound_system_messages() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Set by the program before its threads start; here only for a user of the library that did not.
    if (std::getenv("JACK_NO_START_SERVER") == nullptr) ::setenv("JACK_NO_START_SERVER", "1", 0);
    snd_lib_error_set_handler(on_alsa_message);
    jack_set_error_function(on_jack_message);
    jack_set_info_function(on_jack_message);
  });
}

}  // namespace ferrowhistle::platform
