/*
 * Runs the program's global shortcuts through the desktop portal, or through the KDE shortcut
 * settings where the portal does not bind them all. `open` subscribes to the portal's signals and
 * starts a thread that creates the session, lists what the desktop already has and binds the
 * shortcuts if needed. Key signals pass through `on_key` and `fire` to the handler registered for
 * the shortcut's id; presses that come too early are held until `register_chord` delivers them.
 * One mutex guards the session, handlers, held presses, triggers and listener, and it is released
 * before a handler or the listener is called.
 */
#include "platform/linux/portal/portal_global_shortcuts.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "core/log.h"
#include "platform/linux/kde_shortcut_settings.h"
#include "platform/linux/portal/portal_bus.h"
#include "platform/linux/x11/x11_global_shortcuts.h"

namespace ferrowhistle::platform {
namespace {

constexpr log::Logger kLog{"ferrowhistle::platform::portal_shortcuts"};
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
// A portal that is installed answers within this; one started on demand needs the margin.
constexpr std::chrono::milliseconds kPortalAnswer{10000};
// The desktop may show the user a dialog to confirm or change the shortcuts.
constexpr std::chrono::minutes kUserAnswer{5};

// id -> the desktop's trigger description, from a{sv} entries of "shortcuts" (a(sa{sv})).
std::map<std::string, std::string> listed_triggers(GVariant* shortcuts) {
  std::map<std::string, std::string> triggers;
  // GLib's iteration below needs exactly this type. A missing or differently shaped value becomes
  // an empty map, which callers treat as nothing bound.
  if (shortcuts == nullptr || !g_variant_is_of_type(shortcuts, G_VARIANT_TYPE("a(sa{sv})"))) return triggers;
  GVariantIter iter;
  g_variant_iter_init(&iter, shortcuts);
  const gchar* id = nullptr;
  GVariant* properties = nullptr;
  // "@a{sv}" hands out a new reference in each round, so `owned` is declared inside the loop to
  // drop it each time; the id is only borrowed and is copied as the map's key.
  while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
    const glib::Variant owned(properties);
    // A shortcut without a description still enters the map, with an empty trigger, so `all_in`
    // counts it as known to the desktop.
    const gchar* trigger = "";
    g_variant_lookup(properties, "trigger_description", "&s", &trigger);
    triggers[id] = trigger;
  }
  return triggers;
}

std::map<std::string, std::string> response_triggers(const PortalResponse& response) {
  // The lookup gives null when the answer has no "shortcuts" entry; `listed_triggers` accepts
  // that.
  const glib::Variant shortcuts(g_variant_lookup_value(response.results.get(), "shortcuts", nullptr));
  return listed_triggers(shortcuts.get());
}

}  // namespace

// The modifiers come out in the order of these tests, whatever the chord: one with kSuper and
// kControl starts "CTRL+LOGO+". A chord without modifiers is the key's name alone.
std::string portal_trigger(const KeyChord& chord) {
  std::string trigger;
  if (chord.modifiers & kControl) trigger += "CTRL+";
  if (chord.modifiers & kOption) trigger += "ALT+";
  if (chord.modifiers & kShift) trigger += "SHIFT+";
  if (chord.modifiers & kSuper) trigger += "LOGO+";
  return trigger + x11_keysym_name(chord.key);
}

struct PortalGlobalShortcuts::Impl {
  // Filled by `open` before the signals and the binding thread can use it, and left unchanged
  // afterwards. That is why it is read without the mutex and why the pointers from `by_chord` stay
  // valid.
  std::vector<PortalShortcut> shortcuts;
  DesktopShortcutName name;
  mutable std::mutex mutex;
  std::string session;                      // the session's object path, once created
  std::map<std::string, Handler> handlers;  // by shortcut id
  // Presses of a shortcut the desktop runs already but the program has not registered yet (it is
  // still starting): delivered, in order, when it does. Only before a shortcut's first registration.
  std::vector<std::pair<std::string, KeyState>> held;
  // Ids are never taken out, not even on unregistering, so a press after that is dropped and not
  // kept for a later handler.
  std::set<std::string> ever_registered;
  std::map<std::string, std::string> triggers;  // by shortcut id, as the desktop assigned them
  std::atomic<bool> settled{false};
  // Where the portal binds nothing, the desktop's own shortcut settings run the shortcuts.
  std::atomic<bool> in_desktop_settings{false};
  std::unique_ptr<KdeShortcutSettings> settings;
  std::function<void()> changed;  // under the mutex
  std::thread binding;
  // Last, so that it goes first: its thread runs the handlers that use the rest.
  std::unique_ptr<PortalBus> bus;

  // Should two shortcuts prefer the same chord, the first in the list is found. Null means the
  // chord is none of those given to `open`.
  const PortalShortcut* by_chord(const KeyChord& chord) const {
    for (const auto& shortcut : shortcuts) {
      if (shortcut.preferred == chord) return &shortcut;
    }
    return nullptr;
  }

  // Merges the assigned triggers into the known ones: an id missing from `assigned` keeps its
  // earlier trigger. The listener is copied and called after the mutex is released, since it may
  // well call `assigned_trigger`, which locks the same non-recursive mutex.
  void remember(std::map<std::string, std::string> assigned) {
    std::function<void()> listener;
    {
      const std::lock_guard lock(mutex);
      for (auto& [id, trigger] : assigned) {
        kLog.info("the desktop runs shortcut {} with {}", id, trigger.empty() ? "no trigger yet" : trigger);
        triggers[id] = std::move(trigger);
      }
      listener = changed;
    }
    if (listener) listener();
  }

  void on_key(GVariant* parameters, KeyState state) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
    const gchar* session_path = nullptr;
    const gchar* id = nullptr;
    // The null arguments skip the timestamp and the options. The path and the id are borrowed from
    // `parameters`, so they are good only during this call.
    g_variant_get(parameters, "(&o&sta{sv})", &session_path, &id, nullptr, nullptr);
    {
      const std::lock_guard lock(mutex);
      // Until the binding thread has stored a path, `session` is empty and matches no signal.
      if (session != session_path) return;
    }
    fire(id, state);
  }

  void fire(const std::string& id, KeyState state) {
    Handler handler;
    KeyChord chord;
    {
      const std::lock_guard lock(mutex);
      const auto found = handlers.find(id);
      if (found == handlers.end()) {
        hold(id, state);
        return;
      }
      // The handler is copied and called after the mutex is released, so it can register or
      // unregister chords itself without a deadlock. The price is that a copy taken just before
      // `unregister_chord` may still run after that has returned.
      handler = found->second;
      // The handler gets the chord the program registered, not the trigger in force: if the user
      // moved the shortcut to another key, the program still sees its preferred chord.
      for (const auto& shortcut : shortcuts) {
        if (shortcut.id == id) chord = shortcut.preferred;
      }
    }
    handler(chord, state);
  }

  // Under the mutex.
  void hold(const std::string& id, KeyState state) {
    // The limit is on events over all the shortcuts together. A press and its release take one
    // place each, so eight full presses fill it and later events are dropped.
    constexpr std::size_t kMostHeld = 16;
    const bool ours = std::any_of(shortcuts.begin(), shortcuts.end(), [&](const auto& s) { return s.id == id; });
    if (!ours || ever_registered.contains(id) || held.size() >= kMostHeld) return;
    kLog.info("shortcut {} pressed before the program was ready for it: kept until it is", id);
    held.emplace_back(id, state);
  }

  void on_changed(GVariant* parameters) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oa(sa{sv}))"))) return;
    const gchar* session_path = nullptr;
    GVariant* listed = nullptr;
    g_variant_get(parameters, "(&o@a(sa{sv}))", &session_path, &listed);
    const glib::Variant owned(listed);
    {
      const std::lock_guard lock(mutex);
      if (session != session_path) return;
    }
    remember(listed_triggers(listed));
  }

  std::expected<std::string, std::string> create_session() {
    return bus->create_session(kShortcutsInterface, "shortcut session", kPortalAnswer);
  }

  std::expected<PortalResponse, std::string> list(const std::string& path) {
    return bus->request(
        kShortcutsInterface, "ListShortcuts",
        [&](const char* token) {
          // The `&options` passed to g_variant_new below ends this builder, so a fresh one is
          // built for each call of the lambda.
          GVariantBuilder options;
          g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
          g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token));
          return g_variant_new("(oa{sv})", path.c_str(), &options);
        },
        kPortalAnswer);
  }

  std::expected<PortalResponse, std::string> bind(const std::string& path) {
    return bus->request(
        kShortcutsInterface, "BindShortcuts",
        [&](const char* token) {
          GVariantBuilder list;
          g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
          for (const auto& shortcut : shortcuts) {
            // Declared inside the loop because adding it to `list` ends it; each shortcut needs
            // its own.
            GVariantBuilder properties;
            g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(&properties, "{sv}", "description",
                                  g_variant_new_string(shortcut.description.c_str()));
            g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                                  g_variant_new_string(portal_trigger(shortcut.preferred).c_str()));
            g_variant_builder_add(&list, "(sa{sv})", shortcut.id.c_str(), &properties);
          }
          GVariantBuilder options;
          g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
          g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token));
          // The empty string is the parent window: a dialog of the desktop is tied to no window of
          // the program.
          return g_variant_new("(oa(sa{sv})sa{sv})", path.c_str(), &list, "", &options);
        },
        kUserAnswer);
  }

  // Looks at ids only. Extra ids in `listed` do no harm, and a shortcut listed without a trigger
  // counts as present, so it does not cause another binding.
  bool all_in(const std::map<std::string, std::string>& listed) const {
    return std::all_of(shortcuts.begin(), shortcuts.end(),
                       [&](const PortalShortcut& shortcut) { return listed.contains(shortcut.id); });
  }

  // Uses `settings` unchecked, so the caller tests it for null first.
  bool settings_hold_all() const {
    return std::all_of(shortcuts.begin(), shortcuts.end(),
                       [&](const PortalShortcut& shortcut) { return settings->holds(shortcut.id); });
  }

  // Registers the shortcuts in the desktop's own shortcut settings, where they fire from now on.
  void use_desktop_settings() {
    std::map<std::string, std::string> assigned;
    for (const auto& shortcut : shortcuts) {
      // One refused shortcut does not stop the others; it is left out of `assigned` and so gets no
      // trigger from here.
      auto trigger = settings->add(shortcut.id, shortcut.description, shortcut.preferred);
      if (!trigger) {
        kLog.warn("the desktop's shortcut settings refused shortcut {}: {}", shortcut.id, trigger.error());
        continue;
      }
      assigned[shortcut.id] = std::move(*trigger);
    }
    // These presses take the same way as the portal's from `fire` on, so early ones are held here
    // too.
    settings->on_pressed([this](const std::string& id, KeyState state) { fire(id, state); });
    // Set before `remember` calls the listener, so that a listener asking `runner` already gets
    // DesktopSettings.
    in_desktop_settings = true;
    kLog.info("the shortcuts are registered in the desktop's shortcut settings");
    remember(std::move(assigned));
  }

  // Creates the session and binds the shortcuts unless the desktop already has them all. Where the
  // portal binds nothing (Plasma 5.27 answers with an empty list) and the desktop keeps shortcut
  // settings of its own, they go there; a start that finds them there registers them again
  // without asking the portal, which would open the desktop's settings window each time.
  void bind_shortcuts() {
    const auto path = create_session();
    if (!path) {
      kLog.warn("global shortcuts through the desktop portal unavailable: {}", path.error());
      return;
    }
    {
      const std::lock_guard lock(mutex);
      // Stored before listing and binding, so that signals sent while those calls wait already
      // match the session.
      session = *path;
    }
    // A failed or refused listing is not the end: the steps below go on as if the desktop knew
    // none of the shortcuts.
    if (const auto listed = list(*path); listed && listed->code == 0) {
      auto known = response_triggers(*listed);
      if (all_in(known)) {
        remember(std::move(known));
        return;
      }
    }
    settings = KdeShortcutSettings::open(*bus, name.component, name.display_name);
    if (settings && settings_hold_all()) {
      use_desktop_settings();
      return;
    }
    const auto bound = bind(*path);
    // Only a complete binding counts. If the desktop binds one of two shortcuts, both go to its
    // shortcut settings where there are any; otherwise the last branch below remembers the one
    // that was bound.
    if (bound && bound->code == 0 && all_in(response_triggers(*bound))) {
      remember(response_triggers(*bound));
      return;
    }
    if (settings) {
      kLog.info("the desktop's shortcut portal bound nothing");
      use_desktop_settings();
      return;
    }
    if (!bound) {
      kLog.warn("the desktop did not bind the shortcuts: {}", bound.error());
    } else if (bound->code != 0) {
      kLog.warn("the desktop refused the shortcuts (answer {})", bound->code);
    } else {
      remember(response_triggers(*bound));
    }
  }
};

std::unique_ptr<PortalGlobalShortcuts> PortalGlobalShortcuts::open(std::vector<PortalShortcut> shortcuts,
                                                                   DesktopShortcutName name) {
  auto bus = PortalBus::open();
  if (!bus) return nullptr;
  if (!bus->portal_running()) {
    kLog.info("the desktop portal is not running");
    return nullptr;
  }
  if (!bus->interface_version(kShortcutsInterface, kPortalOffersDeadline)) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->bus = std::move(bus);
  impl->shortcuts = std::move(shortcuts);
  impl->name = std::move(name);
  // The Impl stays at the same heap address when its unique_ptr moves into the returned object, so
  // the handlers and the thread can hold this plain pointer.
  Impl* raw = impl.get();
  // The signals are connected before the binding thread starts, so none of the session's own can
  // come before its handler is there.
  raw->bus->on_signal(kShortcutsInterface, "Activated", [raw](GVariant* p) { raw->on_key(p, KeyState::Pressed); });
  raw->bus->on_signal(kShortcutsInterface, "Deactivated", [raw](GVariant* p) { raw->on_key(p, KeyState::Released); });
  raw->bus->on_signal(kShortcutsInterface, "ShortcutsChanged", [raw](GVariant* p) { raw->on_changed(p); });
  raw->binding = std::thread([raw] {
    raw->bind_shortcuts();
    // Reached whatever way `bind_shortcuts` ended, so being settled does not mean that the
    // shortcuts work.
    raw->settled.store(true);
  });
  return std::unique_ptr<PortalGlobalShortcuts>(new PortalGlobalShortcuts(std::move(impl)));
}

PortalGlobalShortcuts::PortalGlobalShortcuts(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

PortalGlobalShortcuts::~PortalGlobalShortcuts() {
  // The waits are cancelled before the join, because the thread may be in a call that waits up to
  // five minutes for the user. Only after the join is it certain that no new session path will be
  // stored, so the path to close is read last.
  impl_->bus->cancel_waits();
  if (impl_->binding.joinable()) impl_->binding.join();
  unregister_all();
  std::string session;
  {
    const std::lock_guard lock(impl_->mutex);
    session = impl_->session;
  }
  // The path is empty when no session was ever created; then there is nothing to close.
  if (!session.empty()) {
    (void)impl_->bus->call(session.c_str(), "org.freedesktop.portal.Session", "Close", nullptr,
                           std::chrono::milliseconds(1000));
  }
}

std::expected<void, std::string> PortalGlobalShortcuts::register_chord(const KeyChord& chord, Handler handler) {
  const PortalShortcut* shortcut = impl_->by_chord(chord);
  if (shortcut == nullptr) {
    return std::unexpected(std::string("on this desktop the shortcut is chosen in the desktop's keyboard settings"));
  }
  std::vector<KeyState> waiting;
  {
    const std::lock_guard lock(impl_->mutex);
    // Registering a chord again replaces its handler and succeeds.
    impl_->handlers[shortcut->id] = handler;
    impl_->ever_registered.insert(shortcut->id);
    // Moves this shortcut's held events to `waiting` and leaves those of other shortcuts in place.
    std::erase_if(impl_->held, [&](const auto& press) {
      if (press.first != shortcut->id) return false;
      waiting.push_back(press.second);
      return true;
    });
  }
  // Held events run on the caller's thread before this method returns, so whatever the handler
  // uses must be ready before registering. The mutex is already free, as in `fire`.
  for (const KeyState state : waiting) handler(chord, state);
  return {};
}

std::expected<void, std::string> PortalGlobalShortcuts::unregister_chord(const KeyChord& chord) {
  const PortalShortcut* shortcut = impl_->by_chord(chord);
  const std::lock_guard lock(impl_->mutex);
  if (shortcut == nullptr || impl_->handlers.erase(shortcut->id) == 0) {
    return std::unexpected(std::string("the shortcut is not registered"));
  }
  return {};
}

bool PortalGlobalShortcuts::is_registered(const KeyChord& chord) {
  const PortalShortcut* shortcut = impl_->by_chord(chord);
  const std::lock_guard lock(impl_->mutex);
  return shortcut != nullptr && impl_->handlers.contains(shortcut->id);
}

void PortalGlobalShortcuts::unregister_all() {
  const std::lock_guard lock(impl_->mutex);
  impl_->handlers.clear();
  // Held presses go too, or a later registration would deliver keys pressed before everything was
  // cleared.
  impl_->held.clear();
}

// There are three answers: nothing for a chord not given to `open`, an empty string while no
// trigger is known, and otherwise the desktop's own description of the trigger.
std::optional<std::string> PortalGlobalShortcuts::assigned_trigger(const KeyChord& chord) {
  const PortalShortcut* shortcut = impl_->by_chord(chord);
  const std::lock_guard lock(impl_->mutex);
  if (shortcut == nullptr) return std::nullopt;
  const auto found = impl_->triggers.find(shortcut->id);
  return found != impl_->triggers.end() ? found->second : std::string();
}

bool PortalGlobalShortcuts::settled() const { return impl_->settled.load(); }

void PortalGlobalShortcuts::on_changed(std::function<void()> changed) {
  const std::lock_guard lock(impl_->mutex);
  // Replaces the listener before it and does not call the new one for triggers already known; a
  // caller that comes after the binding reads those with `assigned_trigger`.
  impl_->changed = std::move(changed);
}

ShortcutRunner PortalGlobalShortcuts::runner() {
  // The binding thread may still switch this from the portal to the desktop's settings, so an
  // answer taken before `settled` is true can change.
  return impl_->in_desktop_settings ? ShortcutRunner::DesktopSettings : ShortcutRunner::DesktopPortal;
}

}  // namespace ferrowhistle::platform
