/*
 * Plays the windowing system with state keyed by window name. Successful actions on windows are
 * appended to operations_, and page events go through record() into events_, so a test can read
 * back each list in order. The setters prepare displays, sizes and failures beforehand. One mutex
 * guards the state, and work for the main thread runs outside it, either at once or, under a hold,
 * when the test calls run_main_work().
 */
#include "support/platform/memory_shell.h"

#include <gtest/gtest.h>

#include "commands/page_events.h"
#include "core/page_shape.h"

namespace ferrowhistle::platform {
namespace {

// Finds the entry for a key or gives the fallback. Where the map holds optionals, a stored nullopt
// is an entry and is returned as such; the fallback is only for absent keys.
template <class Map>
auto lookup(const Map& map, std::string_view key, typename Map::mapped_type fallback) {
  const auto it = map.find(key);
  return it == map.end() ? fallback : it->second;
}

}  // namespace

// Starts with three windows and one 1920 by 1080 display at scale 1.0, which is also the main one.
MemoryShell::MemoryShell()
    : windows_{std::string(kMainWindow), std::string(kOverlayWindow), std::string(kRecallWindow)},
      displays_{Display{0, 0, 1920, 1080, 1.0}},
      main_display_(Display{0, 0, 1920, 1080, 1.0}),
      window_size_{{std::string(kMainWindow), PhysicalSize{800, 600}},
                   {std::string(kOverlayWindow), PhysicalSize{480, 56}},
                   {std::string(kRecallWindow), PhysicalSize{400, 480}}} {}

// The checks mark the test as failed but do not end it, so a bad event is still recorded.
void MemoryShell::record(std::string_view window, const pages::EventDescription& event,
                         const nlohmann::ordered_json& payload) {
  // Only the declared events reach the pages' types; one made up elsewhere would reach no page.
  const auto declared = commands::find_page_event(event.name);
  EXPECT_TRUE(declared && declared->payload == event.payload)
      << "the event " << event.name << " is not one of the declared page events";
  EXPECT_EQ(pages::shape_mismatch(*event.payload, nlohmann::json(payload)), "")
      << "the event " << event.name << " sent " << payload.dump();
  std::lock_guard lock(mutex_);
  events_.push_back({std::string(window), std::string(event.name), payload});
}

// An empty window name in the record stands for an event sent to all windows.
void MemoryShell::deliver_all(const pages::EventDescription& event, const nlohmann::ordered_json& payload) {
  record("", event, payload);
}

void MemoryShell::deliver_to(std::string_view window, const pages::EventDescription& event,
                             const nlohmann::ordered_json& payload) {
  record(window, event, payload);
}

// The script is only recorded, never run; false means the name is not in windows_.
bool MemoryShell::eval_script(std::string_view window, std::string_view script) {
  std::lock_guard lock(mutex_);
  if (!windows_.contains(window)) return false;
  operations_.push_back({std::string(window), "eval", std::string(script)});
  return true;
}

bool MemoryShell::window_exists(std::string_view window) {
  std::lock_guard lock(mutex_);
  return windows_.contains(window);
}

std::expected<void, std::string> MemoryShell::show_window(std::string_view window) {
  std::lock_guard lock(mutex_);
  // An empty text counts as no error. A failure returns here, before visibility or operations_
  // change.
  if (const auto error = lookup(show_error_, window, ""); !error.empty()) return std::unexpected(error);
  visible_.emplace(window);
  operations_.push_back({std::string(window), "show", ""});
  return {};
}

std::expected<void, std::string> MemoryShell::hide_window(std::string_view window) {
  std::lock_guard lock(mutex_);
  if (const auto error = lookup(hide_error_, window, ""); !error.empty()) return std::unexpected(error);
  if (auto it = visible_.find(window); it != visible_.end()) visible_.erase(it);
  operations_.push_back({std::string(window), "hide", ""});
  return {};
}

bool MemoryShell::is_window_visible(std::string_view window) {
  std::lock_guard lock(mutex_);
  return visible_.contains(window);
}

void MemoryShell::focus_window(std::string_view window) {
  std::lock_guard lock(mutex_);
  focused_ = window;
  operations_.push_back({std::string(window), "focus", ""});
}

bool MemoryShell::window_has_focus(std::string_view window) {
  std::lock_guard lock(mutex_);
  // Hiding does not clear focused_, so a focused window loses focus here while hidden and has it
  // again once shown, unless another was focused or drop_focus() ran.
  return focused_ == window && visible_.contains(window);
}

bool MemoryShell::set_window_position(std::string_view window, PhysicalPosition position) {
  std::lock_guard lock(mutex_);
  if (!windows_.contains(window)) return false;
  window_position_[std::string(window)] = position;
  operations_.push_back({std::string(window), "move", std::to_string(position.x) + "," + std::to_string(position.y)});
  return true;
}

std::optional<PhysicalPosition> MemoryShell::window_position(std::string_view window) {
  std::lock_guard lock(mutex_);
  if (!windows_.contains(window)) return std::nullopt;
  // A window that was never moved reports a default PhysicalPosition, while a removed one reports
  // none even if a position is stored.
  return lookup(window_position_, window, PhysicalPosition{});
}

std::optional<PhysicalSize> MemoryShell::window_outer_size(std::string_view window) {
  std::lock_guard lock(mutex_);
  return lookup(window_size_, window, std::nullopt);
}

std::optional<double> MemoryShell::window_scale_factor(std::string_view window) {
  std::lock_guard lock(mutex_);
  // Falls back to the main display, not the one from set_window_display(): with a main scale of
  // 2.0, a window with no scale entry reports 2.0. A scale set to nullopt reports none.
  return lookup(window_scale_, window, main_display_ ? std::optional(main_display_->scale_factor) : std::nullopt);
}

std::optional<Display> MemoryShell::window_display(std::string_view window) {
  std::lock_guard lock(mutex_);
  return lookup(window_display_, window, main_display_);
}

void MemoryShell::center_window(std::string_view window) {
  std::lock_guard lock(mutex_);
  operations_.push_back({std::string(window), "center", ""});
}

std::optional<PhysicalPosition> MemoryShell::cursor_position() {
  std::lock_guard lock(mutex_);
  return cursor_;
}

std::vector<Display> MemoryShell::displays() {
  std::lock_guard lock(mutex_);
  return displays_;
}

std::optional<Display> MemoryShell::main_display() {
  std::lock_guard lock(mutex_);
  return main_display_;
}

void MemoryShell::activate_program() {
  std::lock_guard lock(mutex_);
  operations_.push_back({"", "activate", ""});
}

// A refusal is checked before a hold, so refused work is not queued. Without either, the work runs
// on the calling thread before this returns, outside the lock so that it can call the shell.
std::expected<void, std::string> MemoryShell::run_on_main_thread(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    if (main_thread_error_) return std::unexpected(*main_thread_error_);
    if (hold_main_) {
      main_work_.push_back(std::move(work));
      return {};
    }
  }
  work();
  return {};
}

std::vector<MemoryShell::Event> MemoryShell::events() {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<MemoryShell::Operation> MemoryShell::operations() {
  std::lock_guard lock(mutex_);
  return operations_;
}

std::vector<std::string> MemoryShell::scripts(std::string_view window) {
  std::lock_guard lock(mutex_);
  std::vector<std::string> found;
  for (const auto& operation : operations_) {
    if (operation.window == window && operation.action == "eval") found.push_back(operation.detail);
  }
  return found;
}

void MemoryShell::clear_records() {
  std::lock_guard lock(mutex_);
  events_.clear();
  operations_.clear();
}

// Only the name goes: visibility, size and position entries stay, and methods that do not check
// windows_ still answer from them.
void MemoryShell::remove_window(std::string_view window) {
  std::lock_guard lock(mutex_);
  if (auto it = windows_.find(window); it != windows_.end()) windows_.erase(it);
}

void MemoryShell::drop_focus() {
  std::lock_guard lock(mutex_);
  focused_.clear();
}

void MemoryShell::set_displays(std::vector<Display> displays, std::optional<Display> main) {
  std::lock_guard lock(mutex_);
  displays_ = std::move(displays);
  main_display_ = main;
}

void MemoryShell::set_cursor(std::optional<PhysicalPosition> position) {
  std::lock_guard lock(mutex_);
  cursor_ = position;
}

void MemoryShell::set_window_display(std::string_view window, std::optional<Display> display) {
  std::lock_guard lock(mutex_);
  window_display_[std::string(window)] = display;
}

void MemoryShell::set_window_size(std::string_view window, std::optional<PhysicalSize> size) {
  std::lock_guard lock(mutex_);
  window_size_[std::string(window)] = size;
}

void MemoryShell::set_window_scale(std::string_view window, std::optional<double> scale) {
  std::lock_guard lock(mutex_);
  window_scale_[std::string(window)] = scale;
}

// nullopt is stored as an empty text, which show_window() reads as no error.
void MemoryShell::fail_show(std::string_view window, std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  show_error_[std::string(window)] = error.value_or("");
}

void MemoryShell::fail_hide(std::string_view window, std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  hide_error_[std::string(window)] = error.value_or("");
}

void MemoryShell::refuse_main_thread(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  main_thread_error_ = std::move(error);
}

// Ending the hold does not run what was queued: that waits for run_main_work(), and new work runs
// ahead of it.
void MemoryShell::hold_main_thread(bool hold) {
  std::lock_guard lock(mutex_);
  hold_main_ = hold;
}

std::size_t MemoryShell::held_main_work() {
  std::lock_guard lock(mutex_);
  return main_work_.size();
}

void MemoryShell::run_main_work() {
  std::deque<std::function<void()>> work;
  {
    std::lock_guard lock(mutex_);
    // Swapped out under the lock and run without it, so an item can post more work. With the hold
    // still on, that work waits for the next call.
    work.swap(main_work_);
  }
  for (auto& item : work) item();
}

}  // namespace ferrowhistle::platform
