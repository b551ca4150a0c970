#pragma once
// Text fields, keys and input counters for tests. Each application (by pid) may have a focused
// field; posted keys act on the front application's field the way an editor does (Command-V
// pastes the clipboard's text, Backspace, Left, Shift+Left, Home, Command-Z undoes the last edit and
// Shift+Command-Z redoes it), typed text goes in at the caret, and every key-down counts like the
// desktop's own counter. Each posted event is stamped with the clock, so a test can check the
// timeline. A key left down past the desktop's repeat delay repeats, as a real keyboard's does.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "platform/focused_field.h"
#include "platform/synthetic_keys.h"
#include "support/platform/memory_clipboard.h"
#include "support/platform/memory_desktop_apps.h"

namespace ferrowhistle::platform {

class MemoryInputEvents final : public InputEventCounters {
 public:
  std::optional<InputEventCounts> read() override;
  // The user's own input.
  void key_down(std::uint32_t times = 1);
  void left_click();
  void right_click();
  // The middle button, a wheel step, a side button.
  void other_button();
  void set_available(bool available);

 private:
  std::mutex mutex_;
  InputEventCounts counts_{100, 20, 3};  // a desktop that has been in use for a while
  bool available_ = true;
};

class MemoryFields final : public FocusedFieldReader {
 public:
  std::optional<FocusedField> read(std::int64_t pid) override;
  bool delete_text(std::int64_t pid, std::int64_t location, std::int64_t length) override;

  // Gives the application a focused field with the caret at the end.
  void set_field(std::int64_t pid, std::string_view text);
  // Places the caret (and selection) in UTF-16 units.
  void set_selection(std::int64_t pid, std::int64_t location, std::int64_t length);
  // An application that does not expose its field.
  void set_readable(std::int64_t pid, bool readable);
  // A field that ignores pastes: it never reads the clipboard.
  void set_rejects_paste(std::int64_t pid, bool rejects);
  bool reads_pastes(std::int64_t pid);
  // A field that pastes each paste key twice, as a repeated key would.
  void set_pastes_twice(std::int64_t pid, bool twice);
  // A busy field: it reads the clipboard this long after the paste key.
  void set_paste_delay(std::int64_t pid, std::chrono::milliseconds delay);
  std::chrono::milliseconds paste_delay(std::int64_t pid);
  // A field whose Undo does nothing.
  void set_ignores_undo(std::int64_t pid, bool ignores);
  // A field whose edits since the last caret move form one undo step, as typed keys do in many
  // editors: Undo takes them all back. Shift+Command+Z redoes.
  void set_merges_edits(std::int64_t pid, bool merges);
  // A field with Undo but no Redo.
  void set_ignores_redo(std::int64_t pid, bool ignores);
  // A field that offers no editing interface to other programs.
  void set_editable_from_outside(std::int64_t pid, bool editable);
  std::string text(std::int64_t pid);
  // How many times a field was asked for.
  std::uint64_t reads();
  FocusedField state(std::int64_t pid);

  // Editing, as the keys do it.
  void paste(std::int64_t pid, std::string_view text);
  void backspace(std::int64_t pid);
  void left(std::int64_t pid, bool extend_selection);
  void home(std::int64_t pid);
  void undo(std::int64_t pid);
  void redo(std::int64_t pid);
  // The user types at the caret.
  void type(std::int64_t pid, std::string_view text);

 private:
  struct Field {
    std::u16string text;
    std::int64_t location = 0;
    std::int64_t length = 0;
    bool readable = true;
    bool rejects_paste = false;
    bool pastes_twice = false;
    bool ignores_undo = false;
    bool merges_edits = false;
    bool ignores_redo = false;
    bool editable_from_outside = true;
    std::chrono::milliseconds paste_delay{0};
    struct Before {
      std::u16string text;
      std::int64_t location;
      std::int64_t length;
    };
    std::vector<Before> undo;
    std::vector<Before> redo;
    bool step_open = false;  // the last undo step takes further edits (merges_edits)
  };
  Field* find(std::int64_t pid);
  std::uint64_t reads_ = 0;
  static void replace_selection(Field& field, std::u16string_view with);

  std::mutex mutex_;
  std::map<std::int64_t, Field> fields_;
};

class MemoryKeyboard final : public SyntheticKeys {
 public:
  struct Posted {
    std::chrono::milliseconds at;  // since the clock's epoch
    KeyEvent event;
  };

  MemoryKeyboard(Clock& clock, MemoryDesktopApps& apps, MemoryClipboard& clipboard, MemoryFields& fields,
                 MemoryInputEvents& input_events);
  bool post(const KeyEvent& event) override;
  bool press(Key key, KeyModifiers modifiers) override;
  std::expected<void, std::string> type_unicode(std::string_view text) override;
  bool reaches_wayland_windows() override;
  bool types_all_of(std::string_view text) override;
  std::optional<HeldModifiers> held_modifiers() override;

  std::vector<Posted> posted();
  // The user holds `held` down, as the X server adds it to every synthetic key, and lets go
  // `let_go_after` from now on the clock (nothing: holds on). A key with a modifier the field did
  // not expect is another shortcut: the field does nothing with it, nor with text typed meanwhile.
  void user_holds(HeldModifiers held, std::optional<std::chrono::milliseconds> let_go_after = std::nullopt);
  // Keys that make only these characters, as a desktop typing in its keyboard layout: it drops the
  // others without a word. Nothing: every character.
  void limit_to_layout(std::optional<std::u32string> characters);
  // As a keyboard route that the desktop lets reach native Wayland programs (or stops letting).
  void reach_wayland_windows(bool reaches);
  // The program waits this long for the processor after each call that sends keys, as on a busy
  // machine: a key it left down meanwhile repeats.
  void stall_after_sending(std::chrono::milliseconds stall);
  void clear();
  // Every later event and typed text fails, typing with `error`; nullopt makes them work again.
  void fail_with(std::optional<std::string> error);
  // Every piece of text typed, in order.
  std::vector<std::string> pieces();
  std::string typed();

 private:
  Clock& clock_;
  MemoryDesktopApps& apps_;
  MemoryClipboard& clipboard_;
  MemoryFields& fields_;
  MemoryInputEvents& input_events_;
  std::mutex mutex_;
  std::vector<Posted> posted_;
  std::vector<std::string> pieces_;
  std::map<Key, std::uint64_t> held_;  // keys down, each with the press it is held from
  std::uint64_t presses_ = 0;
  std::chrono::milliseconds stall_{0};
  std::optional<std::string> failure_;
  bool reaches_wayland_ = false;
  std::optional<std::u32string> layout_;
  HeldModifiers user_held_;
  std::optional<std::chrono::steady_clock::time_point> user_lets_go_;

  HeldModifiers user_held_now();

  bool record(const KeyEvent& event);
  // What a key down does in the front application's field.
  void act(const KeyEvent& event);
  void repeat_while_held(const KeyEvent& event, std::uint64_t press, std::chrono::milliseconds after);
  void stall();
};

}  // namespace ferrowhistle::platform
