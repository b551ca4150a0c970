#include "platform/linux/wayland/sway_window_placement.h"

#include <unistd.h>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "core/log.h"
#include "platform/linux/wayland/sway_ipc.h"

namespace ferrowhistle::platform {
namespace {

constexpr log::Logger kLog{"ferrowhistle::platform::sway"};

// Whether every command of a run_command answer succeeded.
bool all_succeeded(const nlohmann::json& answer) {
  if (!answer.is_array() || answer.empty()) return false;
  for (const auto& result : answer) {
    const auto success = result.find("success");
    if (success == result.end() || !success->is_boolean() || !success->get<bool>()) return false;
  }
  return true;
}

}  // namespace

std::string sway_window_criteria(long pid, std::string_view title) {
  // The title is a regular expression inside a quoted string: every character that means something
  // to either is escaped.
  std::string pattern = "^";
  for (const char c : title) {
    if (std::string_view("\\.^$|?*+()[]{}\"").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  pattern += '$';
  return fmt::format("[pid={} title=\"{}\"]", pid, pattern);
}

std::unique_ptr<SwayWindowPlacement> SwayWindowPlacement::open(const std::filesystem::path& socket) {
  std::filesystem::path path = socket.empty() ? sway_socket_of_session() : socket;
  if (path.empty() || !sway_request(path, SwayMessage::GetTree, "")) return nullptr;
  return std::unique_ptr<SwayWindowPlacement>(new SwayWindowPlacement(std::move(path)));
}

bool SwayWindowPlacement::place(std::string_view title, int x, int y) {
  const std::string criteria = sway_window_criteria(static_cast<long>(::getpid()), title);
  const std::string where = fmt::format("floating enable, move absolute position {} px {} px", x, y);
  const std::lock_guard lock(mutex_);
  const auto ruled = ruled_.find(title);
  if (ruled == ruled_.end() || ruled->second != std::pair(x, y)) {
    // Quoted: sway would otherwise run the part after the comma at once, as a command of its own.
    const auto answer = sway_request(socket_, SwayMessage::RunCommand, "for_window " + criteria + " \"" + where + "\"");
    if (!answer || !all_succeeded(*answer)) {
      kLog.warn("sway did not take the place of the window \"{}\": {}", title, answer ? answer->dump() : "no answer");
      return false;
    }
    ruled_.insert_or_assign(std::string(title), std::pair(x, y));
  }
  // A window already shown moves at once; none shown is no failure.
  (void)sway_request(socket_, SwayMessage::RunCommand, criteria + " " + where);
  return true;
}

}  // namespace ferrowhistle::platform
