/*
 * Reads the idle-unload switch from the environment, with the parsing apart from the lookup.
 */
#include "services/engine_init/engine_lifecycle.h"

#include <cstdlib>
#include <string_view>

#include "util/text_case.h"
#include "util/trim.h"
#include "util/utf8.h"

namespace ferrowhistle::engine_init {

bool idle_unload_disabled_from_env(const char* value) {
  if (value == nullptr) return true;
  std::string_view text(value);
  if (!utf8::is_valid(text)) return true;
  // Case and outer spaces don't count: " Yes " disables unloading, while "0" or "on" leaves it
  // enabled.
  const std::string lowered = text::ascii_lowercase(text::trim_white_space(text));
  return lowered == "true" || lowered == "yes" || lowered == "1";
}

bool idle_unload_disabled_at_start() {
  return idle_unload_disabled_from_env(std::getenv("FERROWHISTLE_DISABLE_IDLE_UNLOAD"));
}

}  // namespace ferrowhistle::engine_init
