// Installing a speaker-label package archive made with the system tar.
#include "services/diarization/package_install.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "package_fixture.h"
#include "platform/child_process.h"
#include "support/temp_folder.h"
#include "util/text_case.h"

namespace ferrowhistle::diarization {
namespace {

namespace fs = std::filesystem;
using platform::stderr_detail;
using testing::ArchiveShape;

// Fields not set here keep their defaults, so the package includes the runner, has no filler and
// is not padded.
ArchiveShape nested_shape(bool nested) {
  ArchiveShape shape;
  shape.nested = nested;
  return shape;
}

ArchiveShape without_runner() {
  ArchiveShape shape;
  shape.tree.runner = false;
  return shape;
}

// The download folder and the sidecars folder do not exist when a test starts. A test can
// therefore tell from the parent folder whether the installer got as far as writing there.
class PackageInstallTest : public ::testing::Test {
 protected:
  // Entries of the runtime folder's parent, for checking that no temporary folder was left.
  std::vector<std::string> parent_entries() const {
    std::vector<std::string> names;
    // A missing parent gives the same empty list as an empty one. The names are sorted because
    // directory_iterator promises no order.
    if (!fs::exists(parent_)) return names;
    for (const auto& entry : fs::directory_iterator(parent_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Must stay the first member: the paths below are initialised from it, in order of declaration.
  test::TempFolder temp_;
  const fs::path archive_ = temp_.path() / "download" / "pyannote-sidecar-v2.tgz";
  const fs::path parent_ = temp_.path() / "data" / "sidecars";
  const fs::path runtime_ = parent_ / "pyannote";
};

TEST_F(PackageInstallTest, RuntimeAtTopLevelOrNestedBecomesTheRuntimeFolder) {
  // Both passes share one runtime folder, so the nested package is installed over the runtime that
  // the first pass left there.
  for (const bool nested : {false, true}) {
    SCOPED_TRACE(nested ? "nested" : "top level");
    const std::string digest = testing::make_package_archive(archive_, nested_shape(nested));
    // Letter case of the configured digest does not matter.
    const auto installed = install_speaker_label_package(archive_, runtime_, text::uppercase_full(digest));
    ASSERT_TRUE(installed) << installed.error().reason;
    // The install was given the digest in upper case and this check gets it in lower case, so the
    // two spellings must count as equal.
    EXPECT_TRUE(sidecar_runtime_exists(runtime_, digest));
    EXPECT_TRUE(fs::exists(runtime_ / "scripts" / "try_pyannote_diarization.py"));
    EXPECT_FALSE(fs::exists(runtime_ / "pyannote-sidecar"));
    EXPECT_EQ(parent_entries(), std::vector<std::string>{"pyannote"});
    EXPECT_TRUE(fs::exists(archive_));  // the archive is the caller's business
  }
}

TEST_F(PackageInstallTest, VerificationFailuresTouchNothing) {
  const std::string digest = testing::make_package_archive(archive_);
  // A well-formed digest of 64 hex letters that is not the archive's, so the refusal comes from
  // the comparison and not from the digest's form.
  const std::string other(64, 'a');
  auto result = install_speaker_label_package(archive_, runtime_, other);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, PackageFailureKind::ArchiveRejected);
  EXPECT_EQ(result.error().reason, "Speaker labeling download failed its integrity check (sha256 " + digest + ")");

  // A truncated download fails the same check.
  fs::resize_file(archive_, fs::file_size(archive_) - 100);
  result = install_speaker_label_package(archive_, runtime_, digest);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, PackageFailureKind::ArchiveRejected);
  EXPECT_TRUE(result.error().reason.starts_with("Speaker labeling download failed its integrity check (sha256 "));

  // Without a configured digest nothing is accepted.
  result = install_speaker_label_package(archive_, runtime_, "");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, PackageFailureKind::ArchiveRejected);

  // A file that cannot be opened is the same kind of failure as a mismatch, but its reason carries
  // the system's error text in place of a digest.
  result = install_speaker_label_package(temp_.path() / "missing.tgz", runtime_, digest);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, PackageFailureKind::ArchiveRejected);
  EXPECT_EQ(result.error().reason,
            "Speaker labeling download could not be verified: open failed: No such file or directory");
  // Checked after all four refusals: even the parent folder is not created until the archive has
  // been verified.
  EXPECT_FALSE(fs::exists(parent_));
}

TEST_F(PackageInstallTest, ArchiveWithoutRunnerKeepsTheOldRuntime) {
  testing::make_runtime_tree(runtime_);
  // The marker is not part of a package, so finding it afterwards shows that the old folder is
  // still in place.
  std::ofstream(runtime_ / "old-marker") << "old";
  const std::string digest = testing::make_package_archive(archive_, without_runner());
  const auto result = install_speaker_label_package(archive_, runtime_, digest);
  ASSERT_FALSE(result);
  // The digest matches here, so the archive itself is accepted; the refusal comes from its
  // contents and has a different kind.
  EXPECT_EQ(result.error().kind, PackageFailureKind::NotInstalled);
  EXPECT_EQ(result.error().reason, "Speaker labeling package did not contain the current runtime files");
  EXPECT_TRUE(fs::exists(runtime_ / "old-marker"));
  EXPECT_EQ(parent_entries(), std::vector<std::string>{"pyannote"});
}

TEST_F(PackageInstallTest, InstallReplacesAnOlderRuntime) {
  testing::make_runtime_tree(runtime_);
  std::ofstream(runtime_ / "old-marker") << "old";
  const std::string digest = testing::make_package_archive(archive_, nested_shape(true));
  ASSERT_TRUE(install_speaker_label_package(archive_, runtime_, digest));
  // The old folder is replaced as a whole. Unpacking over it would have left the marker behind.
  EXPECT_FALSE(fs::exists(runtime_ / "old-marker"));
  EXPECT_TRUE(sidecar_runtime_exists(runtime_, digest));
}

TEST_F(PackageInstallTest, TarFailures) {
  // A file that is not gzip but has the expected digest.
  fs::create_directories(archive_.parent_path());
  // The digest is taken from these very bytes, so the integrity check passes and the failure has
  // to come from extraction.
  std::ofstream(archive_) << "not an archive at all";
  const std::string digest = testing::file_sha256(archive_);
  auto result = install_speaker_label_package(archive_, runtime_, digest);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, PackageFailureKind::NotInstalled);
  EXPECT_TRUE(result.error().reason.starts_with("Failed to extract Pyannote sidecar archive: "))
      << result.error().reason;
  // The real tar explains itself on stderr, so its text must reach the reason instead of the
  // fallback wording.
  EXPECT_NE(result.error().reason, "Failed to extract Pyannote sidecar archive: unknown error");
  EXPECT_TRUE(parent_entries().empty());

  // A tool that fails without a word.
  result = install_speaker_label_package(archive_, runtime_, digest, {.tar = "/bin/false"});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().reason, "Failed to extract Pyannote sidecar archive: unknown error");
  EXPECT_TRUE(parent_entries().empty());

  // Here the tool cannot even be started, and the reason is the system's error text because there
  // is no stderr to quote.
  result = install_speaker_label_package(archive_, runtime_, digest, {.tar = temp_.path() / "no-tar"});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().reason, "Failed to extract Pyannote sidecar archive: No such file or directory");
}

TEST_F(PackageInstallTest, WhatCountsAsARuntime) {
  const std::string digest(64, 'b');
  EXPECT_FALSE(sidecar_runtime_files_exist(runtime_));
  testing::make_runtime_tree(runtime_);
  EXPECT_TRUE(sidecar_runtime_files_exist(runtime_));
  // Not verified by an install: never run.
  EXPECT_FALSE(sidecar_runtime_exists(runtime_, digest));
  std::ofstream(runtime_ / ".ferrowhistle-package-sha256") << std::string(64, 'c') << "\n";
  EXPECT_FALSE(sidecar_runtime_exists(runtime_, digest));
  // Opening the stream again truncates the file, so this digest replaces the earlier one. 64 times
  // 'B' matches 64 times 'b', and the line's newline is not counted as part of the digest.
  std::ofstream(runtime_ / ".ferrowhistle-package-sha256") << std::string(64, 'B') << "\n";
  EXPECT_TRUE(sidecar_runtime_exists(runtime_, digest));
  // An empty digest matches no runtime, even one with a valid digest file.
  EXPECT_FALSE(sidecar_runtime_exists(runtime_, ""));

  // A python link that leads nowhere does not count.
  const fs::path python = sidecar_runtime_paths(runtime_).python_path;
  fs::remove(python);
  // The link itself exists but its target does not, so the check has to follow the link.
  fs::create_symlink(temp_.path() / "gone" / "python3", python);
  EXPECT_FALSE(sidecar_runtime_files_exist(runtime_));
  EXPECT_FALSE(sidecar_runtime_exists(runtime_, digest));
}

TEST(StderrDetail, LastLineOfTrimmedText) {
  // Trailing newlines are trimmed before the last line is picked; otherwise the result here would
  // be empty.
  EXPECT_EQ(stderr_detail("tar: x: Cannot open\ntar: Error is not recoverable: exiting now\n\n"),
            "tar: Error is not recoverable: exiting now");
  EXPECT_EQ(stderr_detail("one line\r\n"), "one line");
  EXPECT_EQ(stderr_detail(" \n\t"), "unknown error");
  EXPECT_EQ(stderr_detail(""), "unknown error");
  // The byte 0xff never occurs in UTF-8 and is replaced by U+FFFD, whose encoding is EF BF BD.
  EXPECT_EQ(stderr_detail("bad \xff byte"), "bad \xef\xbf\xbd byte");
}

}  // namespace
}  // namespace ferrowhistle::diarization
