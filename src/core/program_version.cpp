/*
 * Hands out the compiled-in version and builds lines such as "Ferrowhistle 1.4.0" from a version
 * text.
 */
#include "core/program_version.h"

#include "core/program_version_text.h"

namespace ferrowhistle::core {

std::string_view program_version() { return FW_PROGRAM_VERSION; }

std::string version_line(std::string_view version) { return "Ferrowhistle " + std::string(version); }

}  // namespace ferrowhistle::core
