/*
 * Gives the program a clipboard that goes through the desktop portal and needs no window focus.
 * `request_portal_clipboard` records the session path in the shared PortalClipboardShare,
 * subscribes to the portal's signals and asks for access; afterwards the signal handlers and
 * PortalClipboard work on that same share under its mutex. A write only offers types to the
 * desktop, and the data leaves later, when a program pastes and `on_transfer` runs. Calls to the
 * desktop are made with the mutex released, since they can wait for seconds. While `enabled` is
 * false, PortalClipboard's public methods pass to the `otherwise_` clipboard.
 */
#include "platform/linux/portal/portal_clipboard.h"

#include <unistd.h>

#include <algorithm>

#include "core/log.h"
#include "platform/clipboard_snapshot.h"
#include "platform/linux/clipboard_transfer.h"
#include "platform/linux/portal/portal_bus.h"

namespace ferrowhistle::platform {
namespace {

constexpr log::Logger kLog{"ferrowhistle::platform::portal_clipboard"};
constexpr const char* kClipboardInterface = "org.freedesktop.portal.Clipboard";
// The desktop answers a clipboard call at once; a longer wait means the session is gone.
constexpr std::chrono::milliseconds kClipboardCallAnswer{2000};
// A program that pastes takes the data within this.
constexpr std::chrono::milliseconds kPasteHandOver{2000};

// An empty array has no element to take its type from, so the type is given. The result is a
// floating reference, which the "@a{sv}" of the enclosing g_variant_new takes over.
GVariant* no_options() { return g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0); }

// The desktop announced a new clipboard content: its types, and whether the session put it there.
void on_owner_changed(PortalClipboardShare& share, GVariant* parameters) {
  const gchar* session = nullptr;
  GVariant* options = nullptr;
  // "&o" borrows the path from `parameters`, while "@a{sv}" hands out a reference of its own,
  // which `owned` then holds.
  g_variant_get(parameters, "(&o@a{sv})", &session, &options);
  const glib::Variant owned(options);
  const std::lock_guard lock(share.mutex);
  if (share.session != session) return;
  // Cleared before the lookup, so an announcement without "mime_types" leaves an empty list and
  // not the types of the content before.
  share.types.clear();
  const gchar** types = nullptr;
  // "^a&s" allocates only the array; the strings still belong to `options`. They are copied into
  // the share and the array alone is freed.
  if (g_variant_lookup(options, "mime_types", "^a&s", &types)) {
    for (const gchar** type = types; *type != nullptr; ++type) share.types.emplace_back(*type);
    g_free(types);
  }
  gboolean ours = FALSE;
  g_variant_lookup(options, "session_is_owner", "b", &ours);
  share.ours = ours != FALSE;
  // `set` has already counted the session's own write, so its announcement must not count again.
  // From changes 7 and none due, a write gives 8 and one due; its announcement brings the due
  // count back to 0 and leaves 8; a copy by another program then gives 9.
  if (share.ours && share.own_announcements_due > 0) {
    --share.own_announcements_due;
  } else {
    share.changes.fetch_add(1);
  }
}

// A program pastes what the session put on the clipboard: the data goes through the file the
// desktop gives for it.
void on_transfer(PortalBus& bus, PortalClipboardShare& share, GVariant* parameters) {
  const gchar* session = nullptr;
  const gchar* type = nullptr;
  guint32 serial = 0;
  g_variant_get(parameters, "(&o&su)", &session, &type, &serial);
  std::string data;
  bool offered = false;
  {
    const std::lock_guard lock(share.mutex);
    if (share.session != session) return;
    const auto entry =
        std::find_if(share.item.begin(), share.item.end(), [type](const ClipboardEntry& e) { return e.type == type; });
    offered = entry != share.item.end();
    // Copied under the mutex, so that the slow hand-over below works on its own data even if `set`
    // replaces the item meanwhile. For a type the item lacks, `data` stays empty and the transfer
    // still runs to its end.
    if (offered) data = entry->data;
  }
  const std::string path = session;
  bool done = false;
  auto file = bus.call_for_file(kClipboardInterface, "SelectionWrite", g_variant_new("(ou)", session, serial),
                                kClipboardCallAnswer);
  if (file) {
    done = write_then_close(*file, data, std::chrono::steady_clock::now() + kPasteHandOver);
    // Only a finished hand-over of an offered text type counts, so a paste of an image or a failed
    // write leaves the number as it was.
    if (done && offered && is_text_type(type)) share.text_handovers.fetch_add(1);
  } else {
    kLog.warn("the desktop gave no file for a paste: {}", file.error());
  }
  // Sent on failure too: `done` is still false when no file came, and the desktop learns that this
  // serial is over.
  if (auto told = bus.call(kPortalPath, kClipboardInterface, "SelectionWriteDone",
                           g_variant_new("(oub)", path.c_str(), serial, done), kClipboardCallAnswer);
      !told) {
    kLog.warn("the desktop was not told the paste's end: {}", told.error());
  }
}

}  // namespace

bool request_portal_clipboard(PortalBus& bus, const std::string& session,
                              const std::shared_ptr<PortalClipboardShare>& share) {
  // Off the windows' thread, after the keyboard's answer: a portal slow at login is waited for.
  if (!bus.interface_version(kClipboardInterface, kPortalActivationDeadline)) return false;
  {
    const std::lock_guard lock(share->mutex);
    // Stored before the handlers are attached, because they drop each signal whose session path
    // differs from this one.
    share->session = session;
  }
  // Served before the session starts, so that no announcement is missed.
  bus.on_signal(kClipboardInterface, "SelectionOwnerChanged",
                [share](GVariant* parameters) { on_owner_changed(*share, parameters); });
  // The handler keeps the share alive through its shared_ptr but holds the bus only by reference.
  bus.on_signal(kClipboardInterface, "SelectionTransfer",
                [&bus, share](GVariant* parameters) { on_transfer(bus, *share, parameters); });
  if (auto asked = bus.call(kPortalPath, kClipboardInterface, "RequestClipboard",
                            g_variant_new("(o@a{sv})", session.c_str(), no_options()), kClipboardCallAnswer);
      !asked) {
    kLog.warn("the desktop refused the clipboard: {}", asked.error());
    return false;
  }
  return true;
}

PortalClipboard::PortalClipboard(std::shared_ptr<PortalBus> bus, std::shared_ptr<PortalClipboardShare> share,
                                 std::unique_ptr<Clipboard> otherwise)
    : bus_(std::move(bus)), share_(std::move(share)), otherwise_(std::move(otherwise)) {}

std::int64_t PortalClipboard::change_count() {
  return share_->enabled ? share_->changes.load() : otherwise_->change_count();
}

bool PortalClipboard::set(const ClipboardItem& item) {
  std::string session;
  GVariantBuilder types;
  g_variant_builder_init(&types, G_VARIANT_TYPE_STRING_ARRAY);
  for (const ClipboardEntry& entry : item) {
    // GVariant strings end at the first NUL, so a type with one inside would be offered under a
    // shortened name that matches no entry of the item.
    if (entry.type.find('\0') == std::string::npos) g_variant_builder_add(&types, "s", entry.type.c_str());
  }
  {
    const std::lock_guard lock(share_->mutex);
    session = share_->session;
    // Stored before SetSelection: a program may paste as soon as the desktop knows the types, and
    // `on_transfer` takes the data from here.
    share_->item = item;
  }
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "mime_types", g_variant_builder_end(&types));
  // Passing `&options` for "a{sv}" ends the builder and uses it up, so it needs no clearing
  // afterwards.
  const auto set = bus_->call(kPortalPath, kClipboardInterface, "SetSelection",
                              g_variant_new("(oa{sv})", session.c_str(), &options), kClipboardCallAnswer);
  if (!set) {
    kLog.warn("the desktop did not take the clipboard: {}", set.error());
    return false;
  }
  // Counted now, as a write is on every other clipboard; the desktop's announcement follows.
  const std::lock_guard lock(share_->mutex);
  // The share describes the new content at once, so a snapshot or read right after the write is
  // answered from `item` without waiting for the desktop's signal.
  share_->ours = true;
  share_->types.clear();
  for (const ClipboardEntry& entry : item) share_->types.push_back(entry.type);
  ++share_->own_announcements_due;
  share_->changes.fetch_add(1);
  return true;
}

bool PortalClipboard::write_text(std::string_view text, bool private_write) {
  if (!share_->enabled) return otherwise_->write_text(text, private_write);
  return set(text_item(text, private_write));
}

bool PortalClipboard::restore(const std::vector<ClipboardItem>& items) {
  if (!share_->enabled) return otherwise_->restore(items);
  // The desktop clipboard holds one item; an empty one is put back as an empty clipboard.
  return set(items.empty() ? ClipboardItem{} : items.front());
}

std::optional<std::string> PortalClipboard::read_type(const std::string& type,
                                                      std::chrono::steady_clock::time_point deadline,
                                                      std::size_t most) {
  std::string session;
  {
    const std::lock_guard lock(share_->mutex);
    session = share_->session;
  }
  // The wait must stay positive even when the deadline is near or gone: 40 ms past it gives -40,
  // which becomes 1, and a remainder of 0.6 ms is cut to 0 and also becomes 1.
  const auto left =
      std::max(std::chrono::milliseconds(1),
               std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
  auto file = bus_->call_for_file(kClipboardInterface, "SelectionRead",
                                  g_variant_new("(os)", session.c_str(), type.c_str()), left);
  if (!file) {
    kLog.warn("the desktop gave no file to read the clipboard: {}", file.error());
    return std::nullopt;
  }
  return read_until_closed(*file, deadline, most);
}

std::optional<ClipboardSnapshot> PortalClipboard::snapshot(std::chrono::milliseconds patience) {
  if (!share_->enabled) return otherwise_->snapshot(patience);
  std::vector<std::string> types;
  ClipboardSnapshot snapshot;
  {
    const std::lock_guard lock(share_->mutex);
    // The session's own content is known without asking the desktop for it.
    if (share_->ours) {
      // An empty item gives a snapshot without items, which `restore` turns back into an empty
      // clipboard.
      if (!share_->item.empty()) snapshot.items.push_back(share_->item);
      return snapshot;
    }
    types = share_->types;
  }
  // One deadline covers all the types together: with a patience of 500 ms, a first type that takes
  // 300 ms leaves 200 ms for the rest.
  const auto deadline = std::chrono::steady_clock::now() + patience;
  return read_snapshot(
      types, [this, deadline](const std::string& type, std::size_t room) { return read_type(type, deadline, room); });
}

std::expected<std::string, std::string> PortalClipboard::read_text(std::chrono::milliseconds timeout) {
  if (!share_->enabled) return otherwise_->read_text(timeout);
  std::optional<std::string> type;
  {
    const std::lock_guard lock(share_->mutex);
    // The order of kTextTypes decides which type is read, not the order in which the desktop
    // announced them.
    for (const std::string_view wanted : kTextTypes) {
      if (share_->ours) {
        const auto entry = std::find_if(share_->item.begin(), share_->item.end(),
                                        [wanted](const ClipboardEntry& e) { return e.type == wanted; });
        // The session's own text is returned straight from the share. If no wanted type matches,
        // `type` stays unset and the caller is told there is no text.
        if (entry != share_->item.end()) return entry->data;
      } else if (std::find(share_->types.begin(), share_->types.end(), wanted) != share_->types.end()) {
        type = std::string(wanted);
        break;
      }
    }
  }
  if (!type) return std::unexpected(std::string("The clipboard holds no text."));
  // A text past the save's bound is no text to put in a field.
  auto text = read_type(*type, std::chrono::steady_clock::now() + timeout, kClipboardSaveBound);
  // This tests for a missing answer, not for an empty one: an empty text is returned as a valid
  // result.
  if (!text) return std::unexpected(std::string("The clipboard did not answer in time."));
  return std::move(*text);
}

std::optional<std::uint64_t> PortalClipboard::text_handovers() {
  return share_->enabled ? std::optional(share_->text_handovers.load()) : otherwise_->text_handovers();
}

bool PortalClipboard::reaches_unfocused_writes() {
  return share_->enabled ? true : otherwise_->reaches_unfocused_writes();
}

}  // namespace ferrowhistle::platform
