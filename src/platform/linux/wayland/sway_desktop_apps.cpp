/*
 * Answers which program is in front, and what a pid is called, by asking sway for its window tree
 * and searching it. Each query fetches a fresh tree over a new request, so the object holds
 * nothing but the socket path. The last function puts this source together with the accessibility
 * bus.
 */
#include "platform/linux/wayland/sway_desktop_apps.h"

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "core/log.h"
#include "platform/layered_desktop_apps.h"
#include "platform/linux/atspi/atspi_desktop_apps.h"
#include "platform/linux/wayland/sway_ipc.h"

namespace ferrowhistle::platform {
namespace {

constexpr log::Logger kLog{"ferrowhistle::platform::sway"};

// The first window of the tree (depth first, tiled then floating) that `wanted` picks.
const nlohmann::json* find_window(const nlohmann::json& node, const std::function<bool(const nlohmann::json&)>& wanted,
                                  int depth = 0) {
  // The root has depth 0, so nodes down to depth 64 are looked at and a deeper branch is dropped,
  // which bounds the recursion. The pointer returned points into the caller's tree and is valid
  // only as long as that tree.
  if (!node.is_object() || depth > 64) return nullptr;
  if (wanted(node)) return &node;
  for (const char* children : {"nodes", "floating_nodes"}) {
    const auto at = node.find(children);
    if (at == node.end() || !at->is_array()) continue;
    for (const auto& child : *at) {
      if (const auto* found = find_window(child, wanted, depth + 1)) return found;
    }
  }
  return nullptr;
}

std::int64_t pid_of(const nlohmann::json& window) {
  // 0 stands for a node without a pid, such as a workspace or an output; callers therefore accept
  // positive pids only.
  const auto pid = window.find("pid");
  return pid != window.end() && pid->is_number_integer() ? pid->get<std::int64_t>() : 0;
}

// The application id of a native window, the window class of an X11 one.
std::optional<std::string> name_of(const nlohmann::json& window) {
  // An X11 window has a null app_id, which fails the string test; a missing or empty one falls
  // through to the class as well.
  if (const auto id = window.find("app_id"); id != window.end() && id->is_string() && !id->get<std::string>().empty()) {
    return id->get<std::string>();
  }
  if (const auto properties = window.find("window_properties"); properties != window.end() && properties->is_object()) {
    if (const auto klass = properties->find("class"); klass != properties->end() && klass->is_string()) {
      return klass->get<std::string>();
    }
  }
  return std::nullopt;
}

}  // namespace

std::unique_ptr<SwayDesktopApps> SwayDesktopApps::open(const std::filesystem::path& socket) {
  std::filesystem::path path = socket;
  if (path.empty()) {
    path = sway_socket_of_session();
    if (path.empty()) return nullptr;
  }
  // The tree is asked for only as a probe and thrown away: a socket path may be left over from a
  // sway that has ended.
  if (!sway_request(path, SwayMessage::GetTree, "")) {
    kLog.info("sway does not answer on its socket; the program in front comes from elsewhere");
    return nullptr;
  }
  return std::unique_ptr<SwayDesktopApps>(new SwayDesktopApps(std::move(path)));
}

std::optional<RunningApp> SwayDesktopApps::frontmost() {
  const auto tree = sway_request(socket_, SwayMessage::GetTree, "");
  if (!tree) return std::nullopt;
  // Focus alone is not enough: an empty workspace can hold it too, and it has no pid and is no
  // program.
  const auto* focused = find_window(*tree, [](const nlohmann::json& node) {
    const auto at = node.find("focused");
    return at != node.end() && at->is_boolean() && at->get<bool>() && pid_of(node) > 0;
  });
  if (focused == nullptr) return std::nullopt;
  auto name = name_of(*focused);
  if (!name) return std::nullopt;
  return RunningApp{std::move(*name), pid_of(*focused)};
}

std::optional<std::string> SwayDesktopApps::running_app_name(std::int64_t pid) {
  if (pid <= 0) return std::nullopt;
  const auto tree = sway_request(socket_, SwayMessage::GetTree, "");
  if (!tree) return std::nullopt;
  // A program with several windows is named after the first one in tree order.
  const auto* window = find_window(*tree, [pid](const nlohmann::json& node) { return pid_of(node) == pid; });
  return window != nullptr ? name_of(*window) : std::nullopt;
}

void SwayDesktopApps::activate(std::int64_t pid) {
  if (pid <= 0) return;
  // For pid 4321 the command reads "[pid=4321] focus". The warning is for a missing answer; what
  // sway says in its answer is not looked at.
  if (!sway_request(socket_, SwayMessage::RunCommand, "[pid=" + std::to_string(pid) + "] focus")) {
    kLog.warn("sway did not answer the request to bring pid {} to the front", pid);
  }
}

std::unique_ptr<DesktopApps> open_compositor_or_bus_apps() {
  std::unique_ptr<DesktopApps> sway = SwayDesktopApps::open();
  std::unique_ptr<DesktopApps> bus = AtspiDesktopApps::open();
  // With both sources open, sway goes in as the first layer and the bus as the second. With one,
  // that one is returned bare, and with neither the result is null.
  if (sway && bus) return std::make_unique<LayeredDesktopApps>(std::move(sway), std::move(bus));
  return sway ? std::move(sway) : std::move(bus);
}

}  // namespace ferrowhistle::platform
