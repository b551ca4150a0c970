/*
 * Takes the place of real windows in a test: code under test calls it through Shell, and the test
 * then reads the logs or changes the state from outside. One mutex guards all of it, so both sides
 * may run on different threads.
 */
#pragma once
// A shell that records what the core asked of it, for tests.
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/shell.h"

namespace ferrowhistle::platform {

class MemoryShell final : public Shell {
 public:
  struct Event {
    std::string window;  // empty for "every window"
    std::string name;
    nlohmann::ordered_json payload;
  };
  struct Operation {
    std::string window;
    // A move is logged as "move", with x and y joined by a comma as the detail.
    std::string action;  // "show", "hide", "focus", "eval"
    std::string detail;
  };

  MemoryShell();

  void emit_all(std::string_view event, const nlohmann::ordered_json& payload) override;
  void emit_to(std::string_view window, std::string_view event, const nlohmann::ordered_json& payload) override;
  bool eval_script(std::string_view window, std::string_view script) override;
  bool window_exists(std::string_view window) override;
  void show_window(std::string_view window) override;
  void hide_window(std::string_view window) override;
  bool is_window_visible(std::string_view window) override;
  void focus_window(std::string_view window) override;
  bool window_has_focus(std::string_view window) override;
  std::optional<WindowPosition> window_position(std::string_view window) override;
  void move_window(std::string_view window, WindowPosition position) override;

  // Both logs are returned as copies, which stay unchanged while other threads go on recording.
  std::vector<Event> events();
  std::vector<Operation> operations();
  void remove_window(std::string_view window);
  // Another program takes the focus.
  void drop_focus();

 private:
  std::mutex mutex_;
  // std::less<> lets a string_view be looked up without building a string first.
  std::set<std::string, std::less<>> windows_;
  // Holds only windows that were moved.
  std::map<std::string, WindowPosition, std::less<>> positions_;
  std::set<std::string, std::less<>> visible_;
  std::string focused_;
  std::vector<Event> events_;
  std::vector<Operation> operations_;
};

}  // namespace ferrowhistle::platform
