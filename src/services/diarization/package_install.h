#pragma once
// The speaker-label package: what makes a runtime folder usable, and the installation of a
// package archive into a runtime folder (verified against the configured digest, unpacked with the
// system tar into a temporary folder beside it, then swapped into place).
//
// A runtime folder only counts when it carries the marker written by a verified install with the
// digest this build accepts, so a folder that nobody verified (or that another build verified
// against another digest) never gets run.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace ferrowhistle::diarization {

inline constexpr std::string_view kPackageArchiveName = "pyannote-sidecar-v2.tgz";
inline constexpr std::string_view kPackageNestedFolder = "pyannote-sidecar";
inline constexpr std::string_view kInstallMarkerName = ".ferrowhistle-package-sha256";

struct SidecarRuntime {
  std::filesystem::path python_path;    // .venv-pyannote4/bin/python
  std::filesystem::path runner_script;  // scripts/try_pyannote_diarization.py
};

SidecarRuntime sidecar_runtime_paths(const std::filesystem::path& folder);
// Both files resolve (a link that leads nowhere counts as missing).
bool sidecar_runtime_files_exist(const std::filesystem::path& folder);
// Both files, and the install marker holding expected_sha256 (any letter case); false when no
// digest is configured.
bool sidecar_runtime_exists(const std::filesystem::path& folder, std::string_view expected_sha256);

struct InstallTools {
  std::filesystem::path tar = "/usr/bin/tar";
};

// Why an install failed: the archive could not be read or is not the verified package (a new
// download may mend it), or the verified package could not be unpacked and put in place.
enum class PackageFailureKind { ArchiveRejected, NotInstalled };
struct PackageInstallFailure {
  PackageFailureKind kind = PackageFailureKind::NotInstalled;
  std::string reason;  // the full message, for the log
};

// Blocks for the whole install. The archive is only read: it is hashed and unpacked from one open
// descriptor, so what is unpacked is what was verified.
std::expected<void, PackageInstallFailure> install_speaker_label_package(const std::filesystem::path& archive,
                                                                         const std::filesystem::path& runtime_folder,
                                                                         std::string_view expected_sha256,
                                                                         const InstallTools& tools = {});

}  // namespace ferrowhistle::diarization
