#pragma once
// sway's IPC socket: one request and its answer, each on a connection of its own, within half a
// second (the compositor answers at once; one that does not is taken as gone).
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace ferrowhistle::platform {

enum class SwayMessage : std::uint32_t { RunCommand = 0, GetTree = 4 };

// The answer, parsed; nothing when sway did not answer in time or sent no JSON.
std::optional<nlohmann::json> sway_request(const std::filesystem::path& socket, SwayMessage type,
                                           std::string_view payload);

// The socket the session names ($SWAYSOCK); empty outside sway.
std::filesystem::path sway_socket_of_session();

}  // namespace ferrowhistle::platform
