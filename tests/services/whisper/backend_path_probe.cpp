// Starts as the program does and registers ggml's back ends, then ends. With the argument
// "unguarded" it skips the program's first step, to show what the environment alone would load.
#include <string_view>

#include "services/whisper/whisper_library.h"

int main(int argc, char** argv) {
  if (argc < 2 || std::string_view(argv[1]) != "unguarded") ferrowhistle::whisper::ignore_backend_path_variable();
  ferrowhistle::whisper::prepare_whisper_library();
  return 0;
}
