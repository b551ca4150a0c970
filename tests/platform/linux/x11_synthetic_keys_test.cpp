#include <gtest/gtest.h>
// X11's macros must come after GoogleTest's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/linux/x11/x11_synthetic_keys.h"

#include <memory>
#include <string>
#include <vector>

#include "xvfb.h"

using ferrowhistle::platform::X11SyntheticKeys;

namespace {

// A focused window on its own connection that reads the keys typed into it.
class FocusedWindow {
 public:
  explicit FocusedWindow(const std::string& display_name) : display_(XOpenDisplay(display_name.c_str())) {
    if (display_ == nullptr) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 100, 100, 0, 0, 0);
    XSelectInput(display_, window_, KeyPressMask | StructureNotifyMask);
    XMapWindow(display_, window_);
    XEvent event;
    do XNextEvent(display_, &event);
    while (event.type != MapNotify);
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XSync(display_, False);
  }
  ~FocusedWindow() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  bool open() const { return display_ != nullptr; }

  // The key presses sent so far, as the text they give and their key codes. The keys were synced
  // to the server before typing returned, so the events they made come before the answer to this
  // window's own round trip.
  struct Keys {
    std::string text;
    std::vector<unsigned> codes;
  };
  Keys read_keys() {
    Keys keys;
    XSync(display_, False);
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == MappingNotify) XRefreshKeyboardMapping(&event.xmapping);
      if (event.type != KeyPress) continue;
      char buffer[16];
      KeySym sym = NoSymbol;
      const int length = XLookupString(&event.xkey, buffer, sizeof buffer, &sym, nullptr);
      keys.text.append(buffer, static_cast<std::size_t>(length));
      keys.codes.push_back(event.xkey.keycode);
    }
    return keys;
  }

  std::vector<KeySym> keymap() const {
    int min = 0, max = 0, per_code = 0;
    XDisplayKeycodes(display_, &min, &max);
    KeySym* syms = XGetKeyboardMapping(display_, static_cast<KeyCode>(min), max - min + 1, &per_code);
    std::vector<KeySym> map(syms, syms + (max - min + 1) * per_code);
    XFree(syms);
    return map;
  }

 private:
  Display* display_;
  Window window_ = 0;
};

class X11SyntheticKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.running()) << "Xvfb did not start";
    keys_ = X11SyntheticKeys::open(server_.display().c_str());
    ASSERT_NE(keys_, nullptr);
    window_ = std::make_unique<FocusedWindow>(server_.display());
    ASSERT_TRUE(window_->open());
  }

  ferrowhistle::testing::Xvfb server_;
  std::unique_ptr<X11SyntheticKeys> keys_;
  std::unique_ptr<FocusedWindow> window_;
};

TEST_F(X11SyntheticKeysTest, TypesTextIntoTheFocusedWindow) {
  ASSERT_TRUE(keys_->type_unicode("Hi, there! 42"));
  EXPECT_EQ(window_->read_keys().text, "Hi, there! 42") << "plain and shifted keys of the keyboard map";
}

// A character that no key gives is typed on a borrowed free key code, which is cleared again.
TEST_F(X11SyntheticKeysTest, CharactersOffTheKeyboardMapBorrowAFreeKeyCode) {
  const auto before = window_->keymap();
  ASSERT_TRUE(keys_->type_unicode("\xD0\xB6\xE2\x82\xAC"));  // Cyrillic zhe, euro sign
  const auto keys = window_->read_keys();
  EXPECT_EQ(keys.codes.size(), 2u);
  EXPECT_NE(keys.codes.front(), keys.codes.back()) << "each character on its own key code";
  EXPECT_EQ(window_->keymap(), before);
}

}  // namespace
