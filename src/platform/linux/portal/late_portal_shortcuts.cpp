/*
 * Forwards each shortcut call to one of two facilities and switches from the fallback to the
 * desktop portal at most once. A watching thread asks the portal, sleeps until its name appears on
 * the bus, and asks again until the takeover succeeds; then it ends. The calls and the switch
 * share one mutex, so a caller meets either the old facility or the new one. The listener is told
 * after the switch, with that mutex free, because registering again takes it.
 */
#include "platform/linux/portal/late_portal_shortcuts.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "core/log.h"
#include "platform/linux/portal/portal_bus.h"

namespace ferrowhistle::platform {
namespace {

constexpr log::Logger kLog{"ferrowhistle::platform::portal_shortcuts"};
constexpr const char* kGlobalShortcuts = "org.freedesktop.portal.GlobalShortcuts";

}  // namespace

struct LatePortalShortcuts::Impl {
  std::vector<PortalShortcut> shortcuts;
  DesktopShortcutName name;
  // Held across each call into the facility, so that nothing lands on the fallback once the
  // portal took over.
  mutable std::mutex mutex;
  // Kept after the takeover too, emptied of its registrations, since on_changed() still hands it
  // the listener.
  std::unique_ptr<GlobalShortcuts> fallback;
  std::unique_ptr<PortalGlobalShortcuts> portal;  // once it runs the shortcuts
  std::mutex listener_mutex;
  std::function<void()> changed;
  std::mutex wake_mutex;
  std::condition_variable wake;
  bool appeared = false;
  bool stopping = false;
  std::thread watching;
  // Last, so that it goes first: its thread tells of the portal's name.
  std::unique_ptr<PortalBus> bus;

  // Call with `mutex` held: take_over() sets `portal` under it, and nothing clears it again.
  GlobalShortcuts& active() const { return portal ? *portal : *fallback; }

  void tell_changed() {
    std::function<void()> listener;
    {
      // Copied out, so the listener runs without this lock and can be replaced meanwhile.
      const std::lock_guard lock(listener_mutex);
      listener = changed;
    }
    if (listener) listener();
  }

  // The question waits while the bus starts the portal for it.
  bool take_over() {
    if (!bus->interface_version(kGlobalShortcuts, kPortalActivationDeadline)) return false;
    auto opened = PortalGlobalShortcuts::open(shortcuts, name);
    if (!opened) return false;
    // Set before the portal is published below, so that a change arriving right after the switch
    // already reaches the listener.
    opened->on_changed([this] { tell_changed(); });
    {
      const std::lock_guard lock(mutex);
      fallback->unregister_all();
      portal = std::move(opened);
    }
    kLog.info("the desktop portal started after the program: global shortcuts through the desktop portal from now on");
    tell_changed();
    return true;
  }

  void watch() {
    while (!take_over()) {
      std::unique_lock lock(wake_mutex);
      // `appeared` stays set if the name turned up during the question, so the wait then returns
      // at once and the portal is asked again.
      wake.wait(lock, [&] { return stopping || appeared; });
      if (stopping) return;
      appeared = false;
      kLog.info("the desktop portal appeared on the session bus: asking it for global shortcuts");
    }
  }
};

std::unique_ptr<LatePortalShortcuts> LatePortalShortcuts::open(std::unique_ptr<GlobalShortcuts>& fallback,
                                                               std::vector<PortalShortcut> shortcuts,
                                                               DesktopShortcutName name) {
  auto bus = PortalBus::open();
  if (!bus) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->shortcuts = std::move(shortcuts);
  impl->name = std::move(name);
  impl->fallback = std::move(fallback);
  impl->bus = std::move(bus);
  // The Impl stays at this address when its unique_ptr moves, so the bus callback and the thread
  // can hold it.
  Impl* raw = impl.get();
  // Before the first question, so that a portal starting while it is asked is not missed.
  raw->bus->on_portal_started([raw] {
    const std::lock_guard lock(raw->wake_mutex);
    raw->appeared = true;
    raw->wake.notify_all();
  });
  raw->watching = std::thread([raw] { raw->watch(); });
  return std::unique_ptr<LatePortalShortcuts>(new LatePortalShortcuts(std::move(impl)));
}

LatePortalShortcuts::LatePortalShortcuts(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

LatePortalShortcuts::~LatePortalShortcuts() {
  {
    // Set under `wake_mutex`, so the watcher cannot miss it between checking its condition and
    // going to sleep.
    const std::lock_guard lock(impl_->wake_mutex);
    impl_->stopping = true;
    impl_->wake.notify_all();
  }
  // Ends a version question in progress, which could otherwise hold up the join for as long as 120
  // seconds.
  impl_->bus->cancel_waits();
  if (impl_->watching.joinable()) impl_->watching.join();
}

std::expected<void, std::string> LatePortalShortcuts::register_chord(const KeyChord& chord, Handler handler) {
  const std::lock_guard lock(impl_->mutex);
  // Neither the chord nor the handler is kept here, which is why a takeover cannot carry
  // registrations across.
  return impl_->active().register_chord(chord, std::move(handler));
}

std::expected<void, std::string> LatePortalShortcuts::unregister_chord(const KeyChord& chord) {
  const std::lock_guard lock(impl_->mutex);
  return impl_->active().unregister_chord(chord);
}

bool LatePortalShortcuts::is_registered(const KeyChord& chord) {
  const std::lock_guard lock(impl_->mutex);
  return impl_->active().is_registered(chord);
}

void LatePortalShortcuts::unregister_all() {
  const std::lock_guard lock(impl_->mutex);
  impl_->active().unregister_all();
}

std::optional<std::string> LatePortalShortcuts::assigned_trigger(const KeyChord& chord) {
  const std::lock_guard lock(impl_->mutex);
  return impl_->active().assigned_trigger(chord);
}

ShortcutRunner LatePortalShortcuts::runner() {
  const std::lock_guard lock(impl_->mutex);
  return impl_->active().runner();
}

void LatePortalShortcuts::on_changed(std::function<void()> changed) {
  {
    const std::lock_guard lock(impl_->listener_mutex);
    impl_->changed = changed;
  }
  // The fallback's own changes reach the same listener.
  const std::lock_guard lock(impl_->mutex);
  impl_->fallback->on_changed(std::move(changed));
}

}  // namespace ferrowhistle::platform
