#pragma once
// What the core needs of the desktop shell: events to pages, script calls into a page and the
// three windows. The Qt shell implements it; tests use MemoryShell.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace ferrowhistle::platform {

// The three windows' labels.
inline constexpr std::string_view kMainWindow = "main";
inline constexpr std::string_view kOverlayWindow = "overlay";
inline constexpr std::string_view kRecallWindow = "recall";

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
};

}  // namespace ferrowhistle::platform
