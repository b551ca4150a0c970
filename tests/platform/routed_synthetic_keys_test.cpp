// Which route a key takes: the X11 one for an X11 window in front, else the first Wayland route the
// desktop lets through, and a chord never split between routes.
#include "platform/routed_synthetic_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ferrowhistle::platform {
namespace {

// Stands in for a real route by writing each call into a log that the test owns. Routes that share
// one log show in which order the router used them.
class RecordingRoute final : public SyntheticKeys {
 public:
  RecordingRoute(std::string name, std::vector<std::string>& log, bool reaches)
      : name_(std::move(name)), log_(log), reaches_(reaches) {}
  // Notes the route and the direction but neither the key nor its modifiers, so a press on
  // "portal" becomes "portal+" and its release "portal-".
  bool post(const KeyEvent& event) override {
    log_.push_back(name_ + (event.down ? "+" : "-"));
    return true;
  }
  std::expected<void, std::string> type_unicode(std::string_view text) override {
    log_.push_back(name_ + ":" + std::string(text));
    return {};
  }
  bool reaches_wayland_windows() override { return reaches_; }

 private:
  std::string name_;
  std::vector<std::string>& log_;
  bool reaches_ = false;
};

// Sets up a router over three recording routes. The routes refer to log and the focus callback
// captures this, so an instance must stay where it was built; keys is declared last and is
// therefore destroyed before the log.
struct Routes {
  std::vector<std::string> log;
  bool x11_in_front = false;
  RecordingRoute* portal = nullptr;
  RecordingRoute* virtual_keyboard = nullptr;
  std::unique_ptr<RoutedSyntheticKeys> keys;

  Routes(bool portal_allowed, bool virtual_keyboard_offered) {
    auto first = std::make_unique<RecordingRoute>("portal", log, portal_allowed);
    auto second = std::make_unique<RecordingRoute>("virtual", log, virtual_keyboard_offered);
    portal = first.get();
    virtual_keyboard = second.get();
    std::vector<std::unique_ptr<SyntheticKeys>> wayland;
    wayland.push_back(std::move(first));
    wayland.push_back(std::move(second));
    keys = std::make_unique<RoutedSyntheticKeys>(
        [this] { return x11_in_front; }, std::make_unique<RecordingRoute>("xtest", log, false), std::move(wayland));
  }
};

TEST(RoutedSyntheticKeysTest, EachKeyTakesTheFirstRouteThatReachesTheProgramInFront) {
  struct Case {
    bool x11_in_front;
    bool portal;
    bool virtual_keyboard;
    std::string route;
    bool reaches_wayland;
  };
  // With X11 in front the key goes to xtest, yet reaches_wayland_windows() is still true because a
  // Wayland route is open. In the last row no Wayland route is open, so xtest is the fallback and
  // the answer is false.
  const Case cases[] = {
      {true, true, true, "xtest", true},
      {false, true, true, "portal", true},
      {false, false, true, "virtual", true},
      {false, false, false, "xtest", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route);
    Routes routes(c.portal, c.virtual_keyboard);
    routes.x11_in_front = c.x11_in_front;
    EXPECT_EQ(routes.keys->reaches_wayland_windows(), c.reaches_wayland);
    ASSERT_TRUE(routes.keys->post({Key::V, true, {.command = true}}));
    ASSERT_TRUE(routes.keys->post({Key::V, false, {.command = true}}));
    ASSERT_TRUE(routes.keys->type_unicode("hail").has_value());
    EXPECT_EQ(routes.log, (std::vector<std::string>{c.route + "+", c.route + "-", c.route + ":hail"}));
  }
}

// The press goes out on xtest, and its release follows it there although the portal would now come
// first. With nothing held any more, the next press is routed afresh and lands on the portal.
TEST(RoutedSyntheticKeysTest, AKeyHeldDownIsReleasedOnTheRouteThatPressedIt) {
  Routes routes(true, false);
  routes.x11_in_front = true;
  ASSERT_TRUE(routes.keys->post({Key::V, true, {.command = true}}));
  routes.x11_in_front = false;  // the focus moved while the key was down
  ASSERT_TRUE(routes.keys->post({Key::V, false, {.command = true}}));
  ASSERT_TRUE(routes.keys->post({Key::V, true, {}}));
  EXPECT_EQ(routes.log, (std::vector<std::string>{"xtest+", "xtest-", "portal+"}));
}

}  // namespace
}  // namespace ferrowhistle::platform
