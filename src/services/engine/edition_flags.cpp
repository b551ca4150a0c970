/*
 * Defines the one atomic that the header's extern declaration refers to.
 */
#include "services/engine/edition_flags.h"

namespace ferrowhistle::engine {

std::atomic<bool> healthcare_edition_active{false};

}  // namespace ferrowhistle::engine
