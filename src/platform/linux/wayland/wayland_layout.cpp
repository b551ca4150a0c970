/*
 * Finds the characters that can be typed in every group of the compositor's keyboard layout,
 * unshifted or with Shift alone. A short-lived connection goes through fixed steps, each needing
 * the one before: the registry gives a seat, the seat says whether it has a keyboard, and the
 * keyboard sends its keymap. The listeners leave what they learn in a LayoutProbe, and its
 * serve_until runs them on the calling thread, under one deadline for all the steps. The keymap is
 * then compiled with xkbcommon and the characters of its groups are intersected.
 */
#include "platform/linux/wayland/wayland_layout.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "core/log.h"

namespace ferrowhistle::platform {
namespace {

constexpr log::Logger kLog{"ferrowhistle::platform::wayland_layout"};
// The compositor sends its keymap at once; one that does not within this counts as sending none.
constexpr std::chrono::milliseconds kLayoutLimit{2000};

struct LayoutProbe {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_seat* seat = nullptr;
  wl_keyboard* keyboard = nullptr;
  // A bit mask, 0 until the seat reports; a seat that says nothing counts as one without a
  // keyboard.
  std::uint32_t capabilities = 0;
  std::optional<std::string> keymap;  // the keymap's text, once sent

  // Closes the connection on every early return. The display goes last, since the other objects
  // belong to it.
  ~LayoutProbe() {
    if (keyboard) wl_keyboard_destroy(keyboard);
    if (seat) wl_seat_destroy(seat);
    if (registry) wl_registry_destroy(registry);
    if (display) wl_display_disconnect(display);
  }

  // Runs the handlers of what comes until `done` holds, the deadline passes or the connection fails.
  template <class Done>
  bool serve_until(Done done, std::chrono::steady_clock::time_point deadline) {
    // The condition is tested before the deadline, so what has already arrived counts even when
    // time is up.
    while (!done()) {
      // Events already queued must be dispatched before a read can be prepared; they may also
      // satisfy `done`.
      if (wl_display_prepare_read(display) != 0) {
        if (wl_display_dispatch_pending(display) < 0) return false;
        continue;
      }
      // EAGAIN means the socket is full for now, not that the connection is lost; what was not
      // sent stays buffered.
      if (wl_display_flush(display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display);
        return false;
      }
      // Worked out anew on each turn, so a stream of unrelated events cannot stretch the deadline.
      // Less than a whole millisecond left counts as none.
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      pollfd in{wl_display_get_fd(display), POLLIN, 0};
      if (left <= 0 || ::poll(&in, 1, static_cast<int>(left)) <= 0) {
        // From a successful prepare to here nothing has been read, so the read must be cancelled
        // before leaving.
        wl_display_cancel_read(display);
        return false;
      }
      if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) return false;
    }
    return true;
  }

  // Waits until the compositor has answered everything sent so far.
  bool round_trip(std::chrono::steady_clock::time_point deadline) {
    // The listener writes to this local variable, so the callback must not outlive the call.
    bool done = false;
    static const wl_callback_listener listener{[](void* data, wl_callback* callback, std::uint32_t) {
      *static_cast<bool*>(data) = true;
      wl_callback_destroy(callback);
    }};
    wl_callback* callback = wl_display_sync(display);
    wl_callback_add_listener(callback, &listener, &done);
    if (serve_until([&] { return done; }, deadline)) return true;
    // The listener has destroyed the callback if it ran, and serve_until can still fail after
    // that; testing `done` avoids destroying it twice.
    if (!done) wl_callback_destroy(callback);
    return false;
  }
};

void on_layout_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
  auto* probe = static_cast<LayoutProbe*>(data);
  // The first seat announced is used and later ones are passed over. Binding version 1 also keeps
  // events added in later versions away.
  if (probe->seat == nullptr && std::strcmp(interface, wl_seat_interface.name) == 0) {
    probe->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  }
}
void on_layout_global_remove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kLayoutRegistry{on_layout_global, on_layout_global_remove};

void on_capabilities(void* data, wl_seat*, std::uint32_t capabilities) {
  static_cast<LayoutProbe*>(data)->capabilities = capabilities;
}
const wl_seat_listener kLayoutSeat{on_capabilities, [](void*, wl_seat*, const char*) {}};

void on_keymap(void* data, wl_keyboard*, std::uint32_t format, int fd, std::uint32_t size) {
  auto* probe = static_cast<LayoutProbe*>(data);
  // A keymap in another format leaves `keymap` empty, so the wait for it runs until the deadline.
  // The descriptor is closed on every path, as it belongs to the receiver.
  if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped != MAP_FAILED) {
      const char* text = static_cast<const char*>(mapped);
      // The text is copied because the mapping ends here. It stops at the first NUL and at `size`
      // at the latest: 5 bytes holding "abcd" and a NUL give 4 characters.
      probe->keymap = std::string(text, ::strnlen(text, size));
      ::munmap(mapped, size);
    }
  }
  ::close(fd);
}
void on_enter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
void on_leave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
void on_key(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void on_modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
// The library aborts on an event whose handler is null, so events of no interest get empty
// handlers. The last one, for key repeat, came with version 4 and is not sent to a version 1
// keyboard.
const wl_keyboard_listener kLayoutKeyboard{on_keymap, on_enter, on_leave, on_key, on_modifiers, nullptr};

// The characters keys make unshifted or with Shift alone in one group, each with its keysym.
std::map<char32_t, std::uint32_t> group_characters(xkb_keymap* keymap, xkb_layout_index_t group) {
  std::map<char32_t, std::uint32_t> made;
  const xkb_mod_mask_t shift = 1U << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
  for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap); key <= xkb_keymap_max_keycode(keymap); ++key) {
    const xkb_layout_index_t groups = xkb_keymap_num_layouts_for_key(keymap, key);
    if (groups == 0) continue;
    const xkb_layout_index_t used = group < groups ? group : 0;  // a key with fewer groups repeats its first
    for (xkb_level_index_t level = 0; level < xkb_keymap_num_levels_for_key(keymap, key, used); ++level) {
      xkb_mod_mask_t masks[8];
      const std::size_t count = xkb_keymap_key_get_mods_for_level(keymap, key, used, level, masks, std::size(masks));
      // A level counts if one of its modifier combinations holds nothing but Shift. With Shift as
      // bit 1, masks 0 and 1 pass, while 3 leaves 2 after the Shift bit is removed and fails.
      const bool plain_or_shift =
          std::any_of(masks, masks + count, [&](xkb_mod_mask_t mask) { return (mask & ~shift) == 0; });
      if (!plain_or_shift) continue;
      const xkb_keysym_t* syms = nullptr;
      const int n = xkb_keymap_key_get_syms_by_level(keymap, key, used, level, &syms);
      for (int i = 0; i < n; ++i) {
        // Keysyms without a character, such as arrows, give 0 and are left out. The first entry
        // for a character stays, so the key with the lowest keycode decides its keysym.
        if (const char32_t character = xkb_keysym_to_utf32(syms[i]); character != 0) made.emplace(character, syms[i]);
      }
    }
  }
  return made;
}

}  // namespace

// Blocks while it talks to the compositor, up to kLayoutLimit after connecting. Nothing means the
// layout is unknown; an empty map means that no character is common to the groups.
std::optional<std::map<char32_t, std::uint32_t>> wayland_layout_characters(const char* display_name) {
  LayoutProbe probe;
  probe.display = wl_display_connect(display_name);
  if (probe.display == nullptr) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + kLayoutLimit;
  probe.registry = wl_display_get_registry(probe.display);
  wl_registry_add_listener(probe.registry, &kLayoutRegistry, &probe);
  if (!probe.round_trip(deadline) || probe.seat == nullptr) return std::nullopt;
  wl_seat_add_listener(probe.seat, &kLayoutSeat, &probe);
  // The second round trip brings the capabilities. They are checked first because asking for a
  // keyboard on a seat that has none is a protocol error.
  if (!probe.round_trip(deadline) || (probe.capabilities & WL_SEAT_CAPABILITY_KEYBOARD) == 0) {
    kLog.info("the compositor's seat has no keyboard: its layout is unknown");
    return std::nullopt;
  }
  probe.keyboard = wl_seat_get_keyboard(probe.seat);
  wl_keyboard_add_listener(probe.keyboard, &kLayoutKeyboard, &probe);
  if (!probe.serve_until([&] { return probe.keymap.has_value(); }, deadline)) {
    kLog.info("the compositor sent no keymap in time: its layout is unknown");
    return std::nullopt;
  }
  // The compositor sends the keymap whole, so the system's include paths are not needed.
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES);
  if (context == nullptr) return std::nullopt;
  xkb_keymap* keymap = xkb_keymap_new_from_string(context, probe.keymap->c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                  XKB_KEYMAP_COMPILE_NO_FLAGS);
  std::optional<std::map<char32_t, std::uint32_t>> common;
  if (keymap != nullptr) {
    // At least one turn, so a compiled keymap without groups gives an empty map instead of
    // nothing.
    for (xkb_layout_index_t group = 0; group < std::max<xkb_layout_index_t>(1, xkb_keymap_num_layouts(keymap));
         ++group) {
      auto made = group_characters(keymap, group);
      if (!common) {
        common = std::move(made);
        continue;
      }
      // Keeps the characters that this group makes too, with the keysyms of the first group: a and
      // 1 in one group, ф and 1 in the next leave 1.
      std::erase_if(*common, [&](const auto& entry) { return !made.contains(entry.first); });
    }
    xkb_keymap_unref(keymap);
  } else {
    kLog.warn("the compositor's keymap did not compile: its layout is unknown");
  }
  xkb_context_unref(context);
  return common;
}

}  // namespace ferrowhistle::platform
