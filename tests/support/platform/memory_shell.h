#pragma once
// A shell that records what the core asked of it, for tests. Screens, the pointer, window sizes
// and failures are set by the test. Every event is held to the declared ones and its payload to its
// declared type: an event or a payload the pages' generated types do not describe fails the test
// that sent it.
#include <deque>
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
    std::string action;  // "show", "hide", "focus", "eval", "move", "center", "activate"
    std::string detail;  // the script of "eval", "x,y" of "move"
  };

  MemoryShell();

  bool eval_script(std::string_view window, std::string_view script) override;
  bool window_exists(std::string_view window) override;
  std::expected<void, std::string> show_window(std::string_view window) override;
  std::expected<void, std::string> hide_window(std::string_view window) override;
  bool is_window_visible(std::string_view window) override;
  void focus_window(std::string_view window) override;
  bool window_has_focus(std::string_view window) override;
  bool set_window_position(std::string_view window, PhysicalPosition position) override;
  std::optional<PhysicalPosition> window_position(std::string_view window) override;
  std::optional<PhysicalSize> window_outer_size(std::string_view window) override;
  std::optional<double> window_scale_factor(std::string_view window) override;
  std::optional<Display> window_display(std::string_view window) override;
  void center_window(std::string_view window) override;
  std::optional<PhysicalPosition> cursor_position() override;
  std::vector<Display> displays() override;
  std::optional<Display> main_display() override;
  void activate_program() override;
  std::expected<void, std::string> run_on_main_thread(std::function<void()> work) override;

  std::vector<Event> events();
  std::vector<Operation> operations();
  // The scripts run in one window, in order.
  std::vector<std::string> scripts(std::string_view window);
  void clear_records();
  void remove_window(std::string_view window);
  // Another program takes the focus.
  void drop_focus();

  void set_displays(std::vector<Display> displays, std::optional<Display> main);
  void set_cursor(std::optional<PhysicalPosition> position);
  void set_window_display(std::string_view window, std::optional<Display> display);
  void set_window_size(std::string_view window, std::optional<PhysicalSize> size);
  void set_window_scale(std::string_view window, std::optional<double> scale);
  // The next show or hide of the window fails with this text (nothing: they work again).
  void fail_show(std::string_view window, std::optional<std::string> error);
  void fail_hide(std::string_view window, std::optional<std::string> error);
  // Main-thread work: run at once (the default), refused with a text, or held until run_main_work.
  void refuse_main_thread(std::optional<std::string> error);
  void hold_main_thread(bool hold);
  void run_main_work();
  std::size_t held_main_work();

 protected:
  void deliver_all(const pages::EventDescription& event, const nlohmann::ordered_json& payload) override;
  void deliver_to(std::string_view window, const pages::EventDescription& event,
                  const nlohmann::ordered_json& payload) override;

 private:
  void record(std::string_view window, const pages::EventDescription& event, const nlohmann::ordered_json& payload);

  std::mutex mutex_;
  std::set<std::string, std::less<>> windows_;
  std::set<std::string, std::less<>> visible_;
  std::string focused_;
  std::vector<Event> events_;
  std::vector<Operation> operations_;
  std::vector<Display> displays_;
  std::optional<Display> main_display_;
  std::optional<PhysicalPosition> cursor_;
  std::map<std::string, std::optional<Display>, std::less<>> window_display_;
  std::map<std::string, std::optional<PhysicalSize>, std::less<>> window_size_;
  std::map<std::string, std::optional<double>, std::less<>> window_scale_;
  std::map<std::string, PhysicalPosition, std::less<>> window_position_;
  std::map<std::string, std::string, std::less<>> show_error_;
  std::map<std::string, std::string, std::less<>> hide_error_;
  std::optional<std::string> main_thread_error_;
  bool hold_main_ = false;
  std::deque<std::function<void()>> main_work_;
};

}  // namespace ferrowhistle::platform
