#pragma once
// The core's view of the desktop shell, implemented with Qt. Callable from any thread: window
// work and page delivery happen on the GUI thread.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/shell.h"

namespace ferrowhistle::platform {
class SwayWindowPlacement;
}

namespace ferrowhistle::shell {

class AppWindow;

class QtShell final : public platform::Shell {
 public:
  // The windows are fixed for the life of the process and outlive the shell's users.
  explicit QtShell(std::map<std::string, AppWindow*, std::less<>> windows);
  ~QtShell() override;
  // On a Wayland desktop that places windows for the program when asked (sway), windows are placed
  // through it: a Wayland program cannot move its own windows.
  void place_through(std::unique_ptr<platform::SwayWindowPlacement> compositor);

  bool eval_script(std::string_view window, std::string_view script) override;
  bool window_exists(std::string_view window) override;
  std::expected<void, std::string> show_window(std::string_view window) override;
  std::expected<void, std::string> hide_window(std::string_view window) override;
  bool is_window_visible(std::string_view window) override;
  void focus_window(std::string_view window) override;
  bool window_has_focus(std::string_view window) override;
  bool set_window_position(std::string_view window, platform::PhysicalPosition position) override;
  std::optional<platform::PhysicalPosition> window_position(std::string_view window) override;
  std::optional<platform::PhysicalSize> window_outer_size(std::string_view window) override;
  std::optional<double> window_scale_factor(std::string_view window) override;
  std::optional<platform::Display> window_display(std::string_view window) override;
  void center_window(std::string_view window) override;
  std::optional<platform::PhysicalPosition> cursor_position() override;
  std::vector<platform::Display> displays() override;
  std::optional<platform::Display> main_display() override;
  void activate_program() override;
  std::expected<void, std::string> run_on_main_thread(std::function<void()> work) override;

 protected:
  void deliver_all(const pages::EventDescription& event, const nlohmann::ordered_json& payload) override;
  void deliver_to(std::string_view window, const pages::EventDescription& event,
                  const nlohmann::ordered_json& payload) override;

 private:
  AppWindow* find(std::string_view window) const;

  std::map<std::string, AppWindow*, std::less<>> windows_;
  std::unique_ptr<platform::SwayWindowPlacement> compositor_;
};

// Runs work on the GUI thread: at once when called there, else queued.
void on_gui_thread(std::function<void()> work);

}  // namespace ferrowhistle::shell
