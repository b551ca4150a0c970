// A program whose error output a library floods, as PortAudio flooded the program's for a
// microphone pulled out: its log (the file named as its first argument) set up as the program's
// is, the four lines PortAudio printed as many times as the second argument says, a last line, and
// the end at once.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/logging_setup.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  ferrowhistle::log::setup_logging(std::filesystem::path(argv[1]));
  const long times = std::atol(argv[2]);
  for (long i = 0; i < times; ++i) {
    std::fputs(
        "Expression 'alsa_snd_pcm_start( stream->capture.pcm )' failed in 'src/hostapi/alsa/pa_linux_alsa.c', line: "
        "2929\n",
        stderr);
    std::fputs("Expression 'AlsaStart( stream, 0 )' failed in 'src/hostapi/alsa/pa_linux_alsa.c', line: 3241\n",
               stderr);
    std::fputs("Expression 'AlsaRestart( self )' failed in 'src/hostapi/alsa/pa_linux_alsa.c', line: 3313\n", stderr);
    std::fputs(
        "Expression 'PaAlsaStream_HandleXrun( self )' failed in 'src/hostapi/alsa/pa_linux_alsa.c', line: 3950\n",
        stderr);
  }
  std::fputs("the last line before the end\n", stderr);
  std::fflush(stderr);
  return 0;
}
