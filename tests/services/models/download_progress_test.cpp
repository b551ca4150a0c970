/*
 * Pins down the progress payload that downloads send to the windows: its JSON text, the wording of
 * the time left and the estimate behind that wording. The estimate needs a per-thread download
 * context, so tests that expect one open a ScopedDownloadContext first, and the calls inside that
 * scope share one baseline. Where an estimate is expected, times are passed in as fixed time
 * points, so the arithmetic does not depend on the real clock. The later tests send events through
 * a MemoryShell, which records them, and then read the newest one back.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include "services/models/download_context.h"
#include "services/models/download_progress.h"
#include "services/models/model_download.h"
#include "support/log_capture.h"
#include "support/platform/memory_shell.h"
#include "util/json_text.h"

namespace ferrowhistle::models {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

std::string text_of(const ModelDownloadProgress& payload) { return json_text::dump(to_json(payload)); }

// The dumped text is compared, not parsed values, because the order of the keys and the way a
// number is written are part of what is checked.
TEST(ModelDownloadProgressJson, KeysInOrderOptionalsLeftOutAndExactNumbers) {
  ModelDownloadProgress full;
  // Widened to double, this float is about 0.10000000149. The expected text says 0.1, so the
  // writer has to use the short form of the float itself.
  full.progress = 0.1f;
  full.downloaded_bytes = 1'048'576;
  full.total_bytes = 10'485'760;
  full.status = "Downloading local speech package... 1.0 MB / 10.0 MB (10%)";
  full.step = DownloadStep{1, 2};
  full.kind = "speech-engine";
  full.label = "speech engine";
  full.background = true;
  full.eta_secs = 42;
  full.state = "downloading";
  full.error = "x";

  // Leaves the optional fields unset. Two kinds of absence show up in the expected text: an
  // unknown total is written as null, while step, kind, label, estimate, state and error leave no
  // key at all.
  ModelDownloadProgress bare;
  bare.progress = -1.0f;
  bare.status = "Loading speech engine...";

  // JSON has no notation for NaN, so the expected text holds null in its place.
  ModelDownloadProgress not_finite = bare;
  not_finite.progress = std::numeric_limits<float>::quiet_NaN();
  ModelDownloadProgress whole = bare;
  whole.progress = 1.0f;
  // A total that is known to be zero has to come out as 0, which shows that null depends on
  // whether a value is present and not on its size.
  whole.total_bytes = 0;

  const struct {
    const ModelDownloadProgress& payload;
    std::string expected;
  } cases[] = {
      {full,
       R"j({"progress":0.1,"downloaded_bytes":1048576,"total_bytes":10485760,)j"
       R"j("status":"Downloading local speech package... 1.0 MB / 10.0 MB (10%)","step_current":1,"step_total":2,)j"
       R"j("kind":"speech-engine","label":"speech engine","background":true,"eta_secs":42,"state":"downloading",)j"
       R"j("error":"x"})j"},
      {bare,
       R"j({"progress":-1.0,"downloaded_bytes":0,"total_bytes":null,"status":"Loading speech engine...","background":false})j"},
      {not_finite,
       R"j({"progress":null,"downloaded_bytes":0,"total_bytes":null,"status":"Loading speech engine...","background":false})j"},
      {whole,
       R"j({"progress":1.0,"downloaded_bytes":0,"total_bytes":0,"status":"Loading speech engine...","background":false})j"},
  };
  for (const auto& test : cases) EXPECT_EQ(text_of(test.payload), test.expected);
}

TEST(ModelDownloadProgressJson, EmitsToEveryWindow) {
  platform::MemoryShell shell;
  ModelDownloadProgress payload;
  payload.status = "s";
  ASSERT_TRUE(emit_model_download_progress(shell, payload));
  const auto events = shell.events();
  // Stops the test before events[0] is read from an empty list.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].window, "");
  EXPECT_EQ(events[0].name, "model-download-progress");
  EXPECT_EQ(events[0].payload.at("status"), "s");
}

// Minutes are rounded up from 60 seconds on: 60 gives 1, 61 gives 2, and 3600 stays 60 min without
// turning into hours. The status must start with a capitalised "Downloading", so the lower-case
// row and the verifying row come back unchanged.
TEST(EtaWording, SuffixOnlyForDownloadingStatuses) {
  const struct {
    std::string status;
    std::uint64_t eta;
    std::string expected;
  } cases[] = {
      {"Downloading x", 0, "Downloading x, less than a minute left"},
      {"Downloading x", 59, "Downloading x, less than a minute left"},
      {"Downloading x", 60, "Downloading x, about 1 min left"},
      {"Downloading x", 61, "Downloading x, about 2 min left"},
      {"Downloading x", 3600, "Downloading x, about 60 min left"},
      {"Verifying the download...", 61, "Verifying the download..."},
      {"downloading x", 61, "downloading x"},
  };
  for (const auto& test : cases) EXPECT_EQ(with_eta_suffix(test.status, test.eta), test.expected) << test.eta;
}

// The estimate rests on the rate since the thread's first estimate of a download.
TEST(DownloadEta, RateSinceTheBaseline) {
  // The value of the start time does not matter; the estimate works with differences from it.
  const DownloadClock::time_point t0{};
  EXPECT_FALSE(estimate_download_eta(100, 1000, t0)) << "no context";

  const ScopedDownloadContext scope({"speech engine", "speech-engine", false, std::nullopt});
  EXPECT_FALSE(estimate_download_eta(100, std::nullopt, t0)) << "unknown total";
  EXPECT_FALSE(estimate_download_eta(100, 1000, t0)) << "first call only sets the baseline";
  EXPECT_EQ(current_download_context()->eta_baseline->downloaded_bytes, 100u);
  EXPECT_FALSE(estimate_download_eta(150, 1000, t0 + 1999ms)) << "under 2 s";
  // Ten seconds are long enough, but with no bytes gained the rate would be zero and could not be
  // divided by.
  EXPECT_FALSE(estimate_download_eta(100, 1000, t0 + 10s)) << "nothing gained";
  EXPECT_EQ(estimate_download_eta(300, 1000, t0 + 2s), 7u) << "100 B/s, 700 left";
  // 201 bytes in 2 s is 100.5 B/s, and the remaining 699 bytes take about 6.96 s. Rounding down
  // would give 6.
  EXPECT_EQ(estimate_download_eta(301, 1000, t0 + 2s), 7u) << "rounded up";
  // The byte counts are unsigned, so a plain 1000 - 2000 would wrap to a huge remainder; the
  // expected answer is 0.
  EXPECT_EQ(estimate_download_eta(2000, 1000, t0 + 2s), 0u) << "past the total";
  EXPECT_EQ(current_download_context()->eta_baseline->downloaded_bytes, 100u) << "baseline never moves forward";

  // 50 bytes is less than the baseline's 100, which means the transfer began again. This call
  // replaces the baseline with 50 bytes at t0 + 20 s and has no rate to offer yet.
  EXPECT_FALSE(estimate_download_eta(50, 1000, t0 + 20s)) << "restart from zero resets";
  EXPECT_EQ(current_download_context()->eta_baseline->downloaded_bytes, 50u);
  // Ten bytes were gained, but the time lies one second before the new baseline. It counts as 0 s
  // elapsed, which is under the 2 s minimum.
  EXPECT_FALSE(estimate_download_eta(60, 1000, t0 + 19s)) << "clock went backwards: elapsed 0";
}

class EmitDownloadProgress : public ::testing::Test {
 protected:
  // Needs at least one recorded event. The payload is returned by value, so a copy kept by a test
  // stays as it was when more events follow.
  nlohmann::json last() { return shell_.events().back().payload; }

  platform::MemoryShell shell_;
  const DownloadClock::time_point t0_{};
};

TEST_F(EmitDownloadProgress, ContextSuppliesKindLabelBackgroundStateAndEstimate) {
  // The label comes before the kind here. Both are text, so swapping them would still compile, and
  // the kind and label checks below are what would notice.
  const ScopedDownloadContext scope({"speaker labels", "speaker-labels", true, std::nullopt});
  // 1000 B/s from a baseline of 1000 bytes; each row asks at 10 s with a different total.
  emit_download_progress(shell_, 1000, 100'000, "Downloading a", DownloadStep{1, 1}, "downloading", 0.01f, t0_);
  EXPECT_FALSE(last().contains("eta_secs"));
  // 10,000 bytes in 10 s is 1000 B/s. A total of 70,000 leaves 59,000 bytes and so 59 s, while
  // 72,000 leaves 61 s, which rounds up to 2 min. The rows sit on both sides of the one-minute
  // limit.
  const struct {
    std::uint64_t total;
    std::string status;
    std::uint64_t eta;
  } cases[] = {
      {70'000, "Downloading a, less than a minute left", 59},
      {71'000, "Downloading a, about 1 min left", 60},
      {72'000, "Downloading a, about 2 min left", 61},
  };
  for (const auto& test : cases) {
    emit_download_progress(shell_, 11'000, test.total, "Downloading a", DownloadStep{1, 1}, "downloading", 0.2f,
                           t0_ + 10s);
    const auto payload = last();
    EXPECT_EQ(payload.at("status"), test.status);
    EXPECT_EQ(payload.at("eta_secs"), test.eta);
    EXPECT_EQ(payload.at("kind"), "speaker-labels");
    EXPECT_EQ(payload.at("label"), "speaker labels");
    EXPECT_EQ(payload.at("background"), true);
    EXPECT_EQ(payload.at("state"), "downloading");
    EXPECT_EQ(payload.at("step_current"), 1);
  }

  // The estimate is still sent as a number during verification, although the status gets no suffix
  // because it does not start with "Downloading".
  emit_download_progress(shell_, 11'000, 70'000, "Verifying the download...", std::nullopt, "verifying", 0.5f,
                         t0_ + 10s);
  EXPECT_EQ(last().at("status"), "Verifying the download...");
  EXPECT_EQ(last().at("eta_secs"), 59);
  EXPECT_EQ(last().at("state"), "verifying");
  EXPECT_FALSE(last().contains("step_current"));

  // The same byte counts and time gave 59 s just above, so here it is the progress value alone
  // that suppresses the estimate, both at completion and at -1.
  for (const float progress : {1.0f, -1.0f}) {
    emit_download_progress(shell_, 11'000, 70'000, "Downloading a", std::nullopt, "downloading", progress, t0_ + 10s);
    EXPECT_FALSE(last().contains("eta_secs")) << progress;
    EXPECT_EQ(last().at("status"), "Downloading a");
  }
  // Zero bytes lies below the 1000-byte baseline, so there is no gain from which to work out a
  // rate.
  emit_download_progress(shell_, 0, 70'000, "Downloading a", std::nullopt, "downloading", 0.5f, t0_ + 10s);
  EXPECT_FALSE(last().contains("eta_secs"));
}

// A state is passed in and still left out of the payload, because it is sent only together with a
// context. The background key remains and falls back to false.
TEST_F(EmitDownloadProgress, WithoutContextTheStateIsDropped) {
  emit_download_progress(shell_, 5, std::nullopt, "Loading speech engine...", std::nullopt, "downloading", -1.0f);
  const auto payload = last();
  EXPECT_FALSE(payload.contains("kind"));
  EXPECT_FALSE(payload.contains("label"));
  EXPECT_FALSE(payload.contains("state"));
  EXPECT_FALSE(payload.contains("error"));
  EXPECT_EQ(payload.at("background"), false);
  EXPECT_TRUE(payload.at("total_bytes").is_null());
}

TEST_F(EmitDownloadProgress, OutcomeEvents) {
  testing::LogCapture logs;
  // The empty braces make an expected value that holds success.
  report_download_outcome(shell_, "speech-engine", "speech engine", false, {});
  const auto done = last();
  // Comparing the whole object also rejects extra keys, such as an error or a step on a successful
  // outcome.
  EXPECT_EQ(done, nlohmann::json::parse(R"j({"progress":1.0,"downloaded_bytes":0,"total_bytes":null,)j"
                                        R"j("status":"speech engine ready","kind":"speech-engine",)j"
                                        R"j("label":"speech engine","background":false,"state":"done"})j"));

  // The detail "boom" belongs in the log, while the window gets a fixed sentence that a user can
  // act on.
  report_download_outcome(shell_, "speaker-labels", "speaker labels", true,
                          std::unexpected(DownloadFailure{DownloadFailureKind::DidNotFinish, "boom"}));
  const auto failed = last();
  EXPECT_EQ(failed.at("status"), "Could not download the speaker labels");
  EXPECT_EQ(failed.at("state"), "failed");
  EXPECT_EQ(failed.at("progress"), -1.0);
  EXPECT_EQ(failed.at("error"), "The download did not finish. Check the internet connection and try again.");
  EXPECT_EQ(failed.at("background"), true);
  EXPECT_THAT(logs.text(), HasSubstr("Download of the speaker labels failed: boom"));

  // A full disk is the user's to mend, so its sentence is shown as it is; the kind decides, not
  // the wording.
  const std::string full = no_disk_space_sentence("ggml-base.bin", "/models", 2'097'152, 0);
  report_download_outcome(shell_, "speech-engine", "speech engine", false,
                          std::unexpected(DownloadFailure{DownloadFailureKind::NoDiskSpace, full}));
  // Units are multiples of 1024: 2,097,152 bytes is exactly 2 x 1024 x 1024 and reads 2.0 MB,
  // while zero is written in plain bytes.
  EXPECT_EQ(last().at("error"),
            "There is not enough disk space to download ggml-base.bin: it needs 2.0 MB of free "
            "space in /models, which has 0 bytes free. Free some space, then try again.");
  // Passes the identical sentence under the other kind, so an implementation that looked for
  // disk-space wording would fail here.
  report_download_outcome(shell_, "speech-engine", "speech engine", false,
                          std::unexpected(DownloadFailure{DownloadFailureKind::DidNotFinish, full}));
  EXPECT_EQ(last().at("error"), "The download did not finish. Check the internet connection and try again.");
}

// Spells out the error sentence instead of reusing the constant, so a change to
// kDownloadDidNotFinish shows up as a failure here.
TEST(ModelDownloadProgressJson, OutcomeGoldenText) {
  ModelDownloadProgress failed;
  failed.progress = -1.0f;
  failed.status = "Could not download the speech engine";
  failed.kind = "speech-engine";
  failed.label = "speech engine";
  failed.state = "failed";
  failed.error = std::string(kDownloadDidNotFinish);
  EXPECT_EQ(
      text_of(failed),
      R"j({"progress":-1.0,"downloaded_bytes":0,"total_bytes":null,"status":"Could not download the speech engine",)j"
      R"j("kind":"speech-engine","label":"speech engine","background":false,"state":"failed",)j"
      R"j("error":"The download did not finish. Check the internet connection and try again."})j");
}

}  // namespace
}  // namespace ferrowhistle::models
