/*
 * Derives a pass's thread count, language and error text; no state is kept, and only the processor
 * count asks the system.
 */
#include "services/whisper/pass_settings.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>

#include "platform/processors.h"
#include "util/trim.h"
#include "util/utf8.h"

namespace ferrowhistle::whisper {

unsigned recognition_processor_count() {
  const long configured = sysconf(_SC_NPROCESSORS_CONF);
  const unsigned cores = platform::physical_core_count();
  // A failed sysconf gives -1, so it serves as the upper bound only when positive: std::clamp
  // needs a high bound no lower than its low one.
  return configured > 0 ? std::clamp(cores, 1U, static_cast<unsigned>(configured)) : std::max(cores, 1U);
}

int pass_thread_count(unsigned processors, ThreadShare share) {
  const long n = static_cast<long>(std::max(processors, 1U));
  long threads = n;
  if (share == ThreadShare::AllButOne) threads = n - 1;
  if (share == ThreadShare::Half) threads = n / 2;
  // One processor gives 0 under AllButOne and Half, raised here to 1; five give 5, 4 or 2.
  return static_cast<int>(std::max(threads, 1L));
}

std::string pass_language(bool multilingual, std::string_view engine_language) {
  if (!multilingual) return "en";
  // Blankness is judged on a cleaned copy; any other language is returned as given.
  if (text::trim_white_space(utf8::sanitize(engine_language)).empty()) return "auto";
  return std::string(engine_language);
}

std::string whisper_failure_text(int code) {
  switch (code) {
    case -1:
      return "Failed to calculate the spectrogram for some reason.";
    case 7:
      return "Failed to run the encoder.";
    case 8:
      return "Failed to run the decoder.";
    default:
      return fmt::format("Generic whisper error. Varies depending on the function. Error code: {}", code);
  }
}

}  // namespace ferrowhistle::whisper
