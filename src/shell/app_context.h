#pragma once
// The application context: what the shell needs to know before it builds anything — the
// product's names and the three windows with their pages. Plain data, so it can be made on any
// thread; the Qt objects are made from it on the main thread.
#include <optional>
#include <string>
#include <vector>

namespace ferrowhistle::shell {

struct WindowSize {
  int width = 0;
  int height = 0;
};

struct WindowPosition {
  int x = 0;
  int y = 0;
};

struct WindowDefinition {
  std::string label;
  std::string page;  // file name among the embedded pages
  std::string title;
  WindowSize size;
  std::optional<WindowSize> minimum_size;
  std::optional<WindowPosition> position;  // none: centred when `centred`, else the desktop's choice
  bool centred = false;
  bool resizable = true;
  bool decorations = true;
  bool transparent = false;
  bool shadow = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool focus_on_create = true;
};

struct AppContext {
  std::string product_name;  // "Ferrowhistle Insurance"
  std::string identifier;    // the application id
  std::vector<WindowDefinition> windows;
};

// Resource folder of the embedded pages, and the URL scheme and host they are served under.
inline constexpr char kPagesResourceRoot[] = ":/ui";
inline constexpr char kPageScheme[] = "ferrowhistle";
inline constexpr char kPageHost[] = "app";

// "Ferrowhistle" for the general edition, else "Ferrowhistle " and the edition with a capital.
std::string product_name();

// Builds the context; throws std::runtime_error when a window's page is not embedded.
AppContext create_app_context();

}  // namespace ferrowhistle::shell
