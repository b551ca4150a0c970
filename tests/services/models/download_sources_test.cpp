/*
 * Checks how download settings are read and how file names turn into addresses, digests, sizes and
 * on-screen text. The first tests give JSON to the parser, either directly or through a file named
 * by an environment variable. The resulting DownloadSources is also what the catalog lookups take
 * their digests from. The last tests pin down status wording, including its rounding, and the
 * search for package archives in neighbouring folders.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "download_fixture.h"
#include "services/models/download_sources.h"
#include "services/models/download_status.h"
#include "services/models/model_catalog.h"
#include "services/models/sidecar_archive_paths.h"

namespace ferrowhistle::models {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// 64 digits in mixed case, so that a test can see digests being turned into lower case.
constexpr std::string_view kDigest = "ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789";

TEST(DownloadSources, ReadsAddressesAndDigests) {
  // The doubled braces are how fmt writes a literal brace; the single pair receives the digest.
  const auto sources = parse_download_sources(fmt::format(
      R"({{"download_server":"https://dl.example.test/","model_hub":{{"address":"https://hub.example.test",)"
      R"("owner":"someone","commit":"0123456789ABCDEF0123456789abcdef01234567"}},)"
      R"("sha256":{{"ggml-base.bin":"{}","ggml-small.en.bin":""}}}})",
      kDigest));
  ASSERT_TRUE(sources) << sources.error();
  // The configured server address ends in a slash, and the result must not contain a double one.
  EXPECT_EQ(sources->server_model_url("ggml-base.bin"), "https://dl.example.test/models/whisper/ggml-base.bin");
  EXPECT_EQ(
      sources->hub_model_url("ggml-base.bin"),
      "https://hub.example.test/someone/whisper.cpp/resolve/0123456789abcdef0123456789abcdef01234567/ggml-base.bin");
  EXPECT_EQ(sources->speaker_label_package_url(), "https://dl.example.test/models/pyannote-sidecar-v2.tgz");
  EXPECT_EQ(sources->digest_of("ggml-base.bin"), "abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789");
  EXPECT_FALSE(sources->digest_of("ggml-small.en.bin")) << "empty means unknown";
  EXPECT_FALSE(sources->digest_of("GGML-base.bin")) << "exact names only";
}

TEST(DownloadSources, RejectsUnsafeOrMalformedValues) {
  // A single bad value makes the whole parse fail instead of being skipped. For sizes, that covers
  // zero, a negative number and a number written as a string.
  const std::vector<std::string> documents = {
      "[]",
      "{",
      R"({"download_server":"http://dl.example.test"})",
      R"({"download_server":"https://user@dl.example.test"})",
      R"({"download_server":"https://dl.example.test/?x=1"})",
      R"({"download_server":"https:///path"})",
      R"({"model_hub":{"address":"https://hub.example.test","owner":"a/b","commit":""}})",
      R"({"model_hub":{"address":"https://hub.example.test","owner":"a","commit":"1234"}})",
      R"({"sha256":{"ggml-base.bin":"1234"}})",
      R"({"sha256":{"ggml-base.bin":5}})",
      R"({"bytes":{"ggml-base.bin":0}})",
      R"({"bytes":{"ggml-base.bin":"147951465"}})",
      R"({"bytes":{"ggml-base.bin":-1}})",
  };
  for (const auto& document : documents) EXPECT_FALSE(parse_download_sources(document)) << document;
}

TEST(DownloadSources, EnvironmentNamesAnotherFile) {
  const test::TempFolder temp;
  // With an empty folder path, the file below would be written to the working directory.
  ASSERT_FALSE(temp.path().empty());
  const fs::path file = temp.path() / "catalog.json";
  testing::write_file(file, fmt::format(R"({{"sha256":{{"ggml-base.bin":"{}"}}}})", kDigest));
  ::setenv(std::string(kCatalogEnvironmentVariable).c_str(), file.c_str(), 1);
  // The variable belongs to the whole process. An ASSERT that returned between here and unsetenv
  // would leave it set for later tests.
  EXPECT_TRUE(load_download_sources().digest_of("ggml-base.bin"));

  // Rewrites the same path. The second load must see the new content, so a result cached from the
  // first would fail here.
  testing::write_file(file, R"({"sha256":{"ggml-base.bin":"not hex"}})");
  testing::LogCapture logs;
  // The loader reports no error to its caller: the reason goes to the log, and the sources come
  // back without the digest.
  EXPECT_FALSE(load_download_sources().digest_of("ggml-base.bin")) << "a broken file gives nothing";
  EXPECT_THAT(logs.text(), HasSubstr("sha256.ggml-base.bin must be 64 hexadecimal digits"));
  ::unsetenv(std::string(kCatalogEnvironmentVariable).c_str());
}

TEST(ModelCatalog, SevenFilesInOrderWithConfiguredDigests) {
  DownloadSources sources;
  // Only one entry gets a digest, yet the catalog must still list all seven files in the same
  // order.
  sources.sha256["ggml-base.en.bin"] = std::string(64, 'a');
  const auto catalog = model_catalog(sources);
  std::vector<std::string> names;
  for (const auto& entry : catalog) names.push_back(entry.file_name);
  EXPECT_THAT(names, ElementsAre("ggml-large-v3-turbo.bin", "ggml-large-v3-turbo-q5_0.bin", "ggml-medium.en.bin",
                                 "ggml-medium.bin", "ggml-small.en.bin", "ggml-base.en.bin", "ggml-base.bin"));
  EXPECT_EQ(catalog[0].size_bytes, 1'624'555'275u);
  EXPECT_EQ(find_catalog_entry("ggml-base.en.bin", sources)->sha256, std::string(64, 'a'));
  EXPECT_FALSE(find_catalog_entry("ggml-large-v3.bin", sources));
}

TEST(DownloadStatus, Texts) {
  EXPECT_EQ(download_kind_label("pyannote-sidecar-v2.tgz"), "speaker labeling package");
  EXPECT_EQ(download_kind_label("ggml-base.bin"), "local speech package");
  EXPECT_EQ(resuming_status("local speech package", 1'572'864),
            "Resuming local speech package download... (1.5 MB already downloaded)");
  EXPECT_EQ(downloading_status("local speech package", 524'288, 1'048'576, 0.5f),
            "Downloading local speech package... 512.0 KB / 1.0 MB (50%)");
  // The integer product is 314,572 bytes, which is 307.2 KB. The percentage is cut off, not
  // rounded: 0.299 gives 29%, not 30%.
  EXPECT_EQ(downloading_status("local speech package", 1'048'576 * 3 / 10, 1'048'576, 0.299f),
            "Downloading local speech package... 307.2 KB / 1.0 MB (29%)");
  // Without a total, both the second size and the percentage are left out.
  EXPECT_EQ(downloading_status("local speech package", 104'858), "Downloading local speech package... 102.4 KB");
  EXPECT_EQ(downloading_status("local speech package", 1'624'555'275, 1'624'555'275, 1.0f),
            "Downloading local speech package... 1.5 GB / 1.5 GB (100%)");
  EXPECT_EQ(paused_status(10, 0, 3, 3), "Download paused. Reconnecting in 10s... (0 bytes saved, attempt 3/3)");
}

// Each name expands to the same path below the parent folder. The one built from b.edition equals
// the third argument and is dropped, and the others keep the order of the names.
TEST(SidecarArchivePaths, SkipsTheProgramsOwnArchive) {
  const std::vector<std::string> names = {"a.edition", "b.edition", "c.edition"};
  const fs::path parent = "/data";
  std::vector<fs::path> found;
  for (const auto& path :
       sidecar_archive_paths(names, parent, "/data/b.edition/models/pyannote-sidecar/pyannote-sidecar-v2.tgz")) {
    found.push_back(path);
  }
  EXPECT_THAT(found, ElementsAre("/data/a.edition/models/pyannote-sidecar/pyannote-sidecar-v2.tgz",
                                 "/data/c.edition/models/pyannote-sidecar/pyannote-sidecar-v2.tgz"));
}

}  // namespace
}  // namespace ferrowhistle::models
