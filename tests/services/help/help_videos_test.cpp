/*
 * Tests how the help list and the address of a help video are fetched, cleaned, cached and
 * reported on failure. Most tests put a real HTTP client in front of a scripted server on the
 * loopback interface, then check the answer and often the requests the server recorded. The list
 * tests share one cache path and a hand-set clock, so a list saved by one call is what a later
 * failing call falls back on. The address tests must learn the server's own address before its
 * first request, because the replies have to quote it.
 */
#include "services/help/help_videos.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/loopback_http_server.h"
#include "support/manual_clock.h"
#include "support/temp_folder.h"
#include "util/json_text.h"

namespace ferrowhistle::help {
namespace {

using ferrowhistle::testing::LoopbackHttpServer;
using ferrowhistle::testing::RecordedRequest;
using ferrowhistle::testing::ScriptedResponse;

// Of the four entries two survive: "Intro" breaks the id rule with its capital and "blank" has a
// title of spaces only. "sets" stays but is corrected: duration -4 becomes 0.0, the empty editions
// become ["all"], and the unknown key "extra" is dropped.
constexpr const char* kManifest =
    R"({"version":3,"updated":"May","videos":[)"
    R"({"id":"intro","title":"Getting started","duration":75.5,"poster":"p.png"},)"
    R"({"id":"Intro","title":"Upper case id"},)"
    R"({"id":"blank","title":"  "},)"
    R"({"id":"sets","title":"Vocabulary sets","duration":-4,"editions":[],"platforms":["mac"],"extra":1}]})";

ScriptedResponse respond(int status, std::string body) {
  ScriptedResponse response;
  response.status = status;
  response.body = std::move(body);
  return response;
}

// No server configured: nothing is fetched.
class NoServer final : public HelpServer {
 public:
  std::string base_address() const override { return ""; }
  std::expected<HttpReply, std::string> get_manifest() override { return std::unexpected(std::string("unused")); }
  std::expected<HttpReply, std::string> post_video(const std::string&) override {
    return std::unexpected(std::string("unused"));
  }
};

class HelpTest : public ::testing::Test {
 protected:
  // Gives the same path on each call within a test, as it hangs on the fixture's one temporary
  // folder.
  std::filesystem::path cache() { return help_cache_file(temp_.path() / "app"); }
  // A file that can't be opened reads as an empty string, so a missing cache shows up as a failed
  // comparison.
  std::string read(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  ferrowhistle::test::TempFolder temp_;
  // In UTC this is 2023-11-14T22:13:20, the fetchedAt text the tests expect.
  ferrowhistle::testing::ManualClock clock_{1'700'000'000};
};

TEST_F(HelpTest, AFetchedListIsCleanedSavedThroughATemporaryFileAndAnsweredOnline) {
  LoopbackHttpServer server([](const RecordedRequest&, std::size_t) { return respond(200, kManifest); });
  CurlHelpServer help(server.url(""), true);
  const HelpManifestReply reply = help_manifest(help, cache(), clock_);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].method, "GET");
  EXPECT_EQ(server.requests()[0].path, "/help/manifest");
  EXPECT_EQ(server.requests()[0].header("accept"), std::optional<std::string>("application/json"));
  EXPECT_FALSE(reply.offline);
  EXPECT_EQ(reply.fetched_at, std::optional<std::string>("2023-11-14T22:13:20+00:00"));
  // Pins the key order and the defaults too: a missing poster or updated is written as null, not
  // left out.
  EXPECT_EQ(
      json_text::dump(help_manifest_reply_json(reply)),
      R"({"manifest":{"version":3,"updated":"May","videos":[)"
      R"({"id":"intro","title":"Getting started","duration":75.5,"editions":["all"],"platforms":["all"],"poster":"p.png","updated":null},)"
      R"({"id":"sets","title":"Vocabulary sets","duration":0.0,"editions":["all"],"platforms":["mac"],"poster":null,"updated":null}]},)"
      R"("offline":false,"fetchedAt":"2023-11-14T22:13:20+00:00"})");
  // 51 is the length of the expected text. In the saved file fetchedAt comes before the manifest,
  // while the reply above has it last.
  EXPECT_EQ(read(cache()).substr(0, 51), R"({"fetchedAt":"2023-11-14T22:13:20+00:00","manifest")");
  // The temporary name lies in the cache's own folder and must be gone once the save has finished.
  EXPECT_FALSE(std::filesystem::exists(cache().parent_path() / "manifest.json.tmp"));
  EXPECT_EQ(cache().parent_path().filename(), "helpcell");
}

TEST_F(HelpTest, WithoutTheServerTheSavedCopyOrAnEmptyListIsAnsweredOffline) {
  NoServer none;
  HelpManifestReply reply = help_manifest(none, cache(), clock_);
  EXPECT_TRUE(reply.offline);
  EXPECT_EQ(reply.fetched_at, std::nullopt);
  EXPECT_TRUE(reply.manifest.videos.empty());

  {
    // Fills the cache with the two good entries; the server is gone at the end of the block.
    LoopbackHttpServer server([](const RecordedRequest&, std::size_t) { return respond(200, kManifest); });
    CurlHelpServer help(server.url(""), true);
    (void)help_manifest(help, cache(), clock_);
  }
  // An error status, a body that isn't JSON and a video without an id all count as a failed fetch.
  // None may overwrite the cache, or the next round would no longer find its two videos.
  for (const ScriptedResponse& failure :
       {respond(500, "oops"), respond(200, "{not json"), respond(200, R"({"videos":[{"title":"no id"}]})")}) {
    LoopbackHttpServer server([failure](const RecordedRequest&, std::size_t) { return failure; });
    CurlHelpServer help(server.url(""), true);
    reply = help_manifest(help, cache(), clock_);
    EXPECT_TRUE(reply.offline);
    EXPECT_EQ(reply.fetched_at, std::optional<std::string>("2023-11-14T22:13:20+00:00"));
    EXPECT_EQ(reply.manifest.videos.size(), 2u);
  }
  // The saved file still exists here, but without a cache path it can't be reached, so the list is
  // empty.
  reply = help_manifest(none, std::nullopt, clock_);
  EXPECT_TRUE(reply.offline);
  EXPECT_TRUE(reply.manifest.videos.empty());
}

TEST(HelpManifestReading, DefaultsAndTheMissingFieldMessage) {
  const auto empty = parse_help_manifest("{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->version, 0u);
  EXPECT_TRUE(empty->videos.empty());
  EXPECT_EQ(parse_help_manifest(R"({"videos":[{"id":"a"}]})").error(), "missing field `title`");
  EXPECT_EQ(parse_help_manifest(R"({"videos":[{"title":"a"}]})").error(), "missing field `id`");
  // A negative version fails the whole parse, unlike a negative duration, which is set to 0.
  EXPECT_FALSE(parse_help_manifest(R"({"version":-1})"));
}

// The cases pin both edges of the length, 64 accepted and 65 refused, and allow a hyphen only
// singly between other characters.
TEST(HelpVideoIds, TheIdRule) {
  for (const std::string& good : std::vector<std::string>{"a", "intro-2", "x1-y2-z3", std::string(64, 'a')}) {
    EXPECT_TRUE(is_valid_video_id(good)) << good;
  }
  for (const std::string& bad :
       std::vector<std::string>{"", "Intro", "-a", "a-", "a--b", "a_b", "a b", std::string(65, 'a'), "é"}) {
    EXPECT_FALSE(is_valid_video_id(bad)) << bad;
  }
}

// Blanks and case are removed before the comparison; an unknown or empty edition falls back to
// "general".
TEST(HelpEditions, Normalised) {
  EXPECT_EQ(normalize_help_edition(" Legal "), "legal");
  EXPECT_EQ(normalize_help_edition("INSURANCE"), "insurance");
  EXPECT_EQ(normalize_help_edition("enterprise"), "general");
  EXPECT_EQ(normalize_help_edition(""), "general");
}

class HelpVideoTest : public ::testing::Test {
 protected:
  // Runs one request against a server that lives only for this call. Its address is unknown until
  // then, so a response passed in can't quote it; tests that need a matching address start their
  // own server.
  std::expected<HelpVideoUrl, std::string> ask(ScriptedResponse response, std::string id = "intro",
                                               std::string edition = "Legal") {
    // The handler can hold response by reference because the server is destroyed before the
    // parameter.
    LoopbackHttpServer server([&response](const RecordedRequest&, std::size_t) { return response; });
    CurlHelpServer help(server.url(""), true);
    base_ = server.url("");
    auto answer = help_video_url(help, id, edition);
    requests_ = server.requests();
    return answer;
  }
  // The url gets its quotes here, but poster is pasted in as raw JSON: pass null, or a text with
  // its own quotes.
  std::string body(const std::string& url, const std::string& poster) {
    return R"({"url":")" + url + R"(","posterUrl":)" + poster + R"(,"expiresAt":1700000600})";
  }
  std::string base_;
  std::vector<RecordedRequest> requests_;
};

TEST_F(HelpVideoTest, APlayableAddressUnderTheStreamPath) {
  // The handler reads base_ when a request arrives, not when it is created, so base_ can be set
  // after the server has started but must be set before the first request.
  LoopbackHttpServer server([this](const RecordedRequest&, std::size_t) {
    return respond(200, body(base_ + "/help/stream/intro.mp4", "\"" + base_ + "/help/stream/intro.jpg\""));
  });
  base_ = server.url("");
  CurlHelpServer help(base_, true);
  const auto video = help_video_url(help, "intro", " Legal");
  ASSERT_TRUE(video) << video.error();
  EXPECT_EQ(json_text::dump(help_video_url_json(*video)), R"({"url":")" + base_ +
                                                              R"(/help/stream/intro.mp4","posterUrl":")" + base_ +
                                                              R"(/help/stream/intro.jpg","expiresAt":1700000600})");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/help/video");
  EXPECT_EQ(requests[0].header("content-type"), std::optional<std::string>("application/json"));
}

// The fourth code, "offline", is covered by the last test. A 410 is "unavailable", not
// "not_found", and so is a 200 whose address lies on another host.
TEST_F(HelpVideoTest, StatusesAndBadRepliesMapToTheFourCodes) {
  EXPECT_EQ(ask(respond(404, "")).error(), "not_found");
  EXPECT_EQ(ask(respond(429, "")).error(), "rate_limited");
  EXPECT_EQ(ask(respond(500, "")).error(), "unavailable");
  EXPECT_EQ(ask(respond(410, "")).error(), "unavailable");
  EXPECT_EQ(ask(respond(200, "{}")).error(), "unavailable");
  EXPECT_EQ(ask(respond(200, body("https://elsewhere.example/help/stream/a.mp4", "null"))).error(), "unavailable");
}

// A foreign poster costs only the poster, while a foreign video address fails the whole answer.
TEST_F(HelpVideoTest, APosterElsewhereIsDroppedAndBadIdsAskNothing) {
  LoopbackHttpServer server([this](const RecordedRequest&, std::size_t) {
    return respond(200, body(base_ + "/help/stream/a.mp4", "\"https://elsewhere.example/p.jpg\""));
  });
  base_ = server.url("");
  CurlHelpServer help(base_, true);
  const auto video = help_video_url(help, "intro", "general");
  ASSERT_TRUE(video);
  EXPECT_EQ(video->poster_url, std::nullopt);
  for (const std::string& id : std::vector<std::string>{"Intro", "-a", "a-", "a--b", std::string(65, 'a')}) {
    EXPECT_EQ(help_video_url(help, id, "general").error(), "not_found");
  }
  // Only the first, valid id reached the server; the five bad ones were refused before anything
  // was sent.
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(HelpVideoTest, NoNetworkIsOfflineAndNoServerIsUnavailable) {
  // Starting and dropping a server yields an address where nothing listens any more, so the
  // connection itself fails.
  std::string closed_base;
  {
    LoopbackHttpServer server([](const RecordedRequest&, std::size_t) { return ScriptedResponse(); });
    closed_base = server.url("");
  }
  CurlHelpServer gone(closed_base, true);
  EXPECT_EQ(help_video_url(gone, "intro", "general").error(), "offline");
  CurlHelpServer none("");
  EXPECT_EQ(help_video_url(none, "intro", "general").error(), "unavailable");
}

}  // namespace
}  // namespace ferrowhistle::help
