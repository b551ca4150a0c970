/*
 * Starts a private session bus and then a virtual KWin as child processes, with their files kept
 * under one temporary folder. The constructor writes the service files and the bus configuration,
 * reads the bus's address from the daemon's first line of output, hands that address to KWin and
 * waits until KWin answers on both its socket and the bus. The order is fixed, because KWin needs
 * the address before it starts. The socket path and the address are stored only as the last step,
 * so an attempt that stops halfway leaves both empty and the destructor ends whatever did start.
 */
#include "headless_kde.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <vector>

#include "child_program.h"
#include "support/eventually.h"

namespace ferrowhistle::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kKwin = "/usr/bin/kwin_wayland";
constexpr const char* kPortal = "/usr/libexec/xdg-desktop-portal";
constexpr const char* kPermissionStore = "/usr/libexec/xdg-permission-store";
constexpr std::array<const char*, 2> kKdePortals{"/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde",
                                                 "/usr/libexec/xdg-desktop-portal-kde"};
// The KDE portal is a Qt 5 program: without Qt 5's Wayland platform it aborts.
constexpr const char* kQt5Wayland = "/usr/lib/x86_64-linux-gnu/qt5/plugins/platforms/libqwayland-generic.so";

// The first executable path wins, so the order of the array is the order of preference. An empty
// result means neither exists, which missing() reports before the constructor writes the path into
// a service file.
std::string kde_portal() {
  for (const char* path : kKdePortals) {
    if (::access(path, X_OK) == 0) return path;
  }
  return {};
}

// The desktop's environment, for the bus (whose services inherit it) and for KWin.
std::map<std::string, std::string> desktop_environment(const std::filesystem::path& folder) {
  // WAYLAND_DISPLAY is a full path, so clients need not join it to their runtime folder. Its last
  // part must stay the same as KWin's --socket argument and the path the constructor waits for,
  // all three being "wayland-kde" under "run".
  return {
      {"XDG_RUNTIME_DIR", (folder / "run").string()},
      {"HOME", (folder / "home").string()},
      {"XDG_CONFIG_HOME", (folder / "home" / ".config").string()},
      {"XDG_DATA_HOME", (folder / "home" / ".local" / "share").string()},
      {"XDG_CACHE_HOME", (folder / "home" / ".cache").string()},
      {"XDG_CURRENT_DESKTOP", "KDE"},
      {"WAYLAND_DISPLAY", (folder / "run" / "wayland-kde").string()},
      {"QT_QPA_PLATFORM", "wayland"},
      // The software painter: no OpenGL work on a test machine.
      {"KWIN_COMPOSE", "Q"},
  };
}

// Starts `argv` in a process group of its own (ended whole with the desktop), with `environment`
// over this process's and without an X display; its first line of output when `first_line`.
pid_t start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
            std::string* first_line) {
  int fds[2] = {-1, -1};
  // A failed pipe gives -1 just as a failed fork does, so callers need only test for a pid of zero
  // or less.
  if (first_line != nullptr && ::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  // As leader of its own group the child's pid is also the group's id, which is what lets
  // end_group() signal everything it started. The death signal covers a test program that ends
  // without running the destructor.
  if (pid == 0) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDERR_FILENO);
      ::dup2(first_line != nullptr ? fds[1] : null, STDOUT_FILENO);
    }
    for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
    ::unsetenv("DISPLAY");
    std::vector<char*> args;
    // The pointers borrow the strings of `argv`, which stay alive in the child until execv
    // replaces it. execv returns only on failure, and _exit then leaves without running the exit
    // handlers copied from the test program.
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  // The parent has to close its write end before it reads: otherwise a child that died without
  // printing would never bring end of file and the read would block. Such a child leaves
  // `first_line` as it was, here empty. Reading one byte at a time stops exactly at the newline.
  if (first_line == nullptr) return pid;
  ::close(fds[1]);
  for (char c = 0; ::read(fds[0], &c, 1) == 1 && c != '\n';) *first_line += c;
  ::close(fds[0]);
  return pid;
}

// Takes the pid by reference and resets it, so a second call does nothing. The guard matters
// because kill gives special meaning to small values: a pid of 0 would signal the test's own
// group, and -1 would become process 1. Only the leader is waited for; the rest of the group gets
// SIGKILL after it.
void end_group(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(-pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  // What the group started and what did not end at once.
  ::kill(-pid, SIGKILL);
  pid = -1;
}

// Opens a connection of its own for each question, since the address belongs to the private bus
// and not to the one this process may already use. A refused connection, an error reply or no
// answer within 2000 ms all count as "no owner", so the caller can simply ask again.
bool name_has_owner(const std::string& address, const char* name) {
  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (bus == nullptr) {
    g_error_free(error);
    return false;
  }
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  gboolean owned = FALSE;
  if (reply != nullptr) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return owned != FALSE;
}

}  // namespace

// Gives the first obstacle found, as text a test can show when it skips. The Qt plugin is tested
// for reading, not execution, because it is a library that gets loaded.
std::optional<std::string> HeadlessKde::missing() {
  if (::access(kKwin, X_OK) != 0) return "kwin_wayland is not installed (Debian: kwin-wayland)";
  if (::access(kPortal, X_OK) != 0) return "the desktop portal is not installed (Debian: xdg-desktop-portal)";
  if (kde_portal().empty()) return "KDE's portal is not installed (Debian: xdg-desktop-portal-kde)";
  if (::access(kQt5Wayland, R_OK) != 0) return "Qt 5's Wayland platform is not installed (Debian: qtwayland5)";
  return std::nullopt;
}

HeadlessKde::HeadlessKde() {
  if (folder_.path().empty() || missing()) return;
  const auto& folder = folder_.path();
  for (const char* sub : {"run", "home/.config", "home/.local/share", "home/.cache", "services"}) {
    std::filesystem::create_directories(folder / sub);
  }
  ::chmod((folder / "run").c_str(), 0700);
  // The bus's services are the desktop's own: the portal, KDE's back end, the permission store
  // the portal keeps its grants in and the accessibility bus; nothing from the machine's service
  // folders.
  const std::map<std::string, std::string> services{
      {"org.freedesktop.portal.Desktop", kPortal},
      {"org.freedesktop.impl.portal.desktop.kde", kde_portal()},
      {"org.freedesktop.impl.portal.PermissionStore", kPermissionStore},
      {"org.a11y.Bus", accessibility_bus_service().command},
  };
  for (const auto& [name, program] : services) {
    std::ofstream(folder / "services" / (name + ".service"))
        << "[D-BUS Service]\nName=" << name << "\nExec=" << program << "\n";
  }
  const auto config = folder / "session.conf";
  std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type><listen>unix:dir="
                        << (folder / "run").string() << "</listen><auth>EXTERNAL</auth><servicedir>"
                        << (folder / "services").string()
                        << "</servicedir><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
  const auto environment = desktop_environment(folder);
  std::string address;
  // --nofork keeps the daemon in the process start() made, so `bus_pid_` stays the one to end, and
  // --print-address=1 writes the address to standard output, where start() reads it. The daemon
  // gets the desktop's environment now, before KWin's socket exists, because the services it
  // launches later inherit it.
  bus_pid_ = start({"/usr/bin/dbus-daemon", "--config-file=" + config.string(), "--nofork", "--print-address=1"},
                   environment, &address);
  if (bus_pid_ <= 0 || address.empty()) return;

  // A copy carries no file capability: this machine's bounding set refuses KWin's own.
  const auto kwin = folder / "kwin_wayland";
  std::error_code error;
  std::filesystem::copy_file(kKwin, kwin, error);
  if (error) return;
  ::chmod(kwin.c_str(), 0755);
  // KWin gets the address of the new bus, and loses the two entries meant for clients: they name
  // the socket it is about to create itself.
  auto kwin_environment = environment;
  kwin_environment["DBUS_SESSION_BUS_ADDRESS"] = address;
  kwin_environment.erase("WAYLAND_DISPLAY");
  kwin_environment.erase("QT_QPA_PLATFORM");
  kwin_pid_ = start(
      {kwin.string(), "--virtual", "--no-lockscreen", "--socket", "wayland-kde", "--width", "1024", "--height", "640"},
      kwin_environment, nullptr);
  if (kwin_pid_ <= 0) return;
  const auto socket = folder / "run" / "wayland-kde";
  // KWin is ready once it takes clients and runs its shortcut settings on the bus.
  const bool ready = eventually(
      [&] {
        // A KWin that has already exited ends the wait at once instead of using up the 30 seconds.
        // waitpid has reaped it by then, so the pid is cleared to keep end_group() from signalling
        // a number the system may reuse; the check after the wait tells this case from success.
        if (::waitpid(kwin_pid_, nullptr, WNOHANG) == kwin_pid_) {
          kwin_pid_ = -1;
          return true;
        }
        std::error_code ignored;
        return std::filesystem::is_socket(socket, ignored) && name_has_owner(address, "org.kde.kglobalaccel");
      },
      30s);
  if (!ready || kwin_pid_ <= 0) return;
  socket_ = socket.string();
  bus_ = address;
}

// KWin goes first, while the bus it is connected to still runs; ending the bus's group then takes
// the services it launched with it.
HeadlessKde::~HeadlessKde() {
  end_group(kwin_pid_);
  end_group(bus_pid_);
}

void HeadlessKde::use() const {
  for (const auto& [name, value] : desktop_environment(folder_.path())) {
    // The painter choice is for KWin alone, so the test process does not take it over.
    if (name != "KWIN_COMPOSE") ::setenv(name.c_str(), value.c_str(), 1);
  }
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_.c_str(), 1);
  ::unsetenv("DISPLAY");
}

}  // namespace ferrowhistle::testing
