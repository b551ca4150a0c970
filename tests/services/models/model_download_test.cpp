/*
 * Runs downloads against a loopback HTTP server whose answers are scripted by each test, then
 * checks the files on disk, the requests made, the statuses sent and the log. The bytes go to a
 * partial file with a saved validator beside it, and they take the model's place once their digest
 * matches. A dropped connection is resumed with a range request after a pause, and when a source
 * keeps failing the next mirror is tried from zero. The fixture provides the shell, the log, the
 * settings and the list of pauses that the tests compare.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "download_fixture.h"
#include "services/models/model_download.h"
#include "services/models/partial_file.h"

namespace ferrowhistle::testing {
namespace {

namespace fs = std::filesystem;
using models::DownloadRequest;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The download server and the hub are both played by the same loopback server, so the request path
// is what tells the tests which mirror was asked.
constexpr std::string_view kServerPath = "/models/whisper/ggml-base.bin";

// The quotation marks are part of an ETag's value in HTTP, so they are escaped into the string and
// expected back in If-Range.
ScriptedResponse whole(const std::string& body, std::string etag = "\"v1\"") {
  return {200, {{"ETag", std::move(etag)}}, body, true, std::nullopt};
}

// The end position in Content-Range is inclusive, hence size - 1: a 300,000-byte body from offset
// 100,000 gives "bytes 100000-299999/300000". The offset has to be smaller than the body size.
ScriptedResponse tail_from(const std::string& body, std::size_t offset, std::string etag = "\"v1\"") {
  return {206,
          {{"ETag", std::move(etag)},
           {"Content-Range", fmt::format("bytes {}-{}/{}", offset, body.size() - 1, body.size())}},
          body.substr(offset),
          true,
          std::nullopt};
}

// Honours "Range: bytes=N-" and closes the connection after `drop` bytes of the body.
ScriptedResponse ranged_then_dropped(const std::string& body, const RecordedRequest& request, std::size_t drop) {
  // Skips the six characters of "bytes=", and std::stoul stops at the dash, so "bytes=40000-"
  // yields 40000. Without a range header the offset stays 0 and the whole body is sent.
  std::size_t offset = 0;
  if (const auto range = request.header("range")) offset = std::stoul(range->substr(6));
  auto response = offset > 0 ? tail_from(body, offset) : whole(body);
  // Counts from the start of this response, not of the file, so each resumed request moves forward
  // by the same amount.
  response.drop_after = drop;
  return response;
}

ScriptedResponse status_only(int status, std::vector<std::pair<std::string, std::string>> headers = {}) {
  return {status, std::move(headers), "", true, std::nullopt};
}

TEST_F(DownloadTest, FreshDownloadIsVerifiedBeforeItTakesTheModelsPlace) {
  const std::string body = sample_bytes(300'000);
  LoopbackHttpServer server([&](const RecordedRequest&, std::size_t) { return whole(body); });
  auto settings = settings_for(server);
  // The settings come without a digest, and an asset that has none is refused, so a test that
  // expects a download must add it.
  settings.sources.sha256[std::string(kModel)] = sha256_hex(body);

  ASSERT_TRUE(models::download_model_asset(shell_, request_for(std::string(kModel)), settings));

  EXPECT_EQ(read_file(destination(kModel)), body);
  // A partial file or validator left behind could be taken for an unfinished download next time.
  EXPECT_FALSE(fs::exists(models::partial_path_for(destination(kModel))));
  EXPECT_FALSE(fs::exists(models::validator_path_for(models::partial_path_for(destination(kModel)))));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, kServerPath);
  EXPECT_FALSE(requests[0].header("range"));
  EXPECT_FALSE(requests[0].header("if-range"));

  const auto all = statuses();
  // Makes the index size - 2 below valid. Only the ends of the list are compared, since the number
  // of events sent while the body arrives is left open.
  ASSERT_GE(all.size(), 3u);
  EXPECT_EQ(all.front(), "Connecting to local speech package download...");
  EXPECT_EQ(all[all.size() - 2], "Verifying the download...");
  EXPECT_EQ(all.back(), "Download complete. Loading local speech engine...");
  const auto last = payloads().back();
  EXPECT_EQ(last.at("progress").get<double>(), 1.0);
  EXPECT_EQ(last.at("downloaded_bytes").get<std::uint64_t>(), body.size());
  EXPECT_EQ(last.at("total_bytes").get<std::uint64_t>(), body.size());
  EXPECT_THAT(logs_.text(), HasSubstr("Local speech asset downloaded successfully: 300000 bytes"));
}

TEST_F(DownloadTest, DroppedConnectionResumesTheSameServerFileWithIfRange) {
  const std::string body = sample_bytes(300'000);
  LoopbackHttpServer server([&](const RecordedRequest& request, std::size_t index) {
    if (index == 0) {
      auto response = whole(body);
      // The response announces 300,000 bytes but closes after 100,000, which is how the client can
      // tell that the body was cut short.
      response.drop_after = 100'000;
      return response;
    }
    const auto range = request.header("range");
    EXPECT_EQ(range, "bytes=100000-");
    return tail_from(body, 100'000);
  });
  auto settings = settings_for(server);
  settings.sources.sha256[std::string(kModel)] = sha256_hex(body);

  ASSERT_TRUE(models::download_model_asset(shell_, request_for(std::string(kModel)), settings));

  EXPECT_EQ(read_file(destination(kModel)), body);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  // If-Range asks for the tail only if the file still has this ETag; a server whose file has
  // changed answers with the whole body instead.
  EXPECT_EQ(requests[1].header("if-range"), "\"v1\"");
  EXPECT_THAT(sleeps_, ElementsAre(std::chrono::seconds(5)));
  // 100,000 bytes divided by 1024 is 97.7 KB. The status names the attempt about to start, 2/3,
  // while the log line below names the one that failed, 1/3.
  EXPECT_THAT(statuses(), Contains("Download paused. Reconnecting in 5s... (97.7 KB saved, attempt 2/3)"));
  EXPECT_THAT(statuses(), Contains("Resuming local speech package download... (97.7 KB already downloaded)"));
  EXPECT_THAT(logs_.text(),
              HasSubstr("Download attempt 1/3 from " + server.url(kServerPath) + " failed: Download interrupted: "));
  // The total is that of the complete file, although the second response carries only the
  // remaining 200,000 bytes.
  EXPECT_THAT(logs_.text(), HasSubstr("Download started, total_size: Some(300000), resuming: true, offset: 100000"));
}

// What a resume does with each answer the server may give to a range request.
struct ResumeCase {
  std::string name;
  std::string saved_validator;  // empty: none saved
  // Builds the answer to the first request from the full body and the number of bytes already on
  // disk. Any later request gets the whole body.
  std::function<ScriptedResponse(const std::string& body, std::size_t saved)> first_answer;
  // One request is enough when the first answer can be used, as with a full 200 body. An answer
  // that has to be thrown away costs a second request.
  std::size_t expected_requests;
  // Looked at only when a second request was made. It is false in every row, because starting over
  // must ask for the file from its first byte.
  bool second_request_has_range;
  std::string log_line;
};

TEST_F(DownloadTest, RangeRequestsAndTheirAnswers) {
  const std::string body = sample_bytes(200'000);
  const std::vector<ResumeCase> cases = {
      {"200 restarts from zero", "\"v1\"", [](const std::string& b, std::size_t) { return whole(b, "\"v2\""); }, 1,
       false, "Server did not support resume (status 200), restarting download"},
      {"416 naming the saved size completes", "\"v1\"",
       [](const std::string&, std::size_t saved) {
         return status_only(416, {{"Content-Range", fmt::format("bytes */{}", saved)}});
       },
       1, false, "Saved partial download is already complete (200000 bytes); finishing it"},
      {"416 naming another size starts over", "\"v1\"",
       [](const std::string&, std::size_t) {
         return status_only(416, {{"Content-Range", "bytes */999999"}});
       },
       2, false, "Saved partial download (50000 bytes) does not match the server file (Some(999999)); starting over"},
      {"416 without Content-Range starts over", "\"v1\"",
       [](const std::string&, std::size_t) { return status_only(416); }, 2, false,
       "Saved partial download (50000 bytes) does not match the server file (None); starting over"},
      {"206 of a changed file is not spliced", "\"v1\"",
       [](const std::string& b, std::size_t saved) { return tail_from(b, saved, "\"v2\""); }, 2, false,
       "Server file changed since the partial download; starting over"},
      {"206 at another offset is not spliced", "\"v1\"",
       [](const std::string& b, std::size_t) { return tail_from(b, 10); }, 2, false,
       "Server resumed at byte 10 instead of 50000; starting over"},
      {"no saved validator means no resume", "", [](const std::string& b, std::size_t) { return whole(b); }, 1, false,
       "Partial download (50000 bytes) has no saved validator; starting over"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    // Without this, a log line from an earlier row could satisfy the check of the current one.
    logs_.clear();
    sleeps_.clear();
    // The row is recognised by the beginning of its name. Renaming it would silently change the
    // saved size from 200,000 to 50,000 bytes and break the case.
    const bool complete_case = test.name.starts_with("416 naming the saved");
    const std::size_t saved = complete_case ? body.size() : 50'000;
    const fs::path partial = models::partial_path_for(destination(kModel));
    // The saved bytes are a true beginning of the body, so a partial file that is kept can still
    // match the digest at the end.
    write_file(partial, body.substr(0, saved));
    if (test.saved_validator.empty()) {
      // A validator left from an earlier row would make this partial file look resumable.
      fs::remove(models::validator_path_for(partial));
    } else {
      write_file(models::validator_path_for(partial), test.saved_validator);
    }
    LoopbackHttpServer server([&](const RecordedRequest&, std::size_t index) {
      return index == 0 ? test.first_answer(body, saved) : whole(body);
    });
    auto settings = settings_for(server);
    // The digest of the untouched body also guards against splicing: a file joined from mismatched
    // parts would not verify.
    settings.sources.sha256[std::string(kModel)] = sha256_hex(body);

    ASSERT_TRUE(models::download_model_asset(shell_, request_for(std::string(kModel)), settings));

    EXPECT_EQ(read_file(destination(kModel)), body);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), test.expected_requests);
    // A range may be requested only when a validator was saved, since without one nothing shows
    // that the saved bytes belong to the server's present file.
    EXPECT_EQ(requests[0].header("range").has_value(), !test.saved_validator.empty());
    if (requests.size() > 1) {
      EXPECT_EQ(requests[1].header("range").has_value(), test.second_request_has_range);
    }
    EXPECT_THAT(logs_.text(), HasSubstr(test.log_line));
    // Otherwise the content check of the next row could pass on the file installed by this one.
    fs::remove(destination(kModel));
  }
}

TEST_F(DownloadTest, DigestMismatchSkipsToTheNextMirrorAndNeverTouchesTheInstalledModel) {
  // The arguments 7 and 8 give bodies of equal length but different content, so the size cannot
  // reveal the mismatch and the digest has to.
  const std::string good = sample_bytes(150'000, 7);
  write_file(destination(kModel), "installed model");
  LoopbackHttpServer server([&](const RecordedRequest&, std::size_t) { return whole(sample_bytes(150'000, 8)); });
  auto settings = settings_for(server);
  settings.sources.sha256[std::string(kModel)] = sha256_hex(good);

  const auto result = models::download_model_asset(shell_, request_for(std::string(kModel)), settings);

  ASSERT_FALSE(result);
  // The caller gets the general sentence; the checksum and the address appear in the log.
  EXPECT_EQ(result.error().sentence, kFailed);
  // New bytes are verified before they replace anything, so a failed download leaves the existing
  // model in place.
  EXPECT_EQ(read_file(destination(kModel)), "installed model");
  // Bytes that failed the checksum must go, or a later attempt would resume from them.
  EXPECT_FALSE(fs::exists(models::partial_path_for(destination(kModel))));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);  // no retries after a mismatch
  EXPECT_EQ(requests[0].path, kServerPath);
  EXPECT_EQ(requests[1].path, hub_path(kModel));
  EXPECT_THAT(sleeps_, IsEmpty());
  const std::string wrong = sha256_hex(sample_bytes(150'000, 8));
  EXPECT_THAT(logs_.text(), HasSubstr(fmt::format("ggml-base.bin from {} failed its checksum (Ok(\"{}\"))",
                                                  server.url(kServerPath), wrong)));
  EXPECT_THAT(logs_.text(), HasSubstr("Download failed after 2 mirror(s): last error: ggml-base.bin from " +
                                      server.url(hub_path(kModel))));
}

TEST_F(DownloadTest, ThreeFailedAttemptsFallBackToTheHubStartingFromZero) {
  const std::string body = sample_bytes(200'000);
  LoopbackHttpServer server([&](const RecordedRequest& request, std::size_t) {
    // The first mirror cuts every answer after 40,000 bytes, so three attempts save 40,000, then
    // 80,000, then 120,000 of the 200,000 bytes and never finish.
    return request.path == kServerPath ? ranged_then_dropped(body, request, 40'000) : whole(body);
  });
  auto settings = settings_for(server);
  settings.sources.sha256[std::string(kModel)] = sha256_hex(body);

  ASSERT_TRUE(models::download_model_asset(shell_, request_for(std::string(kModel)), settings));

  EXPECT_EQ(read_file(destination(kModel)), body);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_FALSE(requests[0].header("range"));
  EXPECT_EQ(requests[1].header("range"), "bytes=40000-");
  EXPECT_EQ(requests[2].header("range"), "bytes=80000-");
  EXPECT_EQ(requests[3].path, hub_path(kModel));
  // The 120,000 saved bytes came from the other mirror and are discarded, so the hub is asked for
  // the complete file.
  EXPECT_FALSE(requests[3].header("range"));
  // Three attempts have two pauses between them. Moving on to the next mirror adds none.
  EXPECT_THAT(sleeps_, ElementsAre(std::chrono::seconds(5), std::chrono::seconds(10)));
  EXPECT_THAT(logs_.text(), HasSubstr("Falling back to next mirror for ggml-base.bin after 3 failed attempts"));
  EXPECT_THAT(logs_.text(), HasSubstr("Discarded partial download from previous mirror before retrying ggml-base.bin"));
}

TEST_F(DownloadTest, FailuresWithNothingSavedRetryAndKeepNoFile) {
  LoopbackHttpServer server([&](const RecordedRequest&, std::size_t) { return status_only(404); });
  auto settings = settings_for(server);
  settings.sources.sha256[std::string(kModel)] = sha256_hex("x");

  const auto result = models::download_model_asset(shell_, request_for(std::string(kModel)), settings);

  ASSERT_FALSE(result);
  // Two mirrors with three attempts each.
  EXPECT_EQ(server.requests().size(), 6u);
  // The pauses start again at 5 s for the second mirror instead of growing further.
  EXPECT_THAT(sleeps_, ElementsAre(std::chrono::seconds(5), std::chrono::seconds(10), std::chrono::seconds(5),
                                   std::chrono::seconds(10)));
  // With no bytes saved, the status speaks of connecting and retrying, not of a paused download.
  EXPECT_THAT(statuses(), Contains("Connecting to local speech package download... Retrying in 10s... (attempt 3/3)"));
  EXPECT_THAT(logs_.text(), HasSubstr("failed: Connection failed: HTTP status 404"));
  EXPECT_FALSE(fs::exists(destination(kModel)));
}

TEST_F(DownloadTest, ShortOrTruncatedBodiesAreRejected) {
  const std::string body = sample_bytes(5'000);
  LoopbackHttpServer server([&](const RecordedRequest&, std::size_t) { return whole(body); });
  auto settings = settings_for(server);
  // The digest fits the short body, so the refusal can come only from the 10,000-byte minimum
  // passed in below.
  settings.sources.sha256[std::string(kModel)] = sha256_hex(body);

  const auto result = models::download_model_asset(shell_, request_for(std::string(kModel), 10'000), settings);

  ASSERT_FALSE(result);
  EXPECT_THAT(logs_.text(), HasSubstr("Downloaded file too small (5000 bytes, expected >= 10000)"));
  EXPECT_FALSE(fs::exists(models::partial_path_for(destination(kModel))));
  EXPECT_FALSE(fs::exists(destination(kModel)));
}

TEST_F(DownloadTest, BodyOfUnknownLengthIsAcceptedWhenItVerifies) {
  const std::string body = sample_bytes(400'000);
  LoopbackHttpServer server([&](const RecordedRequest&, std::size_t) {
    auto response = whole(body);
    // Without an announced length the client cannot know the total in advance, and the digest is
    // what tells a complete body from a cut one.
    response.send_length = false;
    return response;
  });
  auto settings = settings_for(server);
  settings.sources.sha256[std::string(kModel)] = sha256_hex(body);
  tick_ = std::chrono::milliseconds(150);

  ASSERT_TRUE(models::download_model_asset(shell_, request_for(std::string(kModel)), settings));

  EXPECT_EQ(read_file(destination(kModel)), body);
  // Keeps the test from passing when the loop finds no body event at all.
  bool saw_body_event = false;
  for (const auto& payload : payloads()) {
    if (!payload.at("status").get<std::string>().starts_with("Downloading")) continue;
    saw_body_event = true;
    // With no total there is no fraction to report, so progress stays at 0, and no estimate can be
    // made either.
    EXPECT_EQ(payload.at("progress").get<double>(), 0.0);
    EXPECT_TRUE(payload.at("total_bytes").is_null());
    EXPECT_FALSE(payload.contains("eta_secs"));
  }
  EXPECT_TRUE(saw_body_event);
}

// The four blocks share one server, and the checks at the end show that each refusal came before
// any request or pause.
TEST_F(DownloadTest, AssetsWithoutAKnownDigestOrHttpsAddressAreRefusedWithoutContactingAnyone) {
  LoopbackHttpServer server([&](const RecordedRequest&, std::size_t) { return whole("never"); });
  {
    SCOPED_TRACE("catalog file without a configured digest");
    const auto result = models::download_model_asset(shell_, request_for(std::string(kModel)), settings_for(server));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().sentence, kFailed);
    EXPECT_THAT(logs_.text(), HasSubstr("Refusing to download ggml-base.bin: no SHA-256 digest is configured for it"));
  }
  {
    SCOPED_TRACE("speaker-label package without a digest");
    auto request = request_for("pyannote-sidecar-v2.tgz");
    // Naming an explicit address does not lift the need for a digest.
    request.explicit_url = server.url("/models/pyannote-sidecar-v2.tgz");
    EXPECT_FALSE(models::download_model_asset(shell_, request, settings_for(server)));
  }
  {
    SCOPED_TRACE("plain http without the loopback test option");
    auto settings = settings_for(server);
    settings.http.allow_loopback_http = false;
    // A digest is configured here so that the address rule, and not the missing-digest rule, is
    // what refuses.
    settings.sources.sha256[std::string(kModel)] = sha256_hex("never");
    EXPECT_FALSE(models::download_model_asset(shell_, request_for(std::string(kModel)), settings));
    EXPECT_THAT(logs_.text(), HasSubstr("only https addresses are allowed"));
  }
  {
    SCOPED_TRACE("a file name that is a path");
    auto settings = settings_for(server);
    // The digest is stored under the same odd name, which leaves the path inside the name as the
    // reason for refusal.
    settings.sources.sha256["../evil.bin"] = sha256_hex("never");
    EXPECT_FALSE(models::download_model_asset(shell_, request_for("../evil.bin"), settings));
  }
  EXPECT_THAT(server.requests(), IsEmpty());
  EXPECT_THAT(sleeps_, IsEmpty());
}

TEST_F(DownloadTest, RedirectsAwayFromHttpsAreNotFollowed) {
  LoopbackHttpServer server([&](const RecordedRequest&, std::size_t) {
    // The relative address resolves against the loopback server, which speaks plain http, so the
    // target is not an https address.
    return status_only(302, {{"Location", "/elsewhere/ggml-base.bin"}});
  });
  auto settings = settings_for(server);
  // Without a hub address only the download server remains, so the count below is three requests
  // and not six.
  settings.sources.hub_address.clear();
  settings.sources.sha256[std::string(kModel)] = sha256_hex("x");

  EXPECT_FALSE(models::download_model_asset(shell_, request_for(std::string(kModel)), settings));

  // The redirect target must not appear among the requests. A refused redirect counts as a failed
  // attempt and is retried at the original path.
  for (const auto& request : server.requests()) EXPECT_EQ(request.path, kServerPath);
  EXPECT_EQ(server.requests().size(), 3u);
  EXPECT_THAT(logs_.text(), HasSubstr("failed: Connection failed: "));
}

TEST_F(DownloadTest, MirrorsDependOnTheFileName) {
  const std::string body = sample_bytes(2'000);
  LoopbackHttpServer server([&](const RecordedRequest&, std::size_t) { return whole(body); });
  auto settings = settings_for(server);
  // This name has a digest but is not in the catalog, so a digest alone does not add the download
  // server as a mirror.
  settings.sources.sha256["ggml-large-v3.bin"] = sha256_hex(body);
  settings.sources.sha256["pyannote-sidecar-v2.tgz"] = sha256_hex(body);

  ASSERT_TRUE(models::download_model_asset(shell_, request_for("ggml-large-v3.bin"), settings));
  auto package = request_for("pyannote-sidecar-v2.tgz");
  package.explicit_url = server.url("/models/pyannote-sidecar-v2.tgz");
  package.step = models::DownloadStep{1, 1};
  ASSERT_TRUE(models::download_model_asset(shell_, package, settings));

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, hub_path("ggml-large-v3.bin"));  // outside the catalog: hub only
  EXPECT_EQ(requests[1].path, "/models/pyannote-sidecar-v2.tgz");
  // The closing status depends on the asset: a package goes on to be installed, whereas a model is
  // loaded.
  EXPECT_EQ(statuses().back(), "Download complete. Installing speaker labeling package...");
  EXPECT_THAT(statuses(), Contains("Connecting to speaker labeling package download..."));
  EXPECT_EQ(payloads().back().at("step_current"), 1);
  EXPECT_EQ(payloads().back().at("step_total"), 1);
}

TEST_F(DownloadTest, DownloadTaskCarriesItsContextAndTimeEstimate) {
  // The body has to reach kSpeechModelMinBytes, or it would be rejected as too small even with a
  // matching digest.
  const std::string body = sample_bytes(1'500'000);
  LoopbackHttpServer server([&](const RecordedRequest&, std::size_t) { return whole(body); });
  auto settings = settings_for(server);
  settings.sources.sha256[std::string(kModel)] = sha256_hex(body);
  // No estimate is given during the first 2 s after the baseline, so more time than that has to
  // pass within this body for the loop below to find one.
  tick_ = std::chrono::milliseconds(400);

  const auto path =
      models::download_if_missing(shell_, kModel, folder_, {"speech engine", "speech-engine", false, std::nullopt},
                                  models::kSpeechModelMinBytes, settings);

  ASSERT_TRUE(path);
  EXPECT_EQ(*path, destination(kModel));
  // The context must be gone once the call returns, or later events on this thread would carry
  // this download's kind and label.
  EXPECT_FALSE(models::current_download_context());
  bool saw_estimate = false;
  for (const auto& payload : payloads()) {
    EXPECT_EQ(payload.at("kind"), "speech-engine");
    EXPECT_EQ(payload.at("label"), "speech engine");
    EXPECT_EQ(payload.at("background"), false);
    if (payload.contains("eta_secs")) {
      saw_estimate = true;
      EXPECT_THAT(payload.at("status").get<std::string>(), HasSubstr(" left"));
    }
  }
  EXPECT_TRUE(saw_estimate);
  // The last event still says "downloading". The "done" state is sent separately, by
  // report_download_outcome.
  EXPECT_EQ(payloads().back().at("state"), "downloading");

  // Present now: no second request.
  ASSERT_TRUE(models::download_if_missing(shell_, kModel, folder_, {"speech engine", "speech-engine", false, {}},
                                          models::kSpeechModelMinBytes, settings));
  EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace ferrowhistle::testing
