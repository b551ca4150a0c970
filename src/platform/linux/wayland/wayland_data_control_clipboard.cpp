/*
 * Sets and reads the clipboard of a Wayland session over a connection of its own, served by one
 * background thread. The public methods that talk to the compositor hand that thread a task
 * through on_thread and wait with a limit; between tasks the thread dispatches events to the
 * listeners below, which keep the offers, sources and counters current. A write registers a
 * source, makes it the selection and waits for a round trip; its bytes leave later, when
 * on_source_send answers a paster. A read asks the current offer for data on a pipe, then drains
 * the pipe on the caller's thread. Once broken, the connection stays so, and reads and writes give
 * up without asking the compositor.
 */
#include "platform/linux/wayland/wayland_data_control_clipboard.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "core/log.h"
#include "platform/clipboard_snapshot.h"
#include "platform/display_session.h"
#include "platform/linux/clipboard_transfer.h"
#include "wlr-data-control-unstable-v1-client.h"

namespace ferrowhistle::platform {
namespace {

using namespace std::chrono_literals;

constexpr log::Logger kLog{"ferrowhistle::platform::data_control"};
// The compositor answers at once; one that does not within this is taken as gone.
constexpr std::chrono::milliseconds kCompositorAnswerLimit = 2000ms;
// A program that pastes and then stops reading holds up the connection's thread no longer.
constexpr std::chrono::milliseconds kPasterReadLimit = 2000ms;

// Whether the compositor answered a round trip in time; nothing when it was never sent.
bool handled_in_time(std::optional<std::future<bool>>& answer) {
  // The answer is taken out of the future here, so a given future can be asked once. The call to
  // get comes after the wait reported ready and therefore does not block.
  return answer && answer->wait_for(kCompositorAnswerLimit) == std::future_status::ready && answer->get();
}

}  // namespace

// All Wayland objects are used on the connection's thread only; other threads hand it work.
struct WaylandDataControlClipboard::Connection {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_seat* seat = nullptr;
  zwlr_data_control_manager_v1* manager = nullptr;
  // Null until open has seen both a seat and a manager, since it is made from the two.
  zwlr_data_control_device_v1* device = nullptr;
  // An eventfd that ends the thread's poll when work is handed over or the thread is to stop; -1
  // until open has made it.
  int wake = -1;

  // The offers announced and the types each gives; `current` is the one on the clipboard.
  std::map<zwlr_data_control_offer_v1*, std::vector<std::string>> offers;
  // Null while the clipboard is empty; otherwise also a key of `offers`.
  zwlr_data_control_offer_v1* current = nullptr;
  // What this program put on the clipboard, served until the compositor cancels it.
  std::map<zwlr_data_control_source_v1*, ClipboardItem> sources;
  // The round trips waited for, answered when the compositor has handled what came before.
  std::map<wl_callback*, std::promise<bool>> syncs;

  // Counts selection events, an emptied clipboard included. Atomic because change_count reads it
  // from other threads.
  std::atomic<std::int64_t> changes{0};
  // The times another program took the text of what this program put on the clipboard.
  std::atomic<std::uint64_t> text_handovers{0};
  // Set on the connection's thread and not cleared again: a lost connection is not reopened.
  std::atomic<bool> broken{false};
  std::atomic<bool> stopping{false};
  // Guards `work` alone. The maps above need no lock while the thread runs, because they are left
  // to that thread.
  std::mutex work_mutex;
  std::deque<std::function<void()>> work;
  std::thread thread;

  // Also cleans up after an open that failed halfway, hence the null checks. The thread is joined
  // first: from then on nothing else uses the Wayland objects, and they can be destroyed here.
  ~Connection() {
    if (thread.joinable()) {
      stopping = true;
      wake_up();
      thread.join();
    }
    // A round trip still pending is answered with false, so that whoever holds its future gets a
    // result instead of a broken promise.
    for (auto& [callback, answer] : syncs) {
      wl_callback_destroy(callback);
      answer.set_value(false);
    }
    for (auto& [source, item] : sources) zwlr_data_control_source_v1_destroy(source);
    for (auto& [offer, types] : offers) zwlr_data_control_offer_v1_destroy(offer);
    if (device) zwlr_data_control_device_v1_destroy(device);
    if (manager) zwlr_data_control_manager_v1_destroy(manager);
    if (seat) wl_seat_destroy(seat);
    if (registry) wl_registry_destroy(registry);
    if (display) {
      // The destroy requests above are only buffered; the flush sends them before the connection
      // closes. The objects have to go before the display they belong to.
      wl_display_flush(display);
      wl_display_disconnect(display);
    }
    if (wake >= 0) ::close(wake);
  }

  void wake_up() const {
    // The write adds to the eventfd's counter, so several wake-ups before the thread looks merge
    // into one. That loses nothing, as run_work takes the whole queue.
    const std::uint64_t one = 1;
    (void)!::write(wake, &one, sizeof one);
  }

  // Runs `task` on the connection's thread and waits for its answer until the deadline.
  template <class Task, class Result = std::invoke_result_t<Task>>
  std::optional<Result> on_thread(Task task, std::chrono::milliseconds limit) {
    // The promise is shared for two reasons: std::function needs a copyable callable, which a
    // promise is not, and the task may run after the caller has given up. For the same reason a
    // task must own what it captures, apart from the connection itself. Calling this on the
    // connection's thread would make it wait for itself until the limit.
    auto answer = std::make_shared<std::promise<Result>>();
    auto future = answer->get_future();
    {
      std::lock_guard lock(work_mutex);
      work.emplace_back([answer, task = std::move(task)]() mutable { answer->set_value(task()); });
    }
    wake_up();
    // Nothing here means that no answer came in time, not that the task was dropped: it stays
    // queued and may still take effect.
    if (future.wait_for(limit) != std::future_status::ready) return std::nullopt;
    try {
      return future.get();
    } catch (const std::future_error&) {
      return std::nullopt;  // the thread stopped first
    }
  }

  // On the connection's thread: an answer that comes once the compositor handled all sent so far.
  std::future<bool> sync() {
    static const wl_callback_listener listener{[](void* data, wl_callback* callback, std::uint32_t) {
      auto* c = static_cast<Connection*>(data);
      const auto at = c->syncs.find(callback);
      if (at == c->syncs.end()) return;
      // The promise is answered before its entry is erased, since `at` is invalid afterwards.
      at->second.set_value(true);
      c->syncs.erase(at);
      wl_callback_destroy(callback);
    }};
    wl_callback* callback = wl_display_sync(display);
    wl_callback_add_listener(callback, &listener, this);
    // The entry is made by this lookup, after the request. The answer cannot slip in between, as
    // events are dispatched on this same thread.
    return syncs[callback].get_future();
  }

  // Releases those waiting for a compositor that will not answer any more, so they need not sit
  // out their limit.
  void fail_syncs() {
    for (auto& [callback, answer] : syncs) {
      wl_callback_destroy(callback);
      answer.set_value(false);
    }
    syncs.clear();
  }

  void run_work() {
    std::deque<std::function<void()>> now;
    {
      std::lock_guard lock(work_mutex);
      // The queue is swapped out so that tasks run without the lock: other threads can hand over
      // work meanwhile, and it is run on the next turn. Tasks run in the order they were queued.
      now.swap(work);
    }
    for (auto& task : now) task();
  }

  // The connection's thread: work handed over, the compositor's events, until stopped.
  void serve() {
    const int fd = wl_display_get_fd(display);
    // Work is queued before the wake-up is written, and the wake-up is drained at the end of a
    // turn, before run_work comes round again. A task added while this turn is under way therefore
    // leaves the eventfd readable and the poll below returns at once.
    while (!stopping) {
      run_work();
      if (broken) {
        // With the connection gone, its descriptor is left out of the poll: a hung-up socket would
        // report ready each time and the loop would spin. Tasks still run, so callers learn at
        // once that the connection is broken.
        pollfd woken{wake, POLLIN, 0};
        ::poll(&woken, 1, -1);
      } else if (wl_display_prepare_read(display) != 0) {
        // A nonzero result means events are already queued; they have to be dispatched before a
        // read can be prepared.
        wl_display_dispatch_pending(display);
      } else {
        // Requests made by tasks and listeners sit in a buffer until flushed; without this the
        // thread would sleep while the compositor had heard nothing.
        wl_display_flush(display);
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        // A hang-up or error also leads to the read, which makes the library record the failure
        // that wl_display_get_error reports below.
        if (::poll(fds, 2, -1) > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
          wl_display_read_events(display);
        } else {
          // A prepared read must be either carried out or cancelled; this is the way out when only
          // the wake-up came.
          wl_display_cancel_read(display);
        }
        wl_display_dispatch_pending(display);
      }
      std::uint64_t count = 0;
      pollfd woken{wake, POLLIN, 0};
      if (::poll(&woken, 1, 0) > 0) (void)!::read(wake, &count, sizeof count);
      // Testing `broken` first keeps the loss from being logged again on later turns.
      if (!broken && wl_display_get_error(display) != 0) {
        kLog.warn("the connection to the compositor was lost: the clipboard cannot be set");
        broken = true;
      }
      if (broken) fail_syncs();
    }
  }
};

namespace {

using Connection = WaylandDataControlClipboard::Connection;

void on_offer_type(void* data, zwlr_data_control_offer_v1* offer, const char* type) {
  auto* c = static_cast<Connection*>(data);
  // An offer that is no longer in the map is passed over, not added again.
  if (auto at = c->offers.find(offer); at != c->offers.end()) at->second.emplace_back(type);
}

const zwlr_data_control_offer_v1_listener kOfferListener{on_offer_type};

void on_data_offer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
  auto* c = static_cast<Connection*>(data);
  // The entry starts with no types. It and the listener must exist before the type events that
  // follow the announcement are dispatched.
  c->offers[offer];
  zwlr_data_control_offer_v1_add_listener(offer, &kOfferListener, c);
}

void on_selection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
  auto* c = static_cast<Connection*>(data);
  // The offer replaced is erased and destroyed together, so the map holds no dead pointer. A null
  // `offer` means an empty clipboard and leaves `current` null.
  if (c->current != nullptr && c->current != offer) {
    c->offers.erase(c->current);
    zwlr_data_control_offer_v1_destroy(c->current);
  }
  c->current = offer;
  c->changes.fetch_add(1);
}

void on_device_finished(void* data, zwlr_data_control_device_v1*) {
  auto* c = static_cast<Connection*>(data);
  kLog.warn("the compositor took back the clipboard's data control");
  // The display itself may still be healthy, so the error check in serve would not notice this;
  // the flag has to be set here.
  c->broken = true;
}

void on_primary_selection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
  // Not asked for (version 1), but an offer announced for it is not the clipboard's.
  auto* c = static_cast<Connection*>(data);
  // The comparison protects the clipboard's own offer from being destroyed while `current` still
  // points to it.
  if (offer != nullptr && offer != c->current) {
    c->offers.erase(offer);
    zwlr_data_control_offer_v1_destroy(offer);
  }
}

const zwlr_data_control_device_v1_listener kDeviceListener{on_data_offer, on_selection, on_device_finished,
                                                           on_primary_selection};

// Runs on the connection's thread, so a slow paster delays tasks and events until it has read
// everything or kPasterReadLimit has passed.
void on_source_send(void* data, zwlr_data_control_source_v1* source, const char* type, int fd) {
  auto* c = static_cast<Connection*>(data);
  const auto at = c->sources.find(source);
  if (at == c->sources.end()) {
    ::close(fd);
    return;
  }
  const auto entry =
      std::find_if(at->second.begin(), at->second.end(), [type](const ClipboardEntry& e) { return e.type == type; });
  // A type the item does not hold is answered with no bytes and is not counted as a handover.
  const std::string_view bytes = entry != at->second.end() ? std::string_view(entry->data) : std::string_view();
  if (!write_then_close(fd, bytes, std::chrono::steady_clock::now() + kPasterReadLimit)) {
    kLog.warn("a program stopped taking the clipboard's data");
  } else if (entry != at->second.end() && is_text_type(type)) {
    c->text_handovers.fetch_add(1);
  }
}

// Comes when another selection has replaced the source. Until then a replaced item stays in
// `sources` beside its successor and can still be served.
void on_source_cancelled(void* data, zwlr_data_control_source_v1* source) {
  auto* c = static_cast<Connection*>(data);
  c->sources.erase(source);
  zwlr_data_control_source_v1_destroy(source);
}

const zwlr_data_control_source_v1_listener kSourceListener{on_source_send, on_source_cancelled};

void on_clipboard_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
  auto* c = static_cast<Connection*>(data);
  if (c->seat == nullptr && std::strcmp(interface, wl_seat_interface.name) == 0) {
    c->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (c->manager == nullptr && std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0) {
    c->manager = static_cast<zwlr_data_control_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
  }
}

void on_clipboard_global_remove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kClipboardRegistryListener{on_clipboard_global, on_clipboard_global_remove};

}  // namespace

std::unique_ptr<WaylandDataControlClipboard> WaylandDataControlClipboard::open(const char* display_name) {
  auto c = std::make_unique<Connection>();
  c->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (c->wake < 0) return nullptr;
  c->display = wl_display_connect(display_name);
  if (c->display == nullptr) return nullptr;
  // The registry and its listener are set up before the thread starts, so the two threads do not
  // use the connection at the same time.
  c->registry = wl_display_get_registry(c->display);
  wl_registry_add_listener(c->registry, &kClipboardRegistryListener, c.get());
  c->thread = std::thread([raw = c.get()] { raw->serve(); });
  // Two waits: one for the thread to send the round trip, one for the compositor to answer it. By
  // then the globals have been announced, and on_clipboard_global has bound what it found.
  auto found = c->on_thread([raw = c.get()] { return raw->sync(); }, kCompositorAnswerLimit);
  if (!found || found->wait_for(kCompositorAnswerLimit) != std::future_status::ready || !found->get()) return nullptr;
  const auto offered = c->on_thread(
      [raw = c.get()] {
        // Checked after the round trip because the seat and the manager may be announced in either
        // order.
        if (raw->seat == nullptr || raw->manager == nullptr) return false;
        raw->device = zwlr_data_control_manager_v1_get_data_device(raw->manager, raw->seat);
        zwlr_data_control_device_v1_add_listener(raw->device, &kDeviceListener, raw);
        return true;
      },
      kCompositorAnswerLimit);
  if (!offered || !*offered) {
    kLog.info("the compositor offers no data control for the clipboard");
    return nullptr;
  }
  // The clipboard as it stands arrives before this answer.
  auto settled = c->on_thread([raw = c.get()] { return raw->sync(); }, kCompositorAnswerLimit);
  if (!settled || settled->wait_for(kCompositorAnswerLimit) != std::future_status::ready || !settled->get()) {
    return nullptr;
  }
  return std::unique_ptr<WaylandDataControlClipboard>(new WaylandDataControlClipboard(std::move(c)));
}

WaylandDataControlClipboard::WaylandDataControlClipboard(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

WaylandDataControlClipboard::~WaylandDataControlClipboard() = default;

std::int64_t WaylandDataControlClipboard::change_count() {
  // -1 stands for a lost connection; counts start at 0, so the two cannot be confused.
  return connection_->broken ? -1 : connection_->changes.load();
}

bool WaylandDataControlClipboard::reaches_unfocused_writes() { return !connection_->broken; }

std::optional<std::uint64_t> WaylandDataControlClipboard::text_handovers() {
  // Stays readable after the connection is lost, with the last count reached.
  return connection_->text_handovers.load();
}

bool WaylandDataControlClipboard::set(const ClipboardItem& item) {
  Connection& c = *connection_;
  // Two layers of optional: the outer is empty when the task did not run in time, the inner when
  // the connection was broken. The item is captured by value because the task may run after this
  // call has returned false.
  auto handled = c.on_thread(
      [&c, item]() -> std::optional<std::future<bool>> {
        if (c.broken) return std::nullopt;
        zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(c.manager);
        for (const ClipboardEntry& entry : item) {
          // The protocol takes a C string, so a type with a NUL inside would be offered cut short:
          // "a\0b" would become "a".
          if (entry.type.find('\0') == std::string::npos) zwlr_data_control_source_v1_offer(source, entry.type.c_str());
        }
        zwlr_data_control_source_v1_add_listener(source, &kSourceListener, &c);
        c.sources.emplace(source, item);
        zwlr_data_control_device_v1_set_selection(c.device, source);
        return c.sync();
      },
      kCompositorAnswerLimit);
  // True once the compositor has handled the request. The two waits have a limit each, so the call
  // can take up to 4000 ms.
  return handled && handled_in_time(*handled);
}

bool WaylandDataControlClipboard::write_text(std::string_view text, bool private_write) {
  return set(text_item(text, private_write));
}

bool WaylandDataControlClipboard::restore(const std::vector<ClipboardItem>& items) {
  // The desktop clipboard holds one item; an empty one is put back as an empty clipboard.
  if (!items.empty()) return set(items.front());
  Connection& c = *connection_;
  auto handled = c.on_thread(
      [&c]() -> std::optional<std::future<bool>> {
        if (c.broken) return std::nullopt;
        // A null source clears the selection.
        zwlr_data_control_device_v1_set_selection(c.device, nullptr);
        return c.sync();
      },
      kCompositorAnswerLimit);
  return handled && handled_in_time(*handled);
}

namespace {

// On the connection's thread: asks the clipboard's owner for each type, each answered on a pipe of
// its own. Nothing when the connection is gone.
std::optional<std::vector<std::pair<std::string, int>>> ask_for_types(Connection& c,
                                                                      const std::vector<std::string>& wanted) {
  // Runs as a task because it touches `current` and `offers`. An empty list, unlike nothing, means
  // the connection works but no type asked for is to be had.
  if (c.broken) return std::nullopt;
  std::vector<std::pair<std::string, int>> pipes;
  if (c.current == nullptr) return pipes;
  const auto& offered = c.offers[c.current];
  // An empty `wanted` asks for every offered type. Otherwise the order of `wanted` decides: wanted
  // A, B, C with B and C offered opens one pipe, for B.
  for (const std::string& type : wanted.empty() ? offered : wanted) {
    if (std::find(offered.begin(), offered.end(), type) == offered.end()) continue;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) continue;
    zwlr_data_control_offer_v1_receive(c.current, type.c_str(), ends[1]);
    ::close(ends[1]);  // the request carries its own copy
    // The read end passes to the caller, which drains it on its own thread. If this program owns
    // the clipboard, the connection's thread must stay free to write the other end.
    pipes.emplace_back(type, ends[0]);
    if (!wanted.empty()) break;  // the first of the wanted types that is offered
  }
  wl_display_flush(c.display);
  return pipes;
}

}  // namespace

std::optional<ClipboardSnapshot> WaylandDataControlClipboard::snapshot(std::chrono::milliseconds patience) {
  Connection& c = *connection_;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  auto listed = c.on_thread(
      [&c]() -> std::optional<std::vector<std::string>> {
        if (c.broken) return std::nullopt;
        // The list is copied out on the connection's thread, so the caller does not touch the map.
        // An empty clipboard gives an empty list, not a failure.
        return c.current == nullptr ? std::vector<std::string>{} : c.offers[c.current];
      },
      kCompositorAnswerLimit);
  if (!listed || !*listed) return std::nullopt;
  return read_snapshot(**listed, [&c, deadline](const std::string& type, std::size_t room) {
    // One type is asked for at a time, and its pipe is read before the next is opened. The
    // deadline for reading is common to all types, so a slow owner uses up the time of those that
    // follow.
    auto pipes = c.on_thread([&c, type] { return ask_for_types(c, {type}); }, kCompositorAnswerLimit);
    if (!pipes || !*pipes || (*pipes)->empty()) return std::optional<std::string>();
    return read_until_closed((*pipes)->front().second, deadline, room);
  });
}

std::expected<std::string, std::string> WaylandDataControlClipboard::read_text(std::chrono::milliseconds timeout) {
  Connection& c = *connection_;
  // The task owns its list: after a timeout it may still run on the connection's thread.
  auto pipes = c.on_thread([&c, wanted = std::vector<std::string>(
                                    kTextTypes.begin(), kTextTypes.end())] { return ask_for_types(c, wanted); },
                           timeout);
  if (!pipes) return std::unexpected(std::string("The clipboard did not answer in time."));
  if (!*pipes) return std::unexpected(std::string("The connection to the clipboard was lost."));
  if ((*pipes)->empty()) return std::unexpected(std::string("The clipboard holds no text."));
  // A text past the save's bound is no text to put in a field.
  auto text =
      read_until_closed((*pipes)->front().second, std::chrono::steady_clock::now() + timeout, kClipboardSaveBound);
  if (!text) return std::unexpected(std::string("The clipboard did not answer in time."));
  return std::move(*text);
}

std::unique_ptr<WaylandDataControlClipboard> open_wayland_data_control_clipboard(DisplaySession session) {
  // On other sessions no connection is tried.
  if (session != DisplaySession::Wayland) return nullptr;
  auto clipboard = WaylandDataControlClipboard::open();
  if (clipboard) {
    kLog.info("the clipboard is set through the compositor's data control");
  } else {
    kLog.info("the compositor offers no data control: the clipboard reaches other programs only from a focused window");
  }
  return clipboard;
}

}  // namespace ferrowhistle::platform
