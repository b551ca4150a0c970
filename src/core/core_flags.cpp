/*
 * Defines process-wide state: the auto-paste and legal-citation switches start on, the counters at
 * zero, and the update version empty.
 */
#include "core/core_flags.h"

namespace ferrowhistle::flags {

std::atomic<bool> auto_paste_enabled{true};
std::atomic<bool> tray_auto_paste_on{true};
std::atomic<bool> legal_citations_enabled{true};
std::atomic<bool> take_processing{false};
std::atomic<std::uint64_t> take_sequence{0};
std::atomic<std::uint64_t> live_typing_pending{0};
Guarded<std::optional<std::string>> update_available_version;
std::atomic<bool> startup_prompt_done{false};

}  // namespace ferrowhistle::flags
