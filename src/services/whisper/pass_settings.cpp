#include "services/whisper/pass_settings.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>

#include "util/trim.h"
#include "util/utf8.h"

namespace ferrowhistle::whisper {

unsigned configured_processor_count() {
  const long count = sysconf(_SC_NPROCESSORS_CONF);
  return count > 0 ? static_cast<unsigned>(count) : 1U;
}

int pass_thread_count(unsigned processors, ThreadShare share) {
  const long n = static_cast<long>(std::max(processors, 1U));
  long threads = n;
  if (share == ThreadShare::AllButOne) threads = n - 1;
  if (share == ThreadShare::Half) threads = n / 2;
  return static_cast<int>(std::max(threads, 1L));
}

std::string pass_language(bool multilingual, std::string_view engine_language) {
  if (!multilingual) return "en";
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
