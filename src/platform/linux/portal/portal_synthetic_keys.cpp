#include "platform/linux/portal/portal_synthetic_keys.h"

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "core/log.h"
#include "platform/linux/file_secret_store.h"
#include "platform/linux/portal/portal_bus.h"
#include "platform/linux/portal/portal_clipboard.h"
#include "platform/linux/wayland/wayland_layout.h"

namespace ferrowhistle::platform {
namespace {

constexpr log::Logger kLog{"ferrowhistle::platform::portal_keys"};
constexpr const char* kRemoteDesktop = "org.freedesktop.portal.RemoteDesktop";
constexpr unsigned kKeyboardDevice = 1;
// Kept until the user takes the permission back, so later starts ask no more.
constexpr unsigned kPersistUntilRevoked = 2;
constexpr std::chrono::milliseconds kSessionAnswer{10000};
// The desktop asks the user to allow the keyboard.
constexpr std::chrono::minutes kUserConsent{5};
// One key to the desktop; a longer wait means the session is gone.
constexpr std::chrono::milliseconds kKeyAnswer{2000};

GVariant* options_with_token(const char* token) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token));
  return g_variant_builder_end(&options);
}

using LayoutCharacters = std::map<char32_t, std::uint32_t>;

// The keysyms of a text: each character as the desktop's layout makes it (the keysym for it
// otherwise), "\r\n" as one line end. A line end and a tab are keys; any other control character
// would be a key the field acts on (Escape, Backspace, Delete), so it is left out.
std::vector<std::uint32_t> text_keysyms(std::string_view text, const std::optional<LayoutCharacters>& layout) {
  std::vector<std::uint32_t> symbols;
  const char* end = text.data() + text.size();
  for (const char* at = text.data(); at < end; at = g_utf8_next_char(at)) {
    const gunichar character = g_utf8_get_char(at);
    if (character == '\r' && at + 1 < end && at[1] == '\n') continue;
    if (character == '\n') {
      symbols.push_back(XKB_KEY_Return);
    } else if (character == '\t') {
      symbols.push_back(XKB_KEY_Tab);
    } else if (character >= 0x20 && !(character >= 0x7f && character < 0xa0)) {
      const auto made = layout ? layout->find(character) : LayoutCharacters::const_iterator{};
      symbols.push_back(layout && made != layout->end() ? made->second : xkb_utf32_to_keysym(character));
    }
  }
  return symbols;
}

}  // namespace

int evdev_keycode(Key key) {
  switch (key) {
    case Key::V:
      return KEY_V;
    case Key::Z:
      return KEY_Z;
    case Key::Backspace:
      return KEY_BACKSPACE;
    case Key::LeftArrow:
      return KEY_LEFT;
    case Key::RightArrow:
      return KEY_RIGHT;
    case Key::UpArrow:
      return KEY_UP;
    case Key::DownArrow:
      return KEY_DOWN;
    case Key::Return:
      return KEY_ENTER;
    case Key::Tab:
      return KEY_TAB;
    case Key::Home:
      return KEY_HOME;
    case Key::End:
      return KEY_END;
    case Key::B:
      return KEY_B;
    case Key::I:
      return KEY_I;
    case Key::U:
      return KEY_U;
  }
  return KEY_RESERVED;
}

struct PortalSyntheticKeys::Impl {
  FileSecretStore tokens;
  std::mutex mutex;     // one key sequence at a time
  std::string session;  // set once the user agreed; cleared when the desktop closes it
  // Shared with the desktop's signals, which the session's clipboard may keep coming after this goes.
  std::shared_ptr<std::atomic<bool>> ready = std::make_shared<std::atomic<bool>>(false);
  std::atomic<bool> settled{false};
  std::shared_ptr<PortalClipboardShare> clipboard = std::make_shared<PortalClipboardShare>();
  bool clipboard_requested = false;
  // A portal not running at the start: asked in the background, again each time its name appears.
  std::mutex wake_mutex;
  std::condition_variable wake;
  bool appeared = false;
  bool stopping = false;
  std::thread starting;
  // Last, so that it goes first: its thread runs the handlers that use the rest. Shared with the
  // session's clipboard.
  std::shared_ptr<PortalBus> bus;

  explicit Impl(std::filesystem::path folder) : tokens(std::move(folder)) {}

  std::expected<std::string, std::string> create_session() {
    return bus->create_session(kRemoteDesktop, "remote desktop session", kSessionAnswer);
  }

  std::expected<void, std::string> select_keyboard(const std::string& path) {
    const SecretRead stored = tokens.find(kRestoreTokenAccount);
    auto selected = bus->request(
        kRemoteDesktop, "SelectDevices",
        [&](const char* token) {
          GVariantBuilder options;
          g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
          g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token));
          g_variant_builder_add(&options, "{sv}", "types", g_variant_new_uint32(kKeyboardDevice));
          g_variant_builder_add(&options, "{sv}", "persist_mode", g_variant_new_uint32(kPersistUntilRevoked));
          if (stored.outcome == SecretLookup::Found && !stored.value.empty()) {
            g_variant_builder_add(&options, "{sv}", "restore_token", g_variant_new_string(stored.value.c_str()));
          }
          return g_variant_new("(oa{sv})", path.c_str(), &options);
        },
        kSessionAnswer);
    if (!selected) return std::unexpected(selected.error());
    if (selected->code != 0) return std::unexpected("the desktop refused the keyboard");
    return {};
  }

  std::expected<void, std::string> start(const std::string& path) {
    auto started = bus->request(
        kRemoteDesktop, "Start",
        [&](const char* token) { return g_variant_new("(os@a{sv})", path.c_str(), "", options_with_token(token)); },
        kUserConsent);
    if (!started) return std::unexpected(started.error());
    if (started->code != 0) return std::unexpected("the user or the desktop did not allow the keyboard");
    guint32 devices = 0;
    g_variant_lookup(started->results.get(), "devices", "u", &devices);
    if ((devices & kKeyboardDevice) == 0) return std::unexpected("the desktop allowed no keyboard");
    gboolean clipboard_enabled = FALSE;
    g_variant_lookup(started->results.get(), "clipboard_enabled", "b", &clipboard_enabled);
    clipboard->enabled = clipboard_requested && clipboard_enabled != FALSE;
    const gchar* restore = nullptr;
    if (g_variant_lookup(started->results.get(), "restore_token", "&s", &restore) && restore[0] != '\0') {
      // A new token replaces the one used; the old one is spent.
      if (!tokens.store(kRestoreTokenAccount, restore)) kLog.warn("the keyboard permission could not be kept");
    }
    return {};
  }

  void open_session() {
    const auto path = create_session();
    if (!path) {
      kLog.warn("typing through the desktop portal unavailable: {}", path.error());
      return;
    }
    bus->on_signal(
        "org.freedesktop.portal.Session", "Closed",
        [ready = ready, clipboard = clipboard](GVariant*) {
          ready->store(false);
          clipboard->enabled = false;
          kLog.warn("the desktop ended the keyboard session: the text stays on the clipboard from now on");
        },
        path->c_str());
    if (auto selected = select_keyboard(*path); !selected) {
      kLog.warn("typing through the desktop portal unavailable: {}", selected.error());
      return;
    }
    clipboard_requested = request_portal_clipboard(*bus, *path, clipboard);
    if (auto started = start(*path); !started) {
      kLog.warn("typing through the desktop portal unavailable: {}", started.error());
      return;
    }
    {
      const std::lock_guard lock(mutex);
      session = *path;
    }
    ready->store(true);
    kLog.info("typing through the desktop portal's keyboard");
    if (clipboard->enabled) kLog.info("the clipboard is set through the desktop portal");
  }

  // The question starts a portal the bus knows how to start and waits for it as long as a login may
  // take; a portal that does not answer or offers no keyboard is asked again once its name appears.
  // False when this object goes first.
  bool wait_for_portal() {
    while (!bus->interface_version(kRemoteDesktop, kPortalActivationDeadline)) {
      std::unique_lock lock(wake_mutex);
      wake.wait(lock, [&] { return stopping || appeared; });
      if (stopping) return false;
      appeared = false;
      kLog.info("the desktop portal appeared on the session bus: asking it for a keyboard");
    }
    kLog.info("the desktop portal started after the program and offers a keyboard: asking for it");
    return true;
  }

  bool notify(const char* method, GVariant* arguments) {
    const auto sent = bus->call(kPortalPath, kRemoteDesktop, method, arguments, kKeyAnswer);
    if (!sent) kLog.warn("a key did not reach the desktop: {}", sent.error());
    return sent.has_value();
  }

  bool keycode(int code, bool down) {
    return notify("NotifyKeyboardKeycode", g_variant_new("(oa{sv}iu)", session.c_str(), nullptr, code, down ? 1u : 0u));
  }

  bool keysym(std::uint32_t symbol, bool down) {
    return notify("NotifyKeyboardKeysym",
                  g_variant_new("(oa{sv}iu)", session.c_str(), nullptr, static_cast<gint32>(symbol), down ? 1u : 0u));
  }
};

std::unique_ptr<PortalSyntheticKeys> PortalSyntheticKeys::open(std::filesystem::path token_folder) {
  std::shared_ptr<PortalBus> bus = PortalBus::open();
  if (!bus) return nullptr;
  // A running portal answers at once; one that is not running yet (at login it often starts beside
  // the program) is not waited for here.
  const bool running = bus->portal_running();
  if (running && !bus->interface_version(kRemoteDesktop, kPortalOffersDeadline)) return nullptr;
  auto impl = std::make_unique<Impl>(std::move(token_folder));
  impl->bus = std::move(bus);
  Impl* raw = impl.get();
  if (!running) {
    kLog.info("the desktop portal is not running yet: its keyboard is asked for in the background");
    raw->bus->on_portal_started([raw] {
      const std::lock_guard lock(raw->wake_mutex);
      raw->appeared = true;
      raw->wake.notify_all();
    });
  }
  raw->starting = std::thread([raw, running] {
    if (running || raw->wait_for_portal()) raw->open_session();
    raw->settled.store(true);
  });
  return std::unique_ptr<PortalSyntheticKeys>(new PortalSyntheticKeys(std::move(impl), running));
}

PortalSyntheticKeys::PortalSyntheticKeys(std::unique_ptr<Impl> impl, bool offered_at_open)
    : impl_(std::move(impl)), offered_at_open_(offered_at_open) {}

PortalSyntheticKeys::~PortalSyntheticKeys() {
  {
    const std::lock_guard lock(impl_->wake_mutex);
    impl_->stopping = true;
    impl_->wake.notify_all();
  }
  impl_->bus->cancel_waits();
  if (impl_->starting.joinable()) impl_->starting.join();
  impl_->clipboard->enabled = false;
  if (impl_->ready->exchange(false)) {
    (void)impl_->bus->call(impl_->session.c_str(), "org.freedesktop.portal.Session", "Close", nullptr,
                           std::chrono::milliseconds(1000));
  }
}

bool PortalSyntheticKeys::post(const KeyEvent& event) {
  const std::lock_guard lock(impl_->mutex);
  if (!impl_->ready->load()) return false;
  bool ok = true;
  if (event.down) {
    if (event.modifiers.command) ok = ok && impl_->keycode(KEY_LEFTCTRL, true);
    if (event.modifiers.shift) ok = ok && impl_->keycode(KEY_LEFTSHIFT, true);
    ok = ok && impl_->keycode(evdev_keycode(event.key), true);
  } else {
    // Released whatever went before, so that no modifier stays held.
    ok = impl_->keycode(evdev_keycode(event.key), false) && ok;
    if (event.modifiers.shift) ok = impl_->keycode(KEY_LEFTSHIFT, false) && ok;
    if (event.modifiers.command) ok = impl_->keycode(KEY_LEFTCTRL, false) && ok;
  }
  return ok;
}

std::expected<void, std::string> PortalSyntheticKeys::type_unicode(std::string_view text) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    return std::unexpected(std::string("the text is not valid UTF-8"));
  }
  // Read each time: the user may switch layouts between two pastes.
  const std::vector<std::uint32_t> symbols = text_keysyms(text, wayland_layout_characters());
  const std::lock_guard lock(impl_->mutex);
  if (!impl_->ready->load()) return std::unexpected(std::string("the desktop has not allowed the keyboard"));
  // Each key waits for the portal's answer before the next: the portal hands calls on to the desktop
  // from threads of its own, so keys sent ahead of their answers arrive out of order.
  for (const std::uint32_t symbol : symbols) {
    if (!impl_->keysym(symbol, true) || !impl_->keysym(symbol, false)) {
      return std::unexpected(std::string("the desktop took no more keys"));
    }
  }
  return {};
}

bool PortalSyntheticKeys::types_all_of(std::string_view text) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return false;
  const auto layout = wayland_layout_characters();
  if (!layout) return false;
  const char* end = text.data() + text.size();
  for (const char* at = text.data(); at < end; at = g_utf8_next_char(at)) {
    const gunichar character = g_utf8_get_char(at);
    // A line end is Return, which the layout makes as "\r"; other control characters are not typed.
    if (character != '\n' && character != '\t' && (character < 0x20 || (character >= 0x7f && character < 0xa0))) {
      continue;
    }
    const char32_t made = character == '\n' ? U'\r' : character;
    if (!layout->contains(made)) return false;
  }
  return true;
}

bool PortalSyntheticKeys::reaches_wayland_windows() { return impl_->ready->load(); }

std::unique_ptr<Clipboard> PortalSyntheticKeys::clipboard(std::unique_ptr<Clipboard> otherwise) {
  return std::make_unique<PortalClipboard>(impl_->bus, impl_->clipboard, std::move(otherwise));
}

bool PortalSyntheticKeys::settled() const { return impl_->settled.load(); }

}  // namespace ferrowhistle::platform
