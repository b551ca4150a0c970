/*
 * Reports whether the program can reach other programs, and on the run's first call may also ask
 * the user for that access.
 */
#include "services/ui/startup_prompt.h"

#include "core/log.h"
#include "platform/desktop_services.h"

namespace ferrowhistle::ui {
namespace {

constexpr log::Logger kLog{"ferrowhistle::commands::core"};

}  // namespace

bool StartupPrompt::check_accessibility(platform::Accessibility& accessibility, bool onboarding_complete) {
  // The first call is used up even when onboarding defers the question; later calls only report.
  const bool first_call = first_ask();
  bool trusted = accessibility.can_reach_other_programs();
  if (first_call) {
    const bool deferred = !onboarding_complete;
    kLog.info("Startup check for typing into other apps deferred: {}", deferred);
    if (!trusted && !deferred) trusted = accessibility.ask_for_access();
  }
  return trusted;
}

}  // namespace ferrowhistle::ui
