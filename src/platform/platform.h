#pragma once
// The desktop facilities the core uses, gathered once at start-up (Linux) or by a test (memory).
namespace ferrowhistle::platform {

class Shell;
class GlobalShortcuts;
class DesktopApps;

struct Platform {
  Shell* shell = nullptr;
  GlobalShortcuts* shortcuts = nullptr;
  DesktopApps* apps = nullptr;
};

}  // namespace ferrowhistle::platform
