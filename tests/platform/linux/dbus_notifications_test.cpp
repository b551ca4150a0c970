// Notices through the freedesktop notification service on a private session bus, shown by a
// recording service of the test's own.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "child_program.h"
#include "platform/linux/dbus_notifications.h"
#include "platform/notice_sender.h"
#include "support/temp_folder.h"

namespace ferrowhistle::platform {
namespace {

std::vector<nlohmann::json> recorded(const std::filesystem::path& file) {
  std::vector<nlohmann::json> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

TEST(DbusNotificationsTest, ANoticeIsShownWithItsBodyAsTheServiceReadsIt) {
  testing::PrivateSessionBus bus;
  ASSERT_TRUE(bus.running());
  test::TempFolder folder;
  struct Case {
    std::vector<std::string> options;
    std::string body;
    std::string shown;
  };
  const std::vector<Case> cases{
      {{}, "Roof & gutter <hail> damage", "Roof & gutter <hail> damage"},
      {{"--markup"}, "Roof & gutter <hail> damage", "Roof &amp; gutter &lt;hail&gt; damage"},
      // The bus carries only UTF-8: a stray byte becomes a replacement character.
      {{}, "hail\xFF damage", "hail\uFFFD damage"},
  };
  int number = 0;
  for (const Case& c : cases) {
    const auto record = folder.path() / ("shown" + std::to_string(++number) + ".jsonl");
    std::vector<std::string> arguments{record.string()};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    testing::ChildProgram server(FW_NOTIFICATION_SERVER, arguments);
    ASSERT_EQ(server.first_line(), "ready");

    DbusNotifications notifications("Ferrowhistle Insurance", "com.ferrowhistle.insurance");
    ASSERT_TRUE(notifications.show({"Transcription Complete", c.body}).has_value());
    const auto lines = recorded(record);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["app"], "Ferrowhistle Insurance");
    EXPECT_EQ(lines[0]["summary"], "Transcription Complete");
    EXPECT_EQ(lines[0]["body"], c.shown);
    EXPECT_EQ(lines[0]["desktop_entry"], "com.ferrowhistle.insurance");
  }
}

TEST(DbusNotificationsTest, WithoutANotificationServiceTheNoticeFailsWithASentence) {
  testing::PrivateSessionBus bus;
  ASSERT_TRUE(bus.running());
  DbusNotifications notifications("Ferrowhistle Insurance", "com.ferrowhistle.insurance");
  const auto shown = notifications.show({"Transcription Complete", "Roof damage"});
  ASSERT_FALSE(shown.has_value());
  EXPECT_EQ(shown.error(), "The notification could not be shown: no notification service answered.");
}

// A service that never answers: the notice fails within its deadline, and notices sent through
// the sender meanwhile wait for no one.
TEST(DbusNotificationsTest, AServiceThatNeverAnswersHoldsUpNoOne) {
  testing::PrivateSessionBus bus;
  ASSERT_TRUE(bus.running());
  test::TempFolder folder;
  testing::ChildProgram server(FW_NOTIFICATION_SERVER, {(folder.path() / "shown.jsonl").string(), "--silent"});
  ASSERT_EQ(server.first_line(), "ready");
  DbusNotifications notifications("Ferrowhistle Insurance", "com.ferrowhistle.insurance");

  const auto start = std::chrono::steady_clock::now();
  const auto shown = notifications.show({"Transcription Complete", "Roof damage"});
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(shown.has_value());
  EXPECT_EQ(shown.error(), "The notification could not be shown: no notification service answered.");
  // Its deadline is 3 s for all of its calls together.
  EXPECT_LT(took, std::chrono::seconds(5));

  const auto sending = std::chrono::steady_clock::now();
  {
    NoticeSender sender(notifications);
    for (int take = 1; take <= 40; ++take) sender.send({"Transcription Complete", "take " + std::to_string(take)});
    EXPECT_LT(std::chrono::steady_clock::now() - sending, std::chrono::seconds(1));
    // All but the few waiting, and the first if the sender had already taken it.
    EXPECT_GE(sender.dropped(), 40 - 1 - NoticeSender::kWaiting);
    EXPECT_LE(sender.dropped(), 40 - NoticeSender::kWaiting);
  }
  // Closing waits for the notice being handed over, which its deadline bounds.
  EXPECT_LT(std::chrono::steady_clock::now() - sending, std::chrono::seconds(5));
}

}  // namespace
}  // namespace ferrowhistle::platform
