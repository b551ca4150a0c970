#pragma once
// Heartbeat markers: every running edition keeps "<pid>.json" in a folder shared by all editions,
// so that instances using the same recording shortcut can warn about each other.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/guarded.h"

namespace ferrowhistle::hotkeys {

struct Marker {
  std::uint32_t pid = 0;
  std::string product;
  std::string hotkey;
  std::uint64_t heartbeat = 0;
};

std::string marker_json(const Marker& marker);
// Lenient in form (any member order, unknown members, the array form), strict in content.
std::optional<Marker> parse_marker(std::string_view text);
// "CommandOrControl+Shift+Space" -> "ctrl+shift+space": the keys the shortcut really grabs on this
// desktop, so that spellings of one grab compare equal; only for comparing instances.
std::string parse_marker_hotkey(std::string_view shortcut);

std::optional<std::filesystem::path> hotkey_markers_dir();

inline constexpr std::chrono::seconds kHeartbeatInterval{5};

// Body of the heartbeat thread: rewrites this process's marker every 5 seconds, forever.
[[noreturn]] void write_hotkey_marker_loop(std::shared_ptr<Guarded<std::string>> recording_shortcut,
                                           std::string product);

// Writes this process's marker atomically (through "<pid>.tmp"); failures are silent.
void write_hotkey_marker(const std::filesystem::path& folder, const Marker& marker);
void remove_hotkey_marker();

struct ConflictProbe {
  std::uint32_t own_pid;
  std::function<std::uint64_t()> now_seconds;        // 0 before 1970
  std::function<bool(std::uint32_t)> process_alive;  // signal-0 probe
};
ConflictProbe system_conflict_probe();

// Product names of other live instances with the same shortcut; removes stale markers.
std::vector<std::string> find_hotkey_conflicts(const std::filesystem::path& folder, std::string_view own_shortcut,
                                               const ConflictProbe& probe);

std::uint64_t unix_seconds_now();

}  // namespace ferrowhistle::hotkeys
