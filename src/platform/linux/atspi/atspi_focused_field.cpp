#include "platform/linux/atspi/atspi_focused_field.h"

#include <atspi/atspi-constants.h>
#include <gio/gio.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <thread>

#include "core/log.h"
#include "platform/linux/atspi/atspi_calls.h"
#include "util/utf16.h"
#include "util/utf8.h"

namespace ferrowhistle::platform {
namespace {

using atspi::BudgetedCalls;
using atspi::child_at;
using atspi::child_count;
using atspi::int_of;
using atspi::ObjectRef;
using atspi::states_of;
using namespace std::chrono_literals;

constexpr log::Logger kLog{"ferrowhistle::platform::focused_field"};
// One read or removal, from finding the program to its field's text, takes no longer than this.
constexpr std::chrono::milliseconds kFieldBudget = 2000ms;
// A single call that takes longer is treated as one that was not answered.
constexpr std::chrono::milliseconds kCallLimit = 1000ms;
// Large programs have huge trees; the focused field is found well within this many objects.
constexpr int kMaxVisited = 4000;
// Programs registered on the bus that are looked at for the one with the process id.
constexpr std::size_t kMaxApplications = 1000;

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kText = "org.a11y.atspi.Text";
constexpr const char* kEditableText = "org.a11y.atspi.EditableText";

bool offers_interface(BudgetedCalls& calls, const ObjectRef& node, std::string_view wanted) {
  const glib::Variant reply = calls.call(node, kAccessible, "GetInterfaces", nullptr, "(as)");
  if (!reply) return false;
  glib::Variant names(g_variant_get_child_value(reply.get(), 0));
  GVariantIter iter;
  g_variant_iter_init(&iter, names.get());
  const gchar* name = nullptr;
  while (g_variant_iter_next(&iter, "&s", &name)) {
    if (wanted == name) return true;
  }
  return false;
}

// The program with this process id, as the accessibility registry lists it.
std::optional<ObjectRef> find_application(BudgetedCalls& calls, std::int64_t pid) {
  auto programs = atspi::registered_programs(
      calls, kMaxApplications, [pid](const atspi::RegisteredProgram& program) { return program.pid == pid; });
  if (programs.empty() || programs.back().pid != pid) return std::nullopt;
  return std::move(programs.back().root);
}

// The focused, editable text object under the application: breadth first through what is on
// screen, active windows first, visiting at most kMaxVisited objects.
std::optional<ObjectRef> find_focused_text(BudgetedCalls& calls, const ObjectRef& app) {
  std::deque<ObjectRef> queue;
  std::deque<ObjectRef> inactive;
  const std::int32_t windows = std::min(child_count(calls, app), kMaxVisited);
  for (std::int32_t i = 0; i < windows && !calls.spent(); ++i) {
    auto window = child_at(calls, app, i);
    if (!window) continue;
    const auto states = states_of(calls, *window);
    (states && states->has(ATSPI_STATE_ACTIVE) ? queue : inactive).push_back(std::move(*window));
  }
  for (auto& window : inactive) queue.push_back(std::move(window));
  // Objects visited plus those waiting: a program claiming more children than this is not
  // asked for the rest.
  std::size_t taken = queue.size();
  while (!queue.empty() && !calls.spent()) {
    const ObjectRef node = std::move(queue.front());
    queue.pop_front();
    const auto states = states_of(calls, node);
    if (!states) continue;
    if (states->has(ATSPI_STATE_FOCUSED) && states->has(ATSPI_STATE_EDITABLE) && offers_interface(calls, node, kText)) {
      return node;
    }
    // Lists and tables that manage their descendants can have millions of them.
    if (!states->has(ATSPI_STATE_SHOWING) || states->has(ATSPI_STATE_MANAGES_DESCENDANTS)) continue;
    const std::int32_t children = child_count(calls, node);
    for (std::int32_t i = 0; i < children && taken < static_cast<std::size_t>(kMaxVisited) && !calls.spent(); ++i) {
      if (auto child = child_at(calls, node, i)) {
        queue.push_back(std::move(*child));
        ++taken;
      }
    }
  }
  if (calls.spent()) kLog.info("the focused field was not found in time");
  return std::nullopt;
}

// The position in UTF-16 units of the character offset `chars` (clamped to the text).
std::int64_t utf16_offset(std::string_view text, std::int64_t chars) {
  if (chars <= 0) return 0;
  return static_cast<std::int64_t>(
      utf16::from_utf8(text.substr(0, utf8::prefix_bytes(text, static_cast<std::size_t>(chars)))).size());
}

// The number of characters of the field; nothing for a password field, which is never read, and
// for one over the length limit.
std::optional<std::int32_t> field_length(BudgetedCalls& calls, const ObjectRef& node) {
  const auto role = calls.call(node, kAccessible, "GetRole", nullptr, "(u)");
  if (!role) return std::nullopt;
  guint32 role_value = 0;
  g_variant_get(role.get(), "(u)", &role_value);
  if (role_value == ATSPI_ROLE_PASSWORD_TEXT) return std::nullopt;
  const auto count = int_of(calls.property(node, kText, "CharacterCount", "i"));
  if (!count || *count < 0 || *count > kMaxFocusedFieldChars) return std::nullopt;
  return count;
}

// The field's whole text, asked for as the range of characters it claims to have; a reply longer
// than that range is refused.
std::optional<std::string> field_text(BudgetedCalls& calls, const ObjectRef& node) {
  const auto count = field_length(calls, node);
  if (!count) return std::nullopt;
  const glib::Variant reply = calls.call(node, kText, "GetText", g_variant_new("(ii)", 0, *count), "(s)");
  if (!reply) return std::nullopt;
  gsize bytes = 0;
  glib::Variant text(g_variant_get_child_value(reply.get(), 0));
  const gchar* raw = g_variant_get_string(text.get(), &bytes);
  const std::string_view sent(raw, bytes);
  // Four bytes is the most one character takes.
  if (bytes > static_cast<gsize>(*count) * 4 || utf8::scalar_count(sent) > static_cast<std::size_t>(*count)) {
    kLog.info("a field claiming {} characters sent {} bytes, not read", *count, bytes);
    return std::nullopt;
  }
  return utf8::sanitize(sent);
}

std::optional<FocusedField> read_field(BudgetedCalls& calls, const ObjectRef& node) {
  auto text = field_text(calls, node);
  if (!text) return std::nullopt;
  const auto caret = int_of(calls.property(node, kText, "CaretOffset", "i"));
  if (!caret) return std::nullopt;
  std::int32_t start = *caret;
  std::int32_t end = start;
  const glib::Variant selections = calls.call(node, kText, "GetNSelections", nullptr, "(i)");
  std::int32_t n_selections = 0;
  if (selections) g_variant_get(selections.get(), "(i)", &n_selections);
  if (n_selections > 0) {
    if (const glib::Variant range = calls.call(node, kText, "GetSelection", g_variant_new("(i)", 0), "(ii)")) {
      std::int32_t from = 0;
      std::int32_t to = 0;
      g_variant_get(range.get(), "(ii)", &from, &to);
      start = std::min(from, to);
      end = std::max(from, to);
    }
  }
  if (start < 0 || calls.spent()) return std::nullopt;
  FocusedField field;
  field.chars = utf16_offset(*text, static_cast<std::int64_t>(utf8::scalar_count(*text)));
  field.selection_location = utf16_offset(*text, start);
  field.selection_length = utf16_offset(*text, end) - field.selection_location;
  field.text = std::move(*text);
  return field;
}

// The focused text field of the application with this process id.
std::optional<ObjectRef> focused_text_of(BudgetedCalls& calls, std::int64_t pid) {
  const auto app = find_application(calls, pid);
  if (!app) return std::nullopt;
  return find_focused_text(calls, *app);
}

// The character offset of a position in UTF-16 units; nothing past the end or inside a pair.
std::optional<std::int32_t> char_offset(std::string_view text, std::int64_t units) {
  const std::u16string all = utf16::from_utf8(text);
  if (units < 0 || static_cast<std::uint64_t>(units) > all.size()) return std::nullopt;
  const auto prefix = utf16::to_utf8(std::u16string_view(all).substr(0, static_cast<std::size_t>(units)));
  if (!prefix) return std::nullopt;
  return static_cast<std::int32_t>(utf8::scalar_count(*prefix));
}

}  // namespace

std::unique_ptr<AtspiFocusedFieldReader> AtspiFocusedFieldReader::open() {
  auto bus = atspi::connect_accessibility_bus();
  if (!bus) return nullptr;
  return std::unique_ptr<AtspiFocusedFieldReader>(new AtspiFocusedFieldReader(bus.release()));
}

AtspiFocusedFieldReader::~AtspiFocusedFieldReader() {
  if (bus_) g_object_unref(bus_);
}

GDBusConnection* AtspiFocusedFieldReader::connection() {
  if (!bus_ || g_dbus_connection_is_closed(bus_)) {
    if (bus_) g_object_unref(bus_);
    bus_ = atspi::connect_accessibility_bus().release();
  }
  return bus_;
}

std::optional<FocusedField> AtspiFocusedFieldReader::read(std::int64_t pid) {
  std::lock_guard lock(mutex_);
  GDBusConnection* bus = connection();
  if (!bus) return std::nullopt;
  BudgetedCalls calls(bus, kFieldBudget, kCallLimit);
  const auto field = focused_text_of(calls, pid);
  if (!field) return std::nullopt;
  return read_field(calls, *field);
}

std::optional<std::int64_t> AtspiFocusedFieldReader::character_count(std::int64_t pid) {
  std::lock_guard lock(mutex_);
  GDBusConnection* bus = connection();
  if (!bus) return std::nullopt;
  BudgetedCalls calls(bus, kFieldBudget, kCallLimit);
  const auto field = focused_text_of(calls, pid);
  if (!field) return std::nullopt;
  return field_length(calls, *field);
}

bool AtspiFocusedFieldReader::delete_text(std::int64_t pid, std::int64_t location, std::int64_t length) {
  std::lock_guard lock(mutex_);
  GDBusConnection* bus = connection();
  if (!bus || length <= 0) return false;
  BudgetedCalls calls(bus, kFieldBudget, kCallLimit);
  const auto field = focused_text_of(calls, pid);
  if (!field || !offers_interface(calls, *field, kEditableText)) return false;
  // Offsets on the bus count characters; the range given counts UTF-16 units.
  const auto text = field_text(calls, *field);
  if (!text) return false;
  const auto start = char_offset(*text, location);
  const auto end = char_offset(*text, location + length);
  if (!start || !end) return false;
  const glib::Variant reply =
      calls.call(*field, kEditableText, "DeleteText", g_variant_new("(ii)", *start, *end), "(b)");
  if (!reply) return false;
  gboolean deleted = FALSE;
  g_variant_get(reply.get(), "(b)", &deleted);
  return deleted != FALSE;
}

}  // namespace ferrowhistle::platform
