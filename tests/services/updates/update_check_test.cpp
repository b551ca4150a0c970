// The update check against a feed on the loopback server, signed with a key made here: what it
// finds, and how each kind of bad feed ends.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "release_signing.h"
#include "services/updates/feed_updater.h"
#include "services/updates/update_feed.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"

using namespace ferrowhistle;
using ferrowhistle::testing::LoopbackHttpServer;
using ferrowhistle::testing::RecordedRequest;
using ferrowhistle::testing::ScriptedResponse;

namespace {

// These tests only check for updates and install nothing, so the program path need not exist.
const std::filesystem::path kProgram = "/nonexistent/fw/ferrowhistle";
// Stands for the release archive; the feed carries its size and hash, which the found update must
// repeat.
const std::string kArchive(4096, 'a');

// The release key of these tests, and a feed of the given version signed with it.
const ferrowhistle::testing::ReleaseKey& release_key() {
  // Made once and then shared. Feeds are signed with this pair and source_for() hands out its
  // public half, so a new pair on each call would make every signature fail.
  static const auto key = ferrowhistle::testing::ReleaseKey::make();
  return key;
}

// An empty signed_version means the manifest names the same version as the feed. Giving one makes
// the two disagree: feed 99.0.0 over a manifest for 0.0.9. The platform is used in both places, so
// they agree on that.
std::string feed(const std::string& version, const std::string& platform = std::string(updates::feed_platform()),
                 const std::string& signed_version = "") {
  const auto release = ferrowhistle::testing::signed_manifest(
      release_key(),
      ferrowhistle::testing::manifest_text(signed_version.empty() ? version : signed_version, kArchive, platform));
  return ferrowhistle::testing::feed_text(version, release, "https://releases.test/fw-" + version + ".tar.gz",
                                          platform);
}

updates::UpdateSource source_for(const LoopbackHttpServer& server) {
  updates::UpdateSource source;
  source.feed = server.url("/feed.json");
  source.public_key = release_key().public_key();
  return source;
}

// The loopback server is reached over plain HTTP, which the updater has to be told to accept.
updates::UpdaterSettings loopback_options() { return updates::UpdaterSettings{}.allowing_loopback_http(); }

TEST(UpdateCheckTest, WithoutASourceNothingIsAskedAndTheLogSaysSoOnce) {
  ferrowhistle::testing::LogCapture log;
  updates::FeedUpdater updater(updates::UpdateSource{}, "0.1.0", kProgram, loopback_options());
  EXPECT_FALSE(updater.configured());
  // Every check answers with the same error, but the log line is written just once for the three.
  for (int i = 0; i < 3; ++i) {
    const auto answer = updater.check();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), platform::kNoUpdateSource);
  }
  EXPECT_EQ(log.count_containing("no update source is configured"), 1U);
}

// The running version is 0.1.0. Parts are compared as whole numbers, so 0.10.0 is newer because 10
// is more than 1; read as a decimal fraction it would look equal.
TEST(UpdateCheckTest, ANewerVersionIsFoundAndAnEqualOrOlderOneIsNot) {
  const struct {
    std::string published;
    bool found;
  } cases[] = {{"0.2.0", true}, {"0.1.0", false}, {"0.0.9", false}, {"0.10.0", true}};
  for (const auto& c : cases) {
    LoopbackHttpServer server([&](const RecordedRequest&, std::size_t) {
      return ScriptedResponse{200, {{"Content-Type", "application/json"}}, feed(c.published), true, std::nullopt};
    });
    updates::FeedUpdater updater(source_for(server), "0.1.0", kProgram, loopback_options());
    const auto answer = updater.check();
    ASSERT_TRUE(answer) << answer.error();
    // The answer has two layers: the outer one says whether the check worked, the inner one
    // whether there is an update. An equal or older version is a success with nothing inside, not
    // an error.
    ASSERT_EQ(answer->has_value(), c.found) << c.published;
    if (c.found) {
      EXPECT_EQ((*answer)->version, c.published);
      EXPECT_EQ((*answer)->notes, "- Faster start");
      EXPECT_EQ((*answer)->size, 4096U);
      EXPECT_EQ((*answer)->sha256, ferrowhistle::testing::sha256_text(kArchive));
      EXPECT_EQ((*answer)->url, "https://releases.test/fw-" + c.published + ".tar.gz");
    }
    // One check asks for the feed once and does not go on to fetch the archive.
    ASSERT_EQ(server.requests().size(), 1U);
    EXPECT_EQ(server.requests()[0].path, "/feed.json");
  }
}

// An empty send puts no answer on the wire but reports whether the client is still there, which
// ends the loop. The 20 ms pause keeps the wait from spinning.
void silent(const RecordedRequest&, std::size_t, const LoopbackHttpServer::Sender& send) {
  // Accepts the request and never answers it, until the client gives up.
  while (send("")) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// The error texts are compared whole, so rewording one in the updater means changing it here too.
// The oversized body is one byte over the limit, the smallest size that must be refused.
TEST(UpdateCheckTest, EachBadFeedEndsWithASentence) {
  const struct {
    const char* name;
    ScriptedResponse response;
    std::string error;
  } cases[] = {
      {"server error", {500, {}, "oops", true, std::nullopt}, "The update feed answered with status 500."},
      {"not JSON", {200, {}, "<html>", true, std::nullopt}, "The update feed is not usable: not a JSON object"},
      {"no archive for this platform",
       {200, {}, feed("0.2.0", "windows-x86_64"), true, std::nullopt},
       fmt::format("The update feed is not usable: no archive for {}", updates::feed_platform())},
      {"a version that is not one",
       {200, {}, feed("0.2-beta"), true, std::nullopt},
       "The update feed is not usable: version must be dotted whole numbers"},
      {"oversized",
       {200, {}, std::string(updates::kMaxFeedBytes + 1, ' '), true, std::nullopt},
       "The update feed is larger than an update feed can be."},
      // Only the signed manifest speaks for the release: a feed that contradicts it, a manifest
      // the key did not sign, or one for another platform is not acted on.
      {"an older signed release offered as a newer version",
       {200, {}, feed("99.0.0", std::string(updates::feed_platform()), "0.0.9"), true, std::nullopt},
       "The update feed is not usable: it names version 99.0.0, but its signed manifest names 0.0.9"},
      {"signed by another key",
       {200,
        {},
        [] {
          // The manifest itself is correct and names this platform and version. It is signed by a
          // different pair than the one source_for() gives the updater, so the signature is the
          // one thing wrong.
          const auto stranger = ferrowhistle::testing::ReleaseKey::make();
          const auto release =
              ferrowhistle::testing::signed_manifest(stranger, ferrowhistle::testing::manifest_text("0.2.0", kArchive));
          return ferrowhistle::testing::feed_text("0.2.0", release, "https://releases.test/fw.tar.gz");
        }(),
        true,
        std::nullopt},
       "The update feed is not usable: its signature does not match the release key"},
      {"a signed manifest for another platform",
       {200,
        {},
        [] {
          // The feed lists its archive under this platform, while the correctly signed manifest
          // inside names another. This passes the signature check and must be caught by comparing
          // platforms.
          const auto release = ferrowhistle::testing::signed_manifest(
              release_key(), ferrowhistle::testing::manifest_text("0.2.0", kArchive, "linux-riscv64"));
          return ferrowhistle::testing::feed_text("0.2.0", release, "https://releases.test/fw.tar.gz");
        }(),
        true,
        std::nullopt},
       fmt::format("The update feed is not usable: its signed manifest is for linux-riscv64, not {}",
                   updates::feed_platform())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own server and updater, so nothing learned from one feed can affect the
    // next.
    LoopbackHttpServer server([&](const RecordedRequest&, std::size_t) { return c.response; });
    updates::FeedUpdater updater(source_for(server), "0.1.0", kProgram, loopback_options());
    const auto answer = updater.check();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), c.error);
  }
}

TEST(UpdateCheckTest, AFeedThatNeverAnswersEndsAtTheDeadline) {
  LoopbackHttpServer server(silent);
  auto options = loopback_options();
  // Half a second keeps the test short. The server stays silent but connected, so the deadline is
  // what ends the check, and it has its own error text.
  options.feed.deadline = std::chrono::milliseconds(500);
  updates::FeedUpdater updater(source_for(server), "0.1.0", kProgram, options);
  const auto answer = updater.check();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "The update feed did not answer in time.");
}

}  // namespace
