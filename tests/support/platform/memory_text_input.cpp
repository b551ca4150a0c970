/*
 * Simulates typing into another program's text field without a real desktop. A key or typed text
 * is noted, counted as input, and then edits the front application's field, found by its pid,
 * unless the user holds a modifier. Key repeats and slow pastes wait on the test's clock. Each
 * class guards its own state with its own mutex, and the keyboard releases its lock before it
 * edits a field or sleeps, because that work can come back to the keyboard's state.
 */
#include "support/platform/memory_text_input.h"

#include "util/utf16.h"
#include "util/utf8.h"

namespace ferrowhistle::platform {

std::optional<InputEventCounts> MemoryInputEvents::read() {
  std::lock_guard lock(mutex_);
  if (!available_) return std::nullopt;
  return counts_;
}

void MemoryInputEvents::key_down(std::uint32_t times) {
  std::lock_guard lock(mutex_);
  counts_.key_down += times;
}

void MemoryInputEvents::left_click() {
  std::lock_guard lock(mutex_);
  ++counts_.left_mouse_down;
}

void MemoryInputEvents::right_click() {
  std::lock_guard lock(mutex_);
  ++counts_.right_mouse_down;
}

void MemoryInputEvents::other_button() {
  std::lock_guard lock(mutex_);
  ++counts_.other_button_down;
}

void MemoryInputEvents::set_available(bool available) {
  std::lock_guard lock(mutex_);
  available_ = available;
}

// Takes no lock: the callers already hold `mutex_`, which is not recursive, and use the pointer
// under it.
MemoryFields::Field* MemoryFields::find(std::int64_t pid) {
  const auto it = fields_.find(pid);
  return it == fields_.end() ? nullptr : &it->second;
}

std::optional<FocusedField> MemoryFields::read(std::int64_t pid) {
  std::lock_guard lock(mutex_);
  // Counted before the checks, so asking for an unknown or unreadable field counts too.
  ++reads_;
  const Field* field = find(pid);
  if (field == nullptr || !field->readable) return std::nullopt;
  auto text = utf16::to_utf8(field->text);
  if (!text) return std::nullopt;
  // Size, location and length are in UTF-16 units, the text in UTF-8: "é" has size 1 but two
  // bytes.
  return FocusedField{static_cast<std::int64_t>(field->text.size()), field->location, field->length, std::move(*text)};
}

bool MemoryFields::delete_text(std::int64_t pid, std::int64_t location, std::int64_t length) {
  std::lock_guard lock(mutex_);
  Field* field = find(pid);
  // The range must be non-empty and inside the text: in "hello", location 3 with length 2 passes
  // (3 + 2 = 5), length 3 is refused.
  if (field == nullptr || !field->readable || !field->editable_from_outside || location < 0 || length <= 0 ||
      static_cast<std::uint64_t>(location + length) > field->text.size()) {
    return false;
  }
  field->text.erase(static_cast<std::size_t>(location), static_cast<std::size_t>(length));
  field->location = location;
  field->length = 0;
  // This deletion adds no undo entry. With the step closed, the next key edit records its own,
  // even in a field that merges edits.
  field->step_open = false;
  return true;
}

void MemoryFields::set_field(std::int64_t pid, std::string_view text) {
  std::lock_guard lock(mutex_);
  // An existing field keeps its behaviour switches, such as refused pastes; text, caret and
  // history start afresh.
  Field& field = fields_[pid];
  field.text = utf16::from_utf8(text);
  field.location = static_cast<std::int64_t>(field.text.size());
  field.length = 0;
  field.undo.clear();
  field.redo.clear();
  field.step_open = false;
}

void MemoryFields::set_selection(std::int64_t pid, std::int64_t location, std::int64_t length) {
  std::lock_guard lock(mutex_);
  if (Field* field = find(pid)) {
    // Not checked against the text: a later edit passes both to `replace`, which throws when the
    // location is past the end.
    field->location = location;
    field->length = length;
  }
}

void MemoryFields::set_readable(std::int64_t pid, bool readable) {
  std::lock_guard lock(mutex_);
  // As in the other switch setters, an unknown pid gets an empty field here, so switches can be
  // set before `set_field`.
  fields_[pid].readable = readable;
}

void MemoryFields::set_rejects_paste(std::int64_t pid, bool rejects) {
  std::lock_guard lock(mutex_);
  fields_[pid].rejects_paste = rejects;
}

bool MemoryFields::reads_pastes(std::int64_t pid) {
  std::lock_guard lock(mutex_);
  const Field* field = find(pid);
  return field != nullptr && !field->rejects_paste;
}

void MemoryFields::set_ignores_undo(std::int64_t pid, bool ignores) {
  std::lock_guard lock(mutex_);
  fields_[pid].ignores_undo = ignores;
}

void MemoryFields::set_pastes_twice(std::int64_t pid, bool twice) {
  std::lock_guard lock(mutex_);
  fields_[pid].pastes_twice = twice;
}

void MemoryFields::set_paste_delay(std::int64_t pid, std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  fields_[pid].paste_delay = delay;
}

std::chrono::milliseconds MemoryFields::paste_delay(std::int64_t pid) {
  std::lock_guard lock(mutex_);
  const Field* field = find(pid);
  return field == nullptr ? std::chrono::milliseconds{0} : field->paste_delay;
}

void MemoryFields::set_merges_edits(std::int64_t pid, bool merges) {
  std::lock_guard lock(mutex_);
  fields_[pid].merges_edits = merges;
}

void MemoryFields::set_ignores_redo(std::int64_t pid, bool ignores) {
  std::lock_guard lock(mutex_);
  fields_[pid].ignores_redo = ignores;
}

void MemoryFields::set_editable_from_outside(std::int64_t pid, bool editable) {
  std::lock_guard lock(mutex_);
  fields_[pid].editable_from_outside = editable;
}

std::uint64_t MemoryFields::reads() {
  std::lock_guard lock(mutex_);
  return reads_;
}

std::string MemoryFields::text(std::int64_t pid) {
  std::lock_guard lock(mutex_);
  const Field* field = find(pid);
  return field == nullptr ? std::string() : utf16::to_utf8(field->text).value_or("");
}

// Unlike `read`, this also works on an unreadable field and leaves the read count alone. An
// unknown pid gives a default value.
FocusedField MemoryFields::state(std::int64_t pid) {
  std::lock_guard lock(mutex_);
  const Field* field = find(pid);
  if (field == nullptr) return {};
  return {static_cast<std::int64_t>(field->text.size()), field->location, field->length,
          utf16::to_utf8(field->text).value_or("")};
}

void MemoryFields::replace_selection(Field& field, std::u16string_view with) {
  // The old state is saved unless the edit joins an open step. Typing "a" then "b" into an empty
  // merging field saves the empty text once, so one undo removes "ab"; without merging it takes
  // two.
  if (!(field.merges_edits && field.step_open && !field.undo.empty())) {
    field.undo.push_back({field.text, field.location, field.length});
  }
  field.step_open = field.merges_edits;
  field.redo.clear();
  field.text.replace(static_cast<std::size_t>(field.location), static_cast<std::size_t>(field.length), with);
  field.location += static_cast<std::int64_t>(with.size());
  field.length = 0;
}

void MemoryFields::paste(std::int64_t pid, std::string_view text) {
  std::lock_guard lock(mutex_);
  Field* field = find(pid);
  if (field == nullptr || field->rejects_paste) return;
  replace_selection(*field, utf16::from_utf8(text));
  // Goes in at the caret the first paste left: "ab" in an empty field becomes "abab".
  if (field->pastes_twice) replace_selection(*field, utf16::from_utf8(text));
}

void MemoryFields::type(std::int64_t pid, std::string_view text) {
  std::lock_guard lock(mutex_);
  if (Field* field = find(pid)) replace_selection(*field, utf16::from_utf8(text));
}

void MemoryFields::backspace(std::int64_t pid) {
  std::lock_guard lock(mutex_);
  Field* field = find(pid);
  if (field == nullptr) return;
  if (field->length == 0) {
    // Returning here keeps an edit that changes nothing out of the undo list, and the redo list
    // intact.
    if (field->location == 0) return;
    // Selecting the unit before the caret turns this into an ordinary deletion. In "abc" with the
    // caret at 3, location becomes 2 and length 1, leaving "ab"; undo restores "abc" with "c"
    // selected.
    --field->location;
    field->length = 1;
  }
  replace_selection(*field, u"");
}

void MemoryFields::left(std::int64_t pid, bool extend_selection) {
  std::lock_guard lock(mutex_);
  Field* field = find(pid);
  if (field == nullptr) return;
  field->step_open = false;
  if (extend_selection) {
    // The selection grows leftwards from its right end.
    if (field->location > 0) {
      --field->location;
      ++field->length;
    }
  } else if (field->length > 0) {
    // The caret lands at the selection's left end, which `location` already holds.
    field->length = 0;
  } else if (field->location > 0) {
    --field->location;
  }
}

void MemoryFields::home(std::int64_t pid) {
  std::lock_guard lock(mutex_);
  Field* field = find(pid);
  if (field == nullptr) return;
  field->step_open = false;
  field->location = 0;
  field->length = 0;
}

void MemoryFields::undo(std::int64_t pid) {
  std::lock_guard lock(mutex_);
  Field* field = find(pid);
  if (field == nullptr || field->ignores_undo || field->undo.empty()) return;
  const Field::Before before = field->undo.back();
  field->undo.pop_back();
  // The present state is saved before it is overwritten; `redo` mirrors this, so the two can
  // alternate.
  field->redo.push_back({field->text, field->location, field->length});
  field->text = before.text;
  field->location = before.location;
  field->length = before.length;
  field->step_open = false;
}

void MemoryFields::redo(std::int64_t pid) {
  std::lock_guard lock(mutex_);
  Field* field = find(pid);
  if (field == nullptr || field->ignores_undo || field->ignores_redo || field->redo.empty()) return;
  const Field::Before after = field->redo.back();
  field->redo.pop_back();
  field->undo.push_back({field->text, field->location, field->length});
  field->text = after.text;
  field->location = after.location;
  field->length = after.length;
  field->step_open = false;
}

// Keeps references, so the five objects must outlive the keyboard, and the keyboard must outlive
// work waiting on the clock, whose callbacks hold `this`.
MemoryKeyboard::MemoryKeyboard(Clock& clock, MemoryDesktopApps& apps, MemoryClipboard& clipboard, MemoryFields& fields,
                               MemoryInputEvents& input_events)
    : clock_(clock), apps_(apps), clipboard_(clipboard), fields_(fields), input_events_(input_events) {}

namespace {

using namespace std::chrono_literals;

// The desktop's key repeat: after the delay, then at the rate.
constexpr std::chrono::milliseconds kRepeatDelay = 600ms;
constexpr std::chrono::milliseconds kRepeatInterval = 40ms;

}  // namespace

bool MemoryKeyboard::record(const KeyEvent& event) {
  std::lock_guard lock(mutex_);
  // A failed event leaves no trace, so after a failed key-up the key still counts as held and goes
  // on repeating.
  if (failure_) return false;
  posted_.push_back({std::chrono::duration_cast<std::chrono::milliseconds>(clock_.steady_now() -
                                                                           std::chrono::steady_clock::time_point{}),
                     event});
  if (!event.down) {
    held_.erase(event.key);
    return true;
  }
  // A new number for each press lets a waiting repeat tell its own press from a later one of the
  // same key.
  held_[event.key] = ++presses_;
  return true;
}

bool MemoryKeyboard::post(const KeyEvent& event) {
  if (!record(event)) return false;
  if (event.down) {
    // Called without the lock, since `act` takes it again to look at the user's modifiers.
    act(event);
    std::uint64_t press = 0;
    {
      std::lock_guard lock(mutex_);
      press = held_[event.key];
    }
    repeat_while_held(event, press, kRepeatDelay);
  }
  stall();
  return true;
}

// The key is up before the stall, so it does not repeat however long that lasts, unlike a key left
// down with `post`.
bool MemoryKeyboard::press(Key key, KeyModifiers modifiers) {
  if (!record({key, true, modifiers})) return false;
  act({key, true, modifiers});
  record({key, false, modifiers});
  stall();
  return true;
}

// Puts one action on the clock, which then schedules the next. A key held for 700 ms acts at once
// and has repeats due at 600, 640 and 680 ms. Repeats reach the field and the input counter but
// not `posted`.
void MemoryKeyboard::repeat_while_held(const KeyEvent& event, std::uint64_t press, std::chrono::milliseconds after) {
  clock_.run_after(after, [this, event, press] {
    {
      std::lock_guard lock(mutex_);
      const auto held = held_.find(event.key);
      // The key was released or pressed anew, so this chain ends; a new press has its own.
      if (held == held_.end() || held->second != press) return;
    }
    act(event);
    repeat_while_held(event, press, kRepeatInterval);
  });
}

void MemoryKeyboard::stall() {
  std::chrono::milliseconds stall{0};
  {
    std::lock_guard lock(mutex_);
    stall = stall_;
  }
  // Sleeps without the lock, so that repeats falling due meanwhile can take it.
  if (stall > 0ms) clock_.sleep_for(stall);
}

void MemoryKeyboard::stall_after_sending(std::chrono::milliseconds stall) {
  std::lock_guard lock(mutex_);
  stall_ = stall;
}

void MemoryKeyboard::act(const KeyEvent& event) {
  // Counted first, so a repeat, or a key with no effect or no front application, counts too.
  input_events_.key_down();
  const auto front = apps_.frontmost();
  if (!front || user_held_now().any()) return;
  const std::int64_t pid = front->pid;
  switch (event.key) {
    case Key::V:
      if (event.modifiers.command) {
        // A busy field reads the clipboard when it gets round to it.
        const auto paste = [this, pid] {
          // The pid is fixed at the key press, but the clipboard is read when this runs. Checking
          // the field first means the clipboard hands over nothing for a paste that would be
          // rejected.
          if (!fields_.reads_pastes(pid)) return;
          if (const auto text = clipboard_.hand_over_text()) fields_.paste(pid, *text);
        };
        if (const auto delay = fields_.paste_delay(pid); delay > std::chrono::milliseconds{0}) {
          clock_.run_after(delay, paste);
        } else {
          paste();
        }
      }
      break;
    case Key::Z:
      // Tested before plain Command, which would also match Shift+Command-Z and undo instead.
      if (event.modifiers.command && event.modifiers.shift) {
        fields_.redo(pid);
      } else if (event.modifiers.command) {
        fields_.undo(pid);
      }
      break;
    case Key::Backspace:
      fields_.backspace(pid);
      break;
    case Key::LeftArrow:
      fields_.left(pid, event.modifiers.shift);
      break;
    case Key::Home:
      fields_.home(pid);
      break;
    default:
      // Other keys are only recorded: the fields model no caret moves or formatting beyond these.
      break;
  }
}

// With a layout of "ab", typing "abc" stores the piece "abc", counts three key-downs and puts "ab"
// in the field. Success is returned even when characters are dropped, a user-held modifier keeps
// the text out, or no application is in front.
std::expected<void, std::string> MemoryKeyboard::type_unicode(std::string_view text) {
  std::string made;
  {
    std::lock_guard lock(mutex_);
    if (failure_) return std::unexpected(*failure_);
    pieces_.emplace_back(text);
    for (const char32_t character : utf8::decode_all(text)) {
      if (!layout_ || layout_->find(character) != std::u32string::npos) utf8::append(made, character);
    }
  }
  input_events_.key_down(static_cast<std::uint32_t>(utf8::scalar_count(text)));
  if (user_held_now().any()) return {};
  if (const auto front = apps_.frontmost()) fields_.type(front->pid, made);
  return {};
}

bool MemoryKeyboard::types_all_of(std::string_view text) {
  std::lock_guard lock(mutex_);
  if (!layout_) return true;
  for (const char32_t character : utf8::decode_all(text)) {
    if (layout_->find(character) == std::u32string::npos) return false;
  }
  return true;
}

void MemoryKeyboard::limit_to_layout(std::optional<std::u32string> characters) {
  std::lock_guard lock(mutex_);
  layout_ = std::move(characters);
}

// Takes the lock itself, so callers must not hold it. The moment of release already counts as
// released: held at 1000 ms for 50 ms, the modifiers are gone from 1050 ms on.
HeldModifiers MemoryKeyboard::user_held_now() {
  const auto now = clock_.steady_now();
  std::lock_guard lock(mutex_);
  if (user_lets_go_ && now >= *user_lets_go_) return {};
  return user_held_;
}

std::optional<HeldModifiers> MemoryKeyboard::held_modifiers() { return user_held_now(); }

void MemoryKeyboard::user_holds(HeldModifiers held, std::optional<std::chrono::milliseconds> let_go_after) {
  const auto now = clock_.steady_now();
  std::lock_guard lock(mutex_);
  user_held_ = held;
  user_lets_go_ = let_go_after ? std::optional(now + *let_go_after) : std::nullopt;
}

std::vector<MemoryKeyboard::Posted> MemoryKeyboard::posted() {
  std::lock_guard lock(mutex_);
  return posted_;
}

void MemoryKeyboard::clear() {
  std::lock_guard lock(mutex_);
  // Typed pieces and the keys held down are kept.
  posted_.clear();
}

bool MemoryKeyboard::reaches_wayland_windows() {
  std::lock_guard lock(mutex_);
  return reaches_wayland_;
}

void MemoryKeyboard::reach_wayland_windows(bool reaches) {
  std::lock_guard lock(mutex_);
  reaches_wayland_ = reaches;
}

void MemoryKeyboard::fail_with(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(error);
}

std::vector<std::string> MemoryKeyboard::pieces() {
  std::lock_guard lock(mutex_);
  return pieces_;
}

std::string MemoryKeyboard::typed() {
  std::string all;
  // `pieces` takes the lock, so it must not be held here. Characters the layout dropped are
  // included, since pieces are stored whole.
  for (const std::string& piece : pieces()) all += piece;
  return all;
}

}  // namespace ferrowhistle::platform
