#pragma once
// What the core needs of the desktop shell: events to pages, script calls into a page, the three
// windows with their places on the screens, and the thread that owns them. The Qt shell
// implements it; tests use MemoryShell.
#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/page_event.h"
#include "platform/physical_position.h"
#include "util/guarded.h"

namespace ferrowhistle::platform {

// The three windows' labels.
inline constexpr std::string_view kMainWindow = "main";
inline constexpr std::string_view kOverlayWindow = "overlay";
inline constexpr std::string_view kRecallWindow = "recall";

// Sizes in physical pixels of the desktop, like the positions (platform/physical_position.h).
struct PhysicalSize {
  int width = 0;
  int height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

// One screen: its bounds in physical pixels and how many physical pixels make a logical point.
struct Display {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  double scale_factor = 1.0;
  bool contains(PhysicalPosition point) const {
    return point.x >= x && point.x < x + width && point.y >= y && point.y < y + height;
  }
  bool operator==(const Display&) const = default;
};

class Shell {
 public:
  virtual ~Shell() = default;
  // Delivers an event to every window's page, then calls the core's listeners of that event on
  // this thread.
  template <class Payload>
  void emit_all(const pages::Event<Payload>& event, const std::type_identity_t<Payload>& payload) {
    emit_json_all(event.describe(), pages::payload_json(payload));
  }
  void emit_all(const pages::Event<void>& event) { emit_json_all(event.describe(), nullptr); }
  // Delivers an event to one window's page.
  template <class Payload>
  void emit_to(std::string_view window, const pages::Event<Payload>& event,
               const std::type_identity_t<Payload>& payload) {
    deliver_to(window, event.describe(), pages::payload_json(payload));
  }
  void emit_to(std::string_view window, const pages::Event<void>& event) {
    deliver_to(window, event.describe(), nullptr);
  }
  // A payload already in JSON, for the test hook that passes on what an end-to-end suite sends;
  // everything else sends through a declaration. An empty window means every window.
  void emit_json(std::string_view window, const pages::EventDescription& event, const nlohmann::ordered_json& payload);
  // Adds a listener for an event sent to every page, so that a part of the core can follow a
  // change (the tray hears that the vocabulary sets changed) without the changing area calling it.
  void listen(std::string_view event, std::function<void()> listener);
  // Runs script in a window's page; false when the window does not exist.
  virtual bool eval_script(std::string_view window, std::string_view script) = 0;
  virtual bool window_exists(std::string_view window) = 0;
  // The error is the shell's own sentence.
  virtual std::expected<void, std::string> show_window(std::string_view window) = 0;
  virtual std::expected<void, std::string> hide_window(std::string_view window) = 0;
  virtual bool is_window_visible(std::string_view window) = 0;
  virtual void focus_window(std::string_view window) = 0;
  virtual bool window_has_focus(std::string_view window) = 0;

  // Moves the window's outer top-left corner; false when it could not be moved.
  virtual bool set_window_position(std::string_view window, PhysicalPosition position) = 0;
  virtual std::optional<PhysicalPosition> window_position(std::string_view window) = 0;
  virtual std::optional<PhysicalSize> window_outer_size(std::string_view window) = 0;
  virtual std::optional<double> window_scale_factor(std::string_view window) = 0;
  // The screen the window is on.
  virtual std::optional<Display> window_display(std::string_view window) = 0;
  // Centres the window on its screen.
  virtual void center_window(std::string_view window) = 0;
  // The mouse pointer.
  virtual std::optional<PhysicalPosition> cursor_position() = 0;
  // The active screens in the desktop's order, and the main one.
  virtual std::vector<Display> displays() = 0;
  virtual std::optional<Display> main_display() = 0;
  // Brings the program itself to the front.
  virtual void activate_program() = 0;
  // Queues work for the thread that owns the windows; the error when the shell refuses it.
  virtual std::expected<void, std::string> run_on_main_thread(std::function<void()> work) = 0;

 protected:
  // The pages' half of emit_all, and emit_to.
  virtual void deliver_all(const pages::EventDescription& event, const nlohmann::ordered_json& payload) = 0;
  virtual void deliver_to(std::string_view window, const pages::EventDescription& event,
                          const nlohmann::ordered_json& payload) = 0;

 private:
  void emit_json_all(const pages::EventDescription& event, const nlohmann::ordered_json& payload);

  Guarded<std::vector<std::pair<std::string, std::function<void()>>>> listeners_;
};

}  // namespace ferrowhistle::platform
