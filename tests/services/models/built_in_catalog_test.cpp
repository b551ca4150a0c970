// The catalog built into the program: every model has its digest and exact size, and models come
// from the public hub at the pinned commit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "download_fixture.h"
#include "services/models/download_sources.h"
#include "services/models/model_catalog.h"
#include "services/models/model_download.h"

namespace ferrowhistle::testing {
namespace {

using ::testing::MatchesRegex;

models::DownloadSources built_in_sources() {
  ::unsetenv(std::string(models::kCatalogEnvironmentVariable).c_str());
  return models::load_download_sources();
}

TEST(BuiltInCatalog, EveryModelHasItsDigestAndExactSizeAndTheHubIsHttps) {
  const models::DownloadSources sources = built_in_sources();
  EXPECT_THAT(sources.hub_address, MatchesRegex("https://[a-z0-9.-]+"));
  EXPECT_THAT(sources.hub_owner, MatchesRegex("[A-Za-z0-9_-]+"));
  EXPECT_THAT(sources.hub_commit, MatchesRegex("[0-9a-f]{40}"));
  EXPECT_TRUE(sources.download_server.empty()) << "no download server exists for this build";

  const auto catalog = models::model_catalog(sources);
  ASSERT_EQ(catalog.size(), 7u);
  for (const auto& entry : catalog) {
    SCOPED_TRACE(entry.file_name);
    EXPECT_THAT(entry.sha256, MatchesRegex("[0-9a-f]{64}"));
    EXPECT_EQ(sources.size_of(entry.file_name), entry.size_bytes);
  }
  EXPECT_FALSE(sources.digest_of("pyannote-sidecar-v2.tgz")) << "the speaker-label package has no published digest";
}

class BuiltInCatalogDownload : public DownloadTest {};

TEST_F(BuiltInCatalogDownload, AsksTheHubAtThePinnedCommitAndSkipsTheMissingServer) {
  const std::string body = sample_bytes(120'000);
  LoopbackHttpServer server([&](const RecordedRequest&, std::size_t) {
    return ScriptedResponse{200, {}, body, true, std::nullopt};
  });
  const models::DownloadSources built_in = built_in_sources();
  auto settings = settings_for(server);
  settings.sources = built_in;
  settings.sources.hub_address = server.url("");
  // The real file is far too large for a test: stand in for it with the same name.
  settings.sources.sha256["ggml-base.bin"] = sha256_hex(body);
  settings.sources.bytes["ggml-base.bin"] = body.size();

  ASSERT_TRUE(models::download_model_asset(shell_, request_for("ggml-base.bin"), settings));

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path,
            "/" + built_in.hub_owner + "/whisper.cpp/resolve/" + built_in.hub_commit + "/ggml-base.bin");
  EXPECT_EQ(read_file(destination("ggml-base.bin")), body);
}

}  // namespace
}  // namespace ferrowhistle::testing
