// A download never grows past the size the catalog gives, never starts without the disk space
// for it, and never holds its thread on a server that trickles: each such download ends with the
// one failure text and leaves no ".part" file behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "download_fixture.h"
#include "services/models/model_download.h"
#include "services/models/partial_file.h"

namespace ferrowhistle::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr std::size_t kSize = 200'000;

std::string head(std::string_view length_header) {
  return fmt::format("HTTP/1.1 200 OK\r\nConnection: close\r\n{}\r\n\r\n", length_header);
}

// A chunked body that never ends.
void endless_body(const RecordedRequest&, std::size_t, const LoopbackHttpServer::Sender& send) {
  if (!send(head("Transfer-Encoding: chunked"))) return;
  const std::string piece = sample_bytes(16'384);
  const std::string chunk = fmt::format("{:x}\r\n{}\r\n", piece.size(), piece);
  while (send(chunk)) {
  }
}

// Announces a petabyte and starts sending it.
void petabyte(const RecordedRequest&, std::size_t, const LoopbackHttpServer::Sender& send) {
  if (!send(head("Content-Length: 1000000000000000"))) return;
  const std::string piece = sample_bytes(16'384);
  while (send(piece)) {
  }
}

// One byte every 50 ms of a properly announced file.
void trickle(const RecordedRequest&, std::size_t, const LoopbackHttpServer::Sender& send) {
  if (!send(head(fmt::format("Content-Length: {}", kSize)))) return;
  while (send("x")) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

struct BoundCase {
  std::string name;
  LoopbackHttpServer::StreamingHandler serve;
  bool size_configured;
  std::function<void(models::HttpOptions&)> tighten;
  std::size_t requests;  // a server sending the wrong file is not asked again; a slow one is
  std::string log_text;
};

class DownloadBounds : public DownloadTest {
 protected:
  models::DownloadSettings bounded_settings(const LoopbackHttpServer& server, bool size_configured) {
    auto settings = settings_for(server);
    settings.sources.download_server.clear();
    settings.sources.sha256[std::string(kModel)] = sha256_hex(sample_bytes(kSize));
    if (size_configured) settings.sources.bytes[std::string(kModel)] = kSize;
    return settings;
  }

  void expect_nothing_left() {
    EXPECT_FALSE(fs::exists(models::partial_path_for(destination(kModel))));
    EXPECT_FALSE(fs::exists(destination(kModel)));
  }
};

TEST_F(DownloadBounds, EndlessHugeAndTricklingServersEachStopWithTheFailureTextAndNoPartialFile) {
  const std::vector<BoundCase> cases = {
      {"endless chunked body past the catalog size", endless_body, true, nullptr, 1,
       "Server sent more than the expected 200000 bytes; download stopped"},
      {"a petabyte announced for a file without a configured size", petabyte, false, nullptr, 1,
       "Server file is 1000000000000000 bytes, more than the 4294967296 allowed"},
      {"a petabyte announced for a file of known size", petabyte, true, nullptr, 1,
       "Server file is 1000000000000000 bytes, expected 200000"},
      {"a trickle below the minimum rate", trickle, true,
       [](models::HttpOptions& http) {
         http.min_bytes_per_second = 1000;
         http.slow_window = std::chrono::seconds(1);
       },
       3, "Operation too slow"},
      {"a steady trickle past the deadline", trickle, true,
       [](models::HttpOptions& http) {
         http.min_bytes_per_second = 1;
         http.deadline = std::chrono::milliseconds(700);
       },
       3, "Operation timed out"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    logs_.clear();
    LoopbackHttpServer server(test.serve);
    auto settings = bounded_settings(server, test.size_configured);
    if (test.tighten) test.tighten(settings.http);

    const auto result = models::download_model_asset(shell_, request_for(std::string(kModel)), settings);

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), kFailed);
    expect_nothing_left();
    EXPECT_EQ(server.requests().size(), test.requests);
    EXPECT_THAT(logs_.text(), HasSubstr(test.log_text));
  }
}

TEST_F(DownloadBounds, AFileOfAnotherSizeThanTheCatalogsIsNotAccepted) {
  const std::string shorter = sample_bytes(kSize - 1);
  LoopbackHttpServer server([&](const RecordedRequest&, std::size_t) {
    return ScriptedResponse{200, {}, shorter, true, std::nullopt};
  });
  auto settings = bounded_settings(server, true);
  settings.sources.sha256[std::string(kModel)] = sha256_hex(shorter);  // even with a matching digest

  const auto result = models::download_model_asset(shell_, request_for(std::string(kModel)), settings);

  ASSERT_FALSE(result);
  expect_nothing_left();
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_THAT(logs_.text(), HasSubstr("Server file is 199999 bytes, expected 200000"));
}

TEST_F(DownloadBounds, WithoutTheDiskSpaceForTheFileNothingIsFetched) {
  LoopbackHttpServer server([&](const RecordedRequest&, std::size_t) {
    return ScriptedResponse{200, {}, sample_bytes(kSize), true, std::nullopt};
  });
  auto settings = bounded_settings(server, true);
  // A kept partial download counts towards the file.
  write_file(models::partial_path_for(destination(kModel)), sample_bytes(50'000));
  settings.free_space = [](const fs::path&) { return std::optional<std::uint64_t>(149'999); };

  const auto result = models::download_model_asset(shell_, request_for(std::string(kModel)), settings);

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), kFailed);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(sleeps_.empty()) << "waiting does not make room";
  EXPECT_THAT(logs_.text(), HasSubstr("Not enough disk space: 150000 bytes needed, 149999 available"));
  EXPECT_TRUE(fs::exists(models::partial_path_for(destination(kModel)))) << "what was fetched stays for later";

  // Exactly enough room is enough.
  fs::remove(models::partial_path_for(destination(kModel)));
  settings.free_space = [](const fs::path&) { return std::optional<std::uint64_t>(kSize); };
  EXPECT_TRUE(models::download_model_asset(shell_, request_for(std::string(kModel)), settings));
}

}  // namespace
}  // namespace ferrowhistle::testing
