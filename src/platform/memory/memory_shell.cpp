/*
 * Plays the windows of a shell in memory: calls update which windows exist, are visible, have the
 * focus or were moved, and the queries answer from that state. Emitted events go to one log,
 * window operations to another, each in call order. Scripts and moves count only for a window that
 * exists, while show, hide and focus are recorded for whatever name is given. Each method takes
 * the mutex once and calls no other method under it, as the mutex is not recursive.
 */
#include "platform/memory/memory_shell.h"

namespace ferrowhistle::platform {

MemoryShell::MemoryShell()
    : windows_{std::string(kMainWindow), std::string(kOverlayWindow), std::string(kRecallWindow)} {}

void MemoryShell::emit_all(std::string_view event, const nlohmann::ordered_json& payload) {
  std::lock_guard lock(mutex_);
  events_.push_back({"", std::string(event), payload});
}

void MemoryShell::emit_to(std::string_view window, std::string_view event, const nlohmann::ordered_json& payload) {
  std::lock_guard lock(mutex_);
  events_.push_back({std::string(window), std::string(event), payload});
}

bool MemoryShell::eval_script(std::string_view window, std::string_view script) {
  std::lock_guard lock(mutex_);
  // A refused script leaves no entry, so the log holds only those that a window took.
  if (!windows_.contains(window)) return false;
  operations_.push_back({std::string(window), "eval", std::string(script)});
  return true;
}

bool MemoryShell::window_exists(std::string_view window) {
  std::lock_guard lock(mutex_);
  return windows_.contains(window);
}

void MemoryShell::show_window(std::string_view window) {
  std::lock_guard lock(mutex_);
  visible_.emplace(window);
  operations_.push_back({std::string(window), "show", ""});
}

void MemoryShell::hide_window(std::string_view window) {
  std::lock_guard lock(mutex_);
  if (auto it = visible_.find(window); it != visible_.end()) visible_.erase(it);
  // Recorded even when the window was already hidden, so a test sees each request.
  operations_.push_back({std::string(window), "hide", ""});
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
  // Focus alone is not enough: a focused window that is hidden answers false, and true again once
  // shown, as hiding leaves focused_ alone.
  return focused_ == window && visible_.contains(window);
}

std::optional<WindowPosition> MemoryShell::window_position(std::string_view window) {
  std::lock_guard lock(mutex_);
  if (!windows_.contains(window)) return std::nullopt;
  const auto it = positions_.find(window);
  // A window that exists but was never moved has the default position; nothing is kept for a
  // missing one.
  return it == positions_.end() ? WindowPosition{} : it->second;
}

void MemoryShell::move_window(std::string_view window, WindowPosition position) {
  std::lock_guard lock(mutex_);
  if (!windows_.contains(window)) return;
  positions_.insert_or_assign(std::string(window), position);
  operations_.push_back({std::string(window), "move", std::to_string(position.x) + "," + std::to_string(position.y)});
}

void MemoryShell::drop_focus() {
  std::lock_guard lock(mutex_);
  // Not logged as an operation, since the shell's user did not ask for it.
  focused_.clear();
}

std::vector<MemoryShell::Event> MemoryShell::events() {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<MemoryShell::Operation> MemoryShell::operations() {
  std::lock_guard lock(mutex_);
  return operations_;
}

void MemoryShell::remove_window(std::string_view window) {
  std::lock_guard lock(mutex_);
  // From here on scripts for this window return false and its position is nothing.
  if (auto it = windows_.find(window); it != windows_.end()) windows_.erase(it);
}

}  // namespace ferrowhistle::platform
