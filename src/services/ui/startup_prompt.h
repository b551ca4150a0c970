#pragma once
// The accessibility prompt at start is offered once per run, however often the pages ask.
#include <atomic>

namespace ferrowhistle::platform {
class Accessibility;
}  // namespace ferrowhistle::platform

namespace ferrowhistle::ui {

class StartupPrompt {
 public:
  // True for the first call of the run only.
  bool first_ask() { return !asked_.exchange(true); }

  // Whether the program may type into other programs. The run's first call asks the user for that
  // access when it is missing, unless onboarding is still under way.
  bool check_accessibility(platform::Accessibility& accessibility, bool onboarding_complete);

 private:
  std::atomic<bool> asked_{false};
};

}  // namespace ferrowhistle::ui
