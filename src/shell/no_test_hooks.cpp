// The shipped program: it answers no test call, whatever its environment holds. The test build of
// the program links test_hooks.cpp and window_test_hooks.cpp instead.
#include "shell/test_hooks.h"
#include "shell/window_test_hooks.h"

namespace ferrowhistle::shell {

bool test_hooks_enabled() { return false; }

std::optional<commands::CommandAnswer> handle_test_call(std::string_view, const nlohmann::json&, platform::Shell&,
                                                        TaskRuntime&, const WindowCloser&) {
  return std::nullopt;
}

std::optional<commands::CommandAnswer> handle_window_test_call(std::string_view, const nlohmann::json&,
                                                               const std::vector<std::unique_ptr<AppWindow>>&,
                                                               const tray::Tray&) {
  return std::nullopt;
}

}  // namespace ferrowhistle::shell
