#include "platform/linux/atspi_focused_field.h"

#include <atspi/atspi.h>
#include <gio/gio.h>

#include <chrono>
#include <cstdlib>
#include <deque>

#include "core/log.h"
#include "platform/linux/glib_handles.h"
#include "util/utf16.h"
#include "util/utf8.h"

namespace ferrowhistle::platform {
namespace {

constexpr log::Logger kLog{"ferrowhistle::platform::focused_field"};
// A program that does not answer in this time is treated as one that exposes nothing.
constexpr int kCallTimeoutMs = 1000;
// Large programs have huge trees; the focused field is found well within this many objects.
constexpr int kMaxVisited = 4000;
// A program that answers slowly holds up the paste no longer than this.
constexpr std::chrono::milliseconds kSearchLimit{2000};

// Tells the desktop that an assistive program runs, so that toolkits which wait for it (Qt,
// Chromium) expose their fields; also starts the accessibility bus where it is started on demand.
// False when there is no such bus.
bool enable_accessibility() {
  GError* raw = nullptr;
  const glib::Object<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  glib::Error error(raw);
  if (!bus) {
    kLog.info("no session bus, other programs' fields cannot be read: {}", glib::message(error));
    return false;
  }
  raw = nullptr;
  const glib::Variant reply(
      g_dbus_connection_call_sync(bus.get(), "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                                  g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(TRUE)),
                                  nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs * 5, nullptr, &raw));
  error.reset(raw);
  if (!reply) {
    kLog.info("no accessibility bus, other programs' fields cannot be read: {}", glib::message(error));
    return false;
  }
  return true;
}

using Accessible = glib::Object<AtspiAccessible>;

bool has_state(AtspiAccessible* node, AtspiStateType state) {
  const glib::Object<AtspiStateSet> states(atspi_accessible_get_state_set(node));
  return states && atspi_state_set_contains(states.get(), state);
}

bool exposes_text(AtspiAccessible* node) {
  return glib::Object<AtspiText>(atspi_accessible_get_text_iface(node)) != nullptr;
}

// The running program with this process id, as the accessibility bus lists it.
Accessible find_application(std::int64_t pid) {
  const Accessible desktop(atspi_get_desktop(0));
  if (!desktop) return nullptr;
  const gint count = atspi_accessible_get_child_count(desktop.get(), nullptr);
  for (gint i = 0; i < count; ++i) {
    Accessible app(atspi_accessible_get_child_at_index(desktop.get(), i, nullptr));
    if (!app) continue;
    GError* raw = nullptr;
    const guint app_pid = atspi_accessible_get_process_id(app.get(), &raw);
    const glib::Error error(raw);
    if (!error && static_cast<std::int64_t>(app_pid) == pid) return app;
  }
  return nullptr;
}

// The focused, editable text object under the application: breadth first through what is on
// screen, active windows first.
Accessible find_focused_text(AtspiAccessible* app) {
  const auto deadline = std::chrono::steady_clock::now() + kSearchLimit;
  std::deque<Accessible> queue;
  std::deque<Accessible> inactive;
  const gint windows = atspi_accessible_get_child_count(app, nullptr);
  for (gint i = 0; i < windows; ++i) {
    Accessible window(atspi_accessible_get_child_at_index(app, i, nullptr));
    if (!window) continue;
    (has_state(window.get(), ATSPI_STATE_ACTIVE) ? queue : inactive).push_back(std::move(window));
  }
  for (auto& window : inactive) queue.push_back(std::move(window));
  for (int visited = 0; !queue.empty() && visited < kMaxVisited; ++visited) {
    if (std::chrono::steady_clock::now() > deadline) {
      kLog.info("the focused field was not found in time");
      return nullptr;
    }
    Accessible node = std::move(queue.front());
    queue.pop_front();
    const glib::Object<AtspiStateSet> states(atspi_accessible_get_state_set(node.get()));
    if (!states) continue;
    if (atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED) &&
        atspi_state_set_contains(states.get(), ATSPI_STATE_EDITABLE) && exposes_text(node.get())) {
      return node;
    }
    // Lists and tables that manage their descendants can have millions of them.
    if (!atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING) ||
        atspi_state_set_contains(states.get(), ATSPI_STATE_MANAGES_DESCENDANTS)) {
      continue;
    }
    const gint children = atspi_accessible_get_child_count(node.get(), nullptr);
    for (gint i = 0; i < children; ++i) {
      if (Accessible child{atspi_accessible_get_child_at_index(node.get(), i, nullptr)}) {
        queue.push_back(std::move(child));
      }
    }
  }
  return nullptr;
}

// The position in UTF-16 units of the character offset `chars` (clamped to the text).
std::int64_t utf16_offset(std::string_view text, gint chars) {
  if (chars <= 0) return 0;
  return static_cast<std::int64_t>(
      utf16::from_utf8(text.substr(0, utf8::prefix_bytes(text, static_cast<std::size_t>(chars)))).size());
}

std::optional<FocusedField> read_text(AtspiAccessible* node) {
  // Passwords are never read.
  if (atspi_accessible_get_role(node, nullptr) == ATSPI_ROLE_PASSWORD_TEXT) return std::nullopt;
  const glib::Object<AtspiText> text(atspi_accessible_get_text_iface(node));
  if (!text) return std::nullopt;
  GError* raw = nullptr;
  const gint count = atspi_text_get_character_count(text.get(), &raw);
  glib::Error error(raw);
  if (error || count < 0 || count > kMaxFocusedFieldChars) return std::nullopt;
  raw = nullptr;
  const glib::String content(atspi_text_get_text(text.get(), 0, count, &raw));
  error.reset(raw);
  if (error || !content) return std::nullopt;
  const std::string utf8 = utf8::sanitize(content.get());

  gint start = atspi_text_get_caret_offset(text.get(), nullptr);
  gint end = start;
  if (atspi_text_get_n_selections(text.get(), nullptr) > 0) {
    if (AtspiRange* range = atspi_text_get_selection(text.get(), 0, nullptr)) {
      start = std::min(range->start_offset, range->end_offset);
      end = std::max(range->start_offset, range->end_offset);
      g_free(range);
    }
  }
  if (start < 0) return std::nullopt;
  FocusedField field;
  field.text = utf8;
  field.chars = utf16_offset(utf8, count);
  field.selection_location = utf16_offset(utf8, start);
  field.selection_length = utf16_offset(utf8, end) - field.selection_location;
  return field;
}

}  // namespace

std::unique_ptr<AtspiFocusedFieldReader> AtspiFocusedFieldReader::open() {
  // The library ends the process when it cannot reach the bus once started: it starts only when
  // the bus answered.
  const bool enabled = enable_accessibility();
  if (!enabled && std::getenv("AT_SPI_BUS_ADDRESS") == nullptr) return nullptr;
  const int started = atspi_init();
  if (started != 0 && started != 1) {
    kLog.info("the accessibility bus did not accept the connection ({})", started);
    return nullptr;
  }
  atspi_set_timeout(kCallTimeoutMs, kCallTimeoutMs * 5);
  GMainContext* context = g_main_context_new();
  atspi_set_main_context(context);
  return std::unique_ptr<AtspiFocusedFieldReader>(new AtspiFocusedFieldReader(context));
}

std::optional<FocusedField> AtspiFocusedFieldReader::read(std::int64_t pid) {
  std::lock_guard lock(mutex_);
  // What the bus announced since the last read (programs that came or went).
  while (g_main_context_iteration(context_, FALSE)) {
  }
  const Accessible app = find_application(pid);
  if (!app) return std::nullopt;
  // Every answer fresh from the program: nothing here keeps the cache up to date between reads.
  atspi_accessible_clear_cache(app.get());
  const Accessible field = find_focused_text(app.get());
  if (!field) return std::nullopt;
  return read_text(field.get());
}

}  // namespace ferrowhistle::platform
