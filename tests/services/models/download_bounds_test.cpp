// A download never grows past the size the catalog gives, never starts without the disk space
// for it, and never holds its thread on a server that trickles: each such download ends with the
// one failure text and leaves no ".part" file behind. A disk that fills up while it downloads is
// named as the cause, with the space still needed, and what came stays for later.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "download_fixture.h"
#include "services/models/model_download.h"
#include "services/models/partial_file.h"
#include "util/number_text.h"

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
    EXPECT_EQ(result.error().kind, models::DownloadFailureKind::DidNotFinish);
    EXPECT_EQ(result.error().sentence, kFailed);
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
  EXPECT_EQ(result.error().kind, models::DownloadFailureKind::NoDiskSpace);
  EXPECT_EQ(result.error().sentence,
            fmt::format("There is not enough disk space to download ggml-base.bin: it needs 146.5 KB of free space "
                        "in {}, which has 146.5 KB free. Free some space, then try again.",
                        folder_.string()));
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(sleeps_.empty()) << "waiting does not make room";
  EXPECT_THAT(logs_.text(), HasSubstr("Not enough disk space: 150000 bytes needed, 149999 available"));
  EXPECT_TRUE(fs::exists(models::partial_path_for(destination(kModel)))) << "what was fetched stays for later";

  // Exactly enough room is enough.
  fs::remove(models::partial_path_for(destination(kModel)));
  settings.free_space = [](const fs::path&) { return std::optional<std::uint64_t>(kSize); };
  EXPECT_TRUE(models::download_model_asset(shell_, request_for(std::string(kModel)), settings));
}

// A disk that refuses every write (the full device under the partial file's name, which needs no
// privilege): the download ends at once with the sentence, tries no other attempt or mirror, and
// waits for nothing.
TEST_F(DownloadBounds, AWriteToAFullDiskEndsTheDownloadWithTheSpaceNeeded) {
  LoopbackHttpServer server([&](const RecordedRequest&, std::size_t) {
    return ScriptedResponse{200, {}, sample_bytes(kSize), true, std::nullopt};
  });
  auto settings = bounded_settings(server, true);
  settings.free_space = [](const fs::path&) { return std::optional<std::uint64_t>(1'000'000); };
  fs::create_symlink("/dev/full", models::partial_path_for(destination(kModel)));

  const auto result = models::download_model_asset(shell_, request_for(std::string(kModel)), settings);

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, models::DownloadFailureKind::NoDiskSpace);
  EXPECT_EQ(result.error().sentence,
            fmt::format("There is not enough disk space to download ggml-base.bin: it needs 195.3 KB of free space "
                        "in {}, which has 1.0 MB free. Free some space, then try again.",
                        folder_.string()));
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_TRUE(sleeps_.empty());
  EXPECT_FALSE(fs::exists(destination(kModel)));
}

// Fills the file system holding `folder` with one file; the bytes that fit.
std::uint64_t fill_file_system(const fs::path& folder) {
  const int fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  const std::string block(4096, 'f');
  std::uint64_t written = 0;
  for (;;) {
    const ssize_t n = ::write(fd, block.data(), block.size());
    if (n <= 0) break;
    written += static_cast<std::uint64_t>(n);
  }
  ::close(fd);
  return written;
}

// A small file system of its own that fills up half way through the download: the download ends
// with the sentence and the space still needed, keeps the half that came, and once there is room
// again resumes from it to the whole, checked file. Mounting needs the right to; without it the
// test says so and is skipped (the full device above covers the same path).
TEST_F(DownloadBounds, ASmallFileSystemThatFillsUpDuringTheDownload) {
  // A mount namespace of this process's own where the system allows one, so that nothing outside
  // sees the mount; it must be made before any thread runs.
  if (::unshare(CLONE_NEWNS) == 0) (void)::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
  const fs::path small = folder_ / "small";
  fs::create_directories(small);
  if (::mount("fw-small", small.c_str(), "tmpfs", 0, "size=256k,mode=0700") != 0) {
    GTEST_SKIP() << "this process may not mount a file system: " << std::strerror(errno);
  }
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{small};

  const std::string body = sample_bytes(kSize);
  const fs::path destination = small / kModel;
  const fs::path partial = models::partial_path_for(destination);
  constexpr std::size_t kHalf = 100'000;
  std::atomic<std::uint64_t> filled{0};
  LoopbackHttpServer server(
      [&](const RecordedRequest& request, std::size_t index, const LoopbackHttpServer::Sender& send) {
        if (index == 0) {
          if (!send(fmt::format("HTTP/1.1 200 OK\r\nConnection: close\r\nETag: \"v1\"\r\nContent-Length: {}\r\n\r\n",
                                kSize)) ||
              !send(std::string_view(body).substr(0, kHalf))) {
            return;
          }
          // Once the half is on the disk, the disk is full.
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
          while (models::file_size_of(partial).value_or(0) < kHalf && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
          filled = fill_file_system(small);
          send(std::string_view(body).substr(kHalf));
          return;
        }
        const auto range = request.header("range").value_or("");
        const std::size_t from = std::stoull(range.substr(range.find('=') + 1));
        send(
            fmt::format("HTTP/1.1 206 Partial Content\r\nConnection: close\r\nETag: \"v1\"\r\n"
                        "Content-Range: bytes {}-{}/{}\r\nContent-Length: {}\r\n\r\n",
                        from, kSize - 1, kSize, kSize - from));
        send(std::string_view(body).substr(from));
      });
  auto settings = bounded_settings(server, true);
  auto request = request_for(std::string(kModel));
  request.destination = destination;

  const auto result = models::download_model_asset(shell_, request, settings);

  ASSERT_FALSE(result);
  EXPECT_GT(filled.load(), 0u);
  const std::uint64_t kept = models::file_size_of(partial).value_or(0);
  ASSERT_GE(kept, kHalf);
  ASSERT_LT(kept, kSize);
  EXPECT_EQ(read_file(partial), body.substr(0, kept)) << "what came stays, as it came";
  EXPECT_EQ(result.error().kind, models::DownloadFailureKind::NoDiskSpace);
  EXPECT_TRUE(
      result.error().sentence.starts_with("There is not enough disk space to download ggml-base.bin: it needs "))
      << result.error().sentence;
  EXPECT_THAT(result.error().sentence,
              HasSubstr(fmt::format("{} of free space in {}", text::byte_size_text(kSize - kept), small.string())));
  EXPECT_EQ(server.requests().size(), 1u) << "no attempt is wasted on a full disk";
  EXPECT_TRUE(sleeps_.empty());

  fs::remove(small / "filler");
  const auto resumed = models::download_model_asset(shell_, request, settings);
  ASSERT_TRUE(resumed) << resumed.error().sentence;
  EXPECT_EQ(read_file(destination), body);
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.requests()[1].header("range"), fmt::format("bytes={}-", kept));
}

}  // namespace
}  // namespace ferrowhistle::testing
