#pragma once
// The process-wide flags of the core that live outside AppState.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "util/guarded.h"

namespace ferrowhistle::flags {

extern std::atomic<bool> auto_paste_enabled;
extern std::atomic<bool> tray_auto_paste_on;
extern std::atomic<bool> legal_citations_enabled;
extern std::atomic<bool> take_processing;
extern std::atomic<std::uint64_t> take_sequence;
extern std::atomic<std::uint64_t> live_typing_pending;
extern Guarded<std::optional<std::string>> update_available_version;
extern std::atomic<bool> startup_prompt_done;

}  // namespace ferrowhistle::flags
