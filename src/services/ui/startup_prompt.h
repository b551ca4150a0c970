#pragma once
// The accessibility prompt at start is offered once per run, however often the pages ask.
#include <atomic>

namespace ferrowhistle::ui {

class StartupPrompt {
 public:
  // True for the first call of the run only.
  bool first_ask() { return !asked_.exchange(true); }

 private:
  std::atomic<bool> asked_{false};
};

}  // namespace ferrowhistle::ui
