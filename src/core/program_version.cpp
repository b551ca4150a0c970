#include "core/program_version.h"

#include <cstdio>
#include <cstdlib>

namespace ferrowhistle::core {

std::string_view program_version() { return FW_PROGRAM_VERSION; }

std::string version_line(std::string_view version) { return "Ferrowhistle " + std::string(version); }

void answer_version_request(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == kVersionArgument) {
    std::printf("%s\n", version_line(program_version()).c_str());
    std::exit(0);
  }
}

}  // namespace ferrowhistle::core
