#pragma once
// The desktop portal on the session bus. Its long calls answer later through a Request object's
// Response signal; the bus's signals are served on a thread of this object's own, so a caller may
// wait for an answer on any other thread.
#include <gio/gio.h>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/linux/glib_handles.h"

namespace ferrowhistle::platform {

inline constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
// Asked at start, before the windows open: a portal that takes longer is treated as missing.
inline constexpr std::chrono::milliseconds kPortalOffersDeadline{3000};
// Asked off the windows' thread of a portal the question itself starts: at login the desktop may
// take many seconds to start it.
inline constexpr std::chrono::milliseconds kPortalActivationDeadline{120000};

// The portal's Response: 0 the user agreed, 1 the user cancelled, 2 anything else ended it.
struct PortalResponse {
  unsigned code = 2;
  glib::Variant results;  // a{sv}
};

class PortalBus {
 public:
  using SignalHandler = std::function<void(GVariant* parameters)>;
  // Builds a call's arguments; `token` goes in its options as "handle_token".
  using Arguments = std::function<GVariant*(const char* token)>;

  // Nothing without a session bus.
  static std::unique_ptr<PortalBus> open();
  ~PortalBus();
  PortalBus(const PortalBus&) = delete;
  PortalBus& operator=(const PortalBus&) = delete;

  // The interface's version, nothing when the portal does not offer it. The question starts a
  // portal the bus knows how to start; cancel_waits() ends it.
  std::optional<unsigned> interface_version(const char* interface, std::chrono::milliseconds deadline);
  // Whether the portal runs now; asking does not start it.
  bool portal_running();
  // Runs `started` on the bus thread each time the portal's name gets an owner on the bus.
  void on_portal_started(std::function<void()> started);
  // Calls a method that answers through a Request and waits for its Response until the deadline,
  // or until the waits are cancelled.
  std::expected<PortalResponse, std::string> request(const char* interface, const char* method,
                                                     const Arguments& arguments, std::chrono::milliseconds deadline);
  // A method that answers at once; `arguments` is consumed.
  std::expected<void, std::string> call(const char* path, const char* interface, const char* method,
                                        GVariant* arguments, std::chrono::milliseconds deadline);
  // A method of the portal's own object that answers with a file ("(h)"): the file, owned by the
  // caller; `arguments` is consumed.
  std::expected<int, std::string> call_for_file(const char* interface, const char* method, GVariant* arguments,
                                                std::chrono::milliseconds deadline);
  // Runs `handler` on the bus thread for each of the portal's `member` signals of `interface` sent
  // from `path`.
  void on_signal(const char* interface, const char* member, SignalHandler handler, const char* path = kPortalPath);
  // The same for another service of the desktop on this bus (its shortcut settings, for example).
  void on_service_signal(const char* service, const char* interface, const char* member, const char* path,
                         SignalHandler handler);
  // A method of another service of the desktop on this bus: its answer, of `reply_type`;
  // `arguments` is consumed.
  std::expected<glib::Variant, std::string> call_service(const char* service, const char* path, const char* interface,
                                                         const char* method, GVariant* arguments,
                                                         const char* reply_type, std::chrono::milliseconds deadline);
  // Opens a session of `interface`; its object path, or a sentence naming `what` when the desktop
  // refuses or names none.
  std::expected<std::string, std::string> create_session(const char* interface, const char* what,
                                                         std::chrono::milliseconds deadline);
  // A token unique to this process, valid as an object path element.
  std::string new_token();
  // Ends every wait (and interface_version) at once, and every later one before it starts.
  void cancel_waits();

  struct Impl;

 private:
  explicit PortalBus(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace ferrowhistle::platform
