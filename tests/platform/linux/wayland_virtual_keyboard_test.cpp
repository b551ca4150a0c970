// Keys through the compositor's virtual keyboard, typed into a native Wayland Qt text field on a
// private headless sway.
#include <gtest/gtest.h>

#include "platform/linux/wayland/wayland_virtual_keyboard.h"

#include <chrono>
#include <cstdlib>
#include <string>

#include "child_program.h"
#include "field_state.h"
#include "headless_sway.h"
#include "support/eventually.h"
#include "support/temp_folder.h"
#include "support/typed_texts.h"
#include "util/utf8.h"

namespace ferrowhistle::platform {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

using testing::FieldState;

void press(SyntheticKeys& keys, Key key, KeyModifiers modifiers = {}) {
  ASSERT_TRUE(keys.post({key, true, modifiers}));
  ASSERT_TRUE(keys.post({key, false, modifiers}));
}

class WaylandVirtualKeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::HeadlessSway::installed()) GTEST_SKIP() << "sway is not installed (Debian: sway)";
    sway_.emplace();
    ASSERT_TRUE(sway_->running()) << "the headless sway did not start";
    sway_->use();
  }

  // The Qt field, shown and given the keyboard focus by the compositor.
  void start_field() {
    field_.emplace(FW_TEXT_FIELD_APP, std::vector<std::string>{state_file().string()});
    ASSERT_TRUE(field_->first_line()) << "the field program did not start on Wayland";
    ASSERT_TRUE(eventually([&] { return testing::sway_focuses(*sway_, field_->pid()); }, 20s))
        << "the compositor never focused the field";
  }
  std::filesystem::path state_file() const { return folder_.path() / "field.state"; }
  FieldState state() const { return testing::read_field_state(state_file()); }

  std::optional<testing::HeadlessSway> sway_;
  test::TempFolder folder_;
  std::optional<testing::ChildProgram> field_;
};

TEST_F(WaylandVirtualKeyboardTest, TypesTextAndEditingKeysIntoANativeWaylandField) {
  // First, as a desktop's seat has its keyboard before programs start: a seat without any gives
  // programs no keyboard to receive keys on until they notice it later.
  auto keys = WaylandVirtualKeyboard::open();
  ASSERT_TRUE(keys) << "sway offered no virtual keyboard";
  start_field();

  // Characters of no usual layout; then more distinct ones than one keymap holds.
  const std::string note = "Claim 4471: roof — café, ½ paid, € 1 200 ✓";
  ASSERT_TRUE(keys->type_unicode(note));
  EXPECT_TRUE(eventually([&] { return state().text == note; }, 10s)) << state().text;
  std::string many;
  for (char32_t ch = U'Ā'; ch < U'Ā' + 300; ++ch) many += utf8::encode(ch);
  ASSERT_TRUE(keys->type_unicode(many));
  EXPECT_TRUE(eventually([&] { return state().text == note + many; }, 20s)) << state().text.size();

  // The keys the paste and "scratch that" paths send, one after another.
  std::string text = note + many;
  text.erase(text.size() - utf8::encode(U'Ā' + 299).size());
  const int length = static_cast<int>(utf8::scalar_count(text));
  struct Step {
    const char* what;
    Key key;
    KeyModifiers modifiers;
    FieldState after;
  };
  const Step steps[] = {
      {"Backspace", Key::Backspace, {}, {text, length, 0}},
      {"Shift+Home", Key::Home, {.shift = true}, {text, 0, length}},
      {"Right", Key::RightArrow, {}, {text, length, 0}},
      {"Home", Key::Home, {}, {text, 0, 0}},
      {"Shift+Right", Key::RightArrow, {.shift = true}, {text, 0, 1}},
      {"End", Key::End, {}, {text, length, 0}},
      {"Ctrl+Z", Key::Z, {.command = true}, {text + utf8::encode(U'Ā' + 299), length + 1, 0}},
  };
  for (const Step& step : steps) {
    press(*keys, step.key, step.modifiers);
    EXPECT_TRUE(eventually([&] { return state() == step.after; }, 10s))
        << step.what << ": " << state().start << "+" << state().length << " of " << state().text.size();
  }
}

// Typed in one go, a long text used to overrun the connection (the compositor dropped it after a few
// hundred characters): the keys go in batches with a round trip between them. Every control
// character but a line end ("\r\n" as one) and a tab is left out, never pressed as a key. (A field
// that falls behind the compositor is paced by the paste service, which watches the field.)
TEST_F(WaylandVirtualKeyboardTest, ALongTextArrivesWholeAndInOrderWithoutControlKeys) {
  auto keys = WaylandVirtualKeyboard::open();
  ASSERT_TRUE(keys);
  start_field();
  const std::string text = test::dictated_text(3'000);
  ASSERT_TRUE(keys->type_unicode(text));
  EXPECT_TRUE(eventually([&] { return state().text.size() >= text.size(); }, 60s)) << state().text.size();
  EXPECT_TRUE(state().text == text) << state().text.size() << " bytes, " << text.size() << " wanted";

  // A one-line field takes no Return; Escape, Backspace, Delete and Clear never reach it as keys.
  press(*keys, Key::Home, {.shift = true});
  press(*keys, Key::Backspace);
  ASSERT_TRUE(eventually([&] { return state().text.empty(); }, 10s));
  ASSERT_TRUE(keys->type_unicode("a\x1b\b\x7f\vb\r\nc\td"));
  EXPECT_TRUE(eventually([&] { return state().text == "ab\tcd" || state().text == "abcd"; }, 10s)) << state().text;
}

TEST_F(WaylandVirtualKeyboardTest, AVanishedCompositorFailsTheKeysAtOnce) {
  auto keys = WaylandVirtualKeyboard::open();
  ASSERT_TRUE(keys);
  sway_->stop();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(keys->post({Key::V, true, {.command = true}}));
  EXPECT_FALSE(keys->type_unicode("lost"));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  // Nor does a program without a compositor find one.
  EXPECT_FALSE(WaylandVirtualKeyboard::open());
}

}  // namespace
}  // namespace ferrowhistle::platform
