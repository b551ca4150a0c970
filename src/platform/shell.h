#pragma once
// What the core needs of the desktop shell: events to pages, script calls into a page and the
// three windows. The Qt shell implements it; tests use MemoryShell.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace ferrowhistle::platform {

// The three windows' labels.
inline constexpr std::string_view kMainWindow = "main";
inline constexpr std::string_view kOverlayWindow = "overlay";
inline constexpr std::string_view kRecallWindow = "recall";

// A window's outer position on the desktop.
struct WindowPosition {
  int x = 0;
  int y = 0;
  bool operator==(const WindowPosition&) const = default;
};

class Shell {
 public:
  virtual ~Shell() = default;
  // Delivers an event to every window's page.
  virtual void emit_all(std::string_view event, const nlohmann::ordered_json& payload) = 0;
  // Delivers an event to one window's page.
  virtual void emit_to(std::string_view window, std::string_view event, const nlohmann::ordered_json& payload) = 0;
  // Runs script in a window's page; false when the window does not exist.
  virtual bool eval_script(std::string_view window, std::string_view script) = 0;
  virtual bool window_exists(std::string_view window) = 0;
  virtual void show_window(std::string_view window) = 0;
  virtual void hide_window(std::string_view window) = 0;
  virtual bool is_window_visible(std::string_view window) = 0;
  virtual void focus_window(std::string_view window) = 0;
  virtual bool window_has_focus(std::string_view window) = 0;
  // Nothing when the window does not exist or its position cannot be read.
  virtual std::optional<WindowPosition> window_position(std::string_view window) = 0;
  virtual void move_window(std::string_view window, WindowPosition position) = 0;
};

}  // namespace ferrowhistle::platform
