/*
 * Makes blocking calls over a private session bus connection while a thread of its own runs the
 * signal callbacks. request() books the expected path in a shared map, makes the call and sleeps;
 * on_response() fills the entry from the bus thread and wakes it, unless the deadline or
 * cancel_waits() comes first. So request() and create_session(), which is built on it, must not be
 * called from a signal handler: the thread that should deliver the answer would be the one
 * waiting. The other calls take their answer straight from the method's reply.
 */
#include "platform/linux/portal/portal_bus.h"

#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <list>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>

#include "core/log.h"

namespace ferrowhistle::platform {
namespace {

constexpr log::Logger kLog{"ferrowhistle::platform::portal"};

// GDBus takes an int, so a longer deadline is cut to G_MAXINT instead of overflowing. 3000 ms
// passes as 3000, and a negative deadline becomes 1.
int timeout_ms(std::chrono::milliseconds deadline) {
  // At least a millisecond: a timeout of 0 would mean the library's own default.
  return static_cast<int>(std::clamp<std::int64_t>(deadline.count(), 1, G_MAXINT));
}

// The bus name as it appears in a Request's object path: ":1.42" becomes "1_42".
std::string sender_path_element(const char* unique_name) {
  std::string element = unique_name != nullptr ? unique_name : "";
  if (!element.empty() && element.front() == ':') element.erase(0, 1);
  std::replace(element.begin(), element.end(), '.', '_');
  return element;
}

// A signal's handler is stored and read under this lock: GDBus hands it to its own thread through
// locks of its own, which a thread checker cannot see.
std::mutex& handlers_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

struct PortalBus::Impl {
  glib::Object<GDBusConnection> bus;
  // A context of its own, so the callbacks run only while this object's thread runs the loop.
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  // Passed to interface_version()'s call alone; request() watches `cancelled` instead.
  GCancellable* cancellable = g_cancellable_new();
  std::thread thread;
  std::atomic<unsigned> next_token{0};

  // Guards `cancelled` and `waiting`; `answered` is waited on with it.
  std::mutex mutex;
  std::condition_variable answered;
  bool cancelled = false;
  // Requests waiting for their Response, by the Request's object path.
  std::map<std::string, std::optional<PortalResponse>> waiting;
  std::list<SignalHandler> handlers;  // stable addresses for the subscriptions, under handlers_lock()
  // Added to on the bus thread only, and read by the destructor once that thread has ended.
  std::vector<guint> subscriptions;

  // The thread is joined first, so no callback is running when the handlers and the waiting map
  // go. Must not run on the bus thread, which cannot join itself.
  ~Impl() {
    g_main_loop_quit(loop);
    if (thread.joinable()) thread.join();
    for (const guint id : subscriptions) g_dbus_connection_signal_unsubscribe(bus.get(), id);
    if (bus) g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
    g_main_loop_unref(loop);
    g_main_context_unref(context);
    g_object_unref(cancellable);
  }

  // Runs `work` on the bus thread and waits for it, so that what it subscribes is served there.
  void on_bus_thread(const std::function<void()>& work) {
    // `job` and `done` live on this stack, which the wait at the end keeps in place until the work
    // has run. Called on the bus thread itself, g_main_context_invoke runs the work directly, so a
    // signal handler may subscribe to more signals without waiting for itself.
    std::promise<void> done;
    struct Job {
      const std::function<void()>* work;
      std::promise<void>* done;
    } job{&work, &done};
    g_main_context_invoke(
        context,
        [](gpointer data) -> gboolean {
          auto* job = static_cast<Job*>(data);
          (*job->work)();
          job->done->set_value();
          return G_SOURCE_REMOVE;
        },
        &job);
    done.get_future().wait();
  }

  // GDBus delivers a signal to the context that was the thread's default at the moment of
  // subscribing, hence the detour through the bus thread. A null `path` matches each object path.
  void subscribe(const char* interface, const char* member, const char* path, GDBusSignalCallback callback,
                 gpointer data, const char* sender = kPortalService) {
    on_bus_thread([&] {
      subscriptions.push_back(g_dbus_connection_signal_subscribe(bus.get(), sender, interface, member, path, nullptr,
                                                                 G_DBUS_SIGNAL_FLAGS_NONE, callback, data, nullptr));
    });
  }

  static void on_response(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*,
                          GVariant* parameters, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
    PortalResponse response;
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &response.code, &results);
    response.results.reset(results);
    const std::lock_guard lock(self->mutex);
    const auto found = self->waiting.find(path);
    // A Response with no entry belongs to a request that has already given up, or to none made
    // here; it is dropped.
    if (found == self->waiting.end()) return;
    found->second = std::move(response);
    self->answered.notify_all();
  }
};

std::unique_ptr<PortalBus> PortalBus::open() {
  GError* raw = nullptr;
  const glib::String address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  glib::Error error(raw);
  if (!address) {
    kLog.info("no session bus: {}", glib::message(error));
    return nullptr;
  }
  // A connection of its own: its signals are served on this object's thread alone.
  glib::Object<GDBusConnection> bus(g_dbus_connection_new_for_address_sync(
      address.get(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &raw));
  error.reset(raw);
  if (!bus) {
    kLog.info("session bus not reached: {}", glib::message(error));
    return nullptr;
  }
  // With this on, GIO would end the process when the bus closes the connection.
  g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
  auto impl = std::make_unique<Impl>();
  impl->bus = std::move(bus);
  Impl* raw_impl = impl.get();
  impl->thread = std::thread([raw_impl] {
    g_main_context_push_thread_default(raw_impl->context);
    g_main_loop_run(raw_impl->loop);
    g_main_context_pop_thread_default(raw_impl->context);
  });
  // One subscription serves every request: the path is left open here and matched against
  // `waiting` on arrival. It is in place before the object is handed out.
  impl->subscribe("org.freedesktop.portal.Request", "Response", nullptr, &Impl::on_response, raw_impl);
  return std::unique_ptr<PortalBus>(new PortalBus(std::move(impl)));
}

PortalBus::PortalBus(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PortalBus::~PortalBus() = default;

// Reads the `version` property. A failed call, a timeout, a cancel and a value that is not a
// uint32 all give nothing.
std::optional<unsigned> PortalBus::interface_version(const char* interface, std::chrono::milliseconds deadline) {
  GError* raw = nullptr;
  const glib::Variant reply(
      g_dbus_connection_call_sync(impl_->bus.get(), kPortalService, kPortalPath, "org.freedesktop.DBus.Properties",
                                  "Get", g_variant_new("(ss)", interface, "version"), G_VARIANT_TYPE("(v)"),
                                  G_DBUS_CALL_FLAGS_NONE, timeout_ms(deadline), impl_->cancellable, &raw));
  const glib::Error error(raw);
  if (!reply) {
    kLog.info("the desktop portal offers no {}: {}", interface, glib::message(error));
    return std::nullopt;
  }
  GVariant* value = nullptr;
  g_variant_get(reply.get(), "(v)", &value);
  const glib::Variant owned(value);
  if (!g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) return std::nullopt;
  return g_variant_get_uint32(value);
}

bool PortalBus::portal_running() {
  const auto owned = call_service("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "NameHasOwner", g_variant_new("(s)", kPortalService), "(b)", kPortalOffersDeadline);
  // g_variant_get writes a gboolean, which is an int, not a bool. It stays FALSE when the call
  // failed, so no answer counts as not running.
  gboolean running = FALSE;
  if (owned) g_variant_get(owned->get(), "(b)", &running);
  return running != FALSE;
}

void PortalBus::on_portal_started(std::function<void()> started) {
  on_service_signal("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
                    [started = std::move(started)](GVariant* parameters) {
                      if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sss)"))) return;
                      const gchar* name = nullptr;
                      const gchar* owner = nullptr;
                      g_variant_get(parameters, "(&s&s&s)", &name, nullptr, &owner);
                      // A new owner such as ":1.42" calls `started`; an empty one means the portal
                      // left the bus.
                      if (std::string_view(name) == kPortalService && *owner != '\0') started();
                    });
}

// In process 4211 the first token is "ferrowhistle_4211_1". The count is atomic, as several
// threads may ask at once.
std::string PortalBus::new_token() {
  return "ferrowhistle_" + std::to_string(::getpid()) + "_" + std::to_string(++impl_->next_token);
}

std::expected<std::string, std::string> PortalBus::create_session(const char* interface, const char* what,
                                                                  std::chrono::milliseconds deadline) {
  const std::string session_token = new_token();
  auto created = request(
      interface, "CreateSession",
      [&](const char* token) {
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token));
        g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(session_token.c_str()));
        return g_variant_new("(a{sv})", &options);
      },
      deadline);
  if (!created) return std::unexpected(created.error());
  // request() succeeds with whatever code the desktop sent, so a refusal shows only here.
  if (created->code != 0) return std::unexpected(std::string("the desktop refused a ") + what);
  // Published as a string, though it is an object path.
  const gchar* path = nullptr;
  // `path` points into the results, so it is copied into a string before they go.
  if (!g_variant_lookup(created->results.get(), "session_handle", "&s", &path) &&
      !g_variant_lookup(created->results.get(), "session_handle", "&o", &path)) {
    return std::unexpected(std::string("the desktop named no ") + what);
  }
  return std::string(path);
}

std::expected<PortalResponse, std::string> PortalBus::request(const char* interface, const char* method,
                                                              const Arguments& arguments,
                                                              std::chrono::milliseconds deadline) {
  // One end time covers call and wait: with a deadline of 3000 ms and a call that took 1000, 2000
  // remain for the Response.
  const auto until = std::chrono::steady_clock::now() + deadline;
  // Caller ":1.42" with token "ferrowhistle_4211_1" expects
  // "/org/freedesktop/portal/desktop/request/1_42/ferrowhistle_4211_1".
  const std::string token = new_token();
  // The Request's path is known before the call, so that a quick Response is not missed.
  const std::string path = std::string(kPortalPath) + "/request/" +
                           sender_path_element(g_dbus_connection_get_unique_name(impl_->bus.get())) + "/" + token;
  {
    const std::lock_guard lock(impl_->mutex);
    if (impl_->cancelled) return std::unexpected(std::string("the program is closing"));
    impl_->waiting.emplace(path, std::nullopt);
  }
  // Removes the entry on each way out. `lock` below is declared later and so released earlier,
  // which lets this destructor take the mutex again.
  struct Forget {
    Impl& impl;
    const std::string& path;
    ~Forget() {
      const std::lock_guard lock(impl.mutex);
      impl.waiting.erase(path);
    }
  } forget{*impl_, path};

  GError* raw = nullptr;
  const glib::Variant reply(g_dbus_connection_call_sync(impl_->bus.get(), kPortalService, kPortalPath, interface,
                                                        method, arguments(token.c_str()), G_VARIANT_TYPE("(o)"),
                                                        G_DBUS_CALL_FLAGS_NONE, timeout_ms(deadline), nullptr, &raw));
  const glib::Error error(raw);
  if (!reply) return std::unexpected(std::string(glib::message(error)));

  std::unique_lock lock(impl_->mutex);
  // at() finds the entry, as only this request's Forget erases it. A cancel wins even over an
  // answer that has already come.
  const bool done =
      impl_->answered.wait_until(lock, until, [&] { return impl_->cancelled || impl_->waiting.at(path).has_value(); });
  if (impl_->cancelled) return std::unexpected(std::string("the program is closing"));
  if (!done) return std::unexpected(std::string("the desktop did not answer in time"));
  return std::move(*impl_->waiting.at(path));
}

std::expected<void, std::string> PortalBus::call(const char* path, const char* interface, const char* method,
                                                 GVariant* arguments, std::chrono::milliseconds deadline) {
  GError* raw = nullptr;
  const glib::Variant reply(g_dbus_connection_call_sync(impl_->bus.get(), kPortalService, path, interface, method,
                                                        arguments, nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                        timeout_ms(deadline), nullptr, &raw));
  const glib::Error error(raw);
  if (!reply) return std::unexpected(std::string(glib::message(error)));
  return {};
}

std::expected<int, std::string> PortalBus::call_for_file(const char* interface, const char* method, GVariant* arguments,
                                                         std::chrono::milliseconds deadline) {
  GError* raw = nullptr;
  GUnixFDList* raw_files = nullptr;
  const glib::Variant reply(g_dbus_connection_call_with_unix_fd_list_sync(
      impl_->bus.get(), kPortalService, kPortalPath, interface, method, arguments, G_VARIANT_TYPE("(h)"),
      G_DBUS_CALL_FLAGS_NONE, timeout_ms(deadline), nullptr, &raw_files, nullptr, &raw));
  glib::Error error(raw);
  const glib::Object<GUnixFDList> files(raw_files);
  if (!reply) return std::unexpected(std::string(glib::message(error)));
  gint32 index = -1;
  g_variant_get(reply.get(), "(h)", &index);
  // The reply holds a position in the list of files sent along, not a descriptor.
  if (!files || index < 0 || index >= g_unix_fd_list_get_length(files.get())) {
    return std::unexpected(std::string("the desktop sent no file"));
  }
  // The list hands out a duplicate, so the descriptor stays open after `files` is released, and
  // the caller must close it.
  const int fd = g_unix_fd_list_get(files.get(), index, &raw);
  error.reset(raw);
  if (fd < 0) return std::unexpected(std::string(glib::message(error)));
  return fd;
}

void PortalBus::on_signal(const char* interface, const char* member, SignalHandler handler, const char* path) {
  on_service_signal(kPortalService, interface, member, path, std::move(handler));
}

void PortalBus::on_service_signal(const char* service, const char* interface, const char* member, const char* path,
                                  SignalHandler handler) {
  SignalHandler* stored = nullptr;
  {
    const std::lock_guard lock(handlers_lock());
    // The callback gets this element's address; a list keeps it fixed when more handlers are
    // added, and none is removed before the Impl goes.
    stored = &impl_->handlers.emplace_back(std::move(handler));
  }
  impl_->subscribe(
      interface, member, path,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
         gpointer data) {
        // Run from a copy with the lock released, since a handler that subscribes takes the same
        // lock. State changed inside the function object itself is lost after each call; keep it
        // behind a pointer.
        SignalHandler handler;
        {
          const std::lock_guard lock(handlers_lock());
          handler = *static_cast<SignalHandler*>(data);
        }
        handler(parameters);
      },
      stored, service);
}

// `reply_type` must be a valid type string such as "(b)"; a reply of another type comes back as an
// error.
std::expected<glib::Variant, std::string> PortalBus::call_service(const char* service, const char* path,
                                                                  const char* interface, const char* method,
                                                                  GVariant* arguments, const char* reply_type,
                                                                  std::chrono::milliseconds deadline) {
  GError* raw = nullptr;
  glib::Variant reply(g_dbus_connection_call_sync(impl_->bus.get(), service, path, interface, method, arguments,
                                                  G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE,
                                                  timeout_ms(deadline), nullptr, &raw));
  const glib::Error error(raw);
  if (!reply) return std::unexpected(std::string(glib::message(error)));
  return reply;
}

void PortalBus::cancel_waits() {
  g_cancellable_cancel(impl_->cancellable);
  // The flag is set under the lock, so a request() cannot miss it between checking its condition
  // and sleeping. Neither this nor the cancellable is ever reset.
  const std::lock_guard lock(impl_->mutex);
  impl_->cancelled = true;
  impl_->answered.notify_all();
}

}  // namespace ferrowhistle::platform
