#include "core/program_version.h"

namespace ferrowhistle::core {

std::string_view program_version() { return FW_PROGRAM_VERSION; }

}  // namespace ferrowhistle::core
