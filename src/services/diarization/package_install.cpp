/*
 * Tells whether a runtime folder is usable and builds one from an archive. The install runs in a
 * fixed order: hash, unpack into a sibling folder, find the runtime tree, write the marker, swap.
 * The old runtime is not touched before the swap, so an earlier failure leaves it working. The
 * marker written here is what sidecar_runtime_exists later compares with the accepted digest. A
 * failure up to the end of verification is reported as ArchiveRejected, a later one as
 * NotInstalled.
 */
#include "services/diarization/package_install.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/child_process.h"
#include "services/models/sha256_file.h"
#include "util/text_case.h"
#include "util/trim.h"
#include "util/uuid.h"

namespace ferrowhistle::diarization {
namespace fs = std::filesystem;
namespace {

using platform::ChildCommand;
using platform::run_to_end;
using platform::stderr_detail;

// Closes the file on every way out of the install. It must stay the single owner, since a copy
// would close the same descriptor a second time.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Errors are dropped so that a failed clean-up does not hide the failure that led to it.
void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

// A missing marker reads as empty text. Trimming takes off the line end that write_marker adds.
std::string read_marker(const fs::path& folder) {
  std::ifstream in(folder / kInstallMarkerName, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return std::string(text::trim_white_space(std::move(text).str()));
}

bool write_marker(const fs::path& folder, std::string_view digest) {
  std::ofstream out(folder / kInstallMarkerName, std::ios::binary | std::ios::trunc);
  out << digest << '\n';
  // Flushing before the test brings a write error, such as a full disk, into the stream's state;
  // at closing it would go unseen.
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace

SidecarRuntime sidecar_runtime_paths(const fs::path& folder) {
  return {folder / ".venv-pyannote4" / "bin" / "python", folder / "scripts" / "try_pyannote_diarization.py"};
}

bool sidecar_runtime_files_exist(const fs::path& folder) {
  const SidecarRuntime runtime = sidecar_runtime_paths(folder);
  std::error_code error;
  if (!fs::exists(fs::status(runtime.python_path, error))) return false;
  return fs::exists(fs::status(runtime.runner_script, error));
}

bool sidecar_runtime_exists(const fs::path& folder, std::string_view expected_sha256) {
  // The empty digest has to be refused before the comparison, because a folder without a marker
  // reads as empty and would match it.
  if (expected_sha256.empty() || !sidecar_runtime_files_exist(folder)) return false;
  return text::ascii_iequals(read_marker(folder), expected_sha256);
}

std::expected<void, PackageInstallFailure> install_speaker_label_package(const fs::path& archive,
                                                                         const fs::path& runtime_folder,
                                                                         std::string_view expected_sha256,
                                                                         const InstallTools& tools) {
  const auto rejected = [](std::string reason) {
    return std::unexpected(PackageInstallFailure{PackageFailureKind::ArchiveRejected, std::move(reason)});
  };
  const auto not_installed = [](std::string reason) {
    return std::unexpected(PackageInstallFailure{PackageFailureKind::NotInstalled, std::move(reason)});
  };
  // 1. Verify.
  Descriptor file{::open(archive.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) {
    return rejected("Speaker labeling download could not be verified: open failed: " +
                    std::string(std::strerror(errno)));
  }
  auto digest = models::sha256_descriptor(file.fd);
  if (!digest) return rejected("Speaker labeling download could not be verified: read failed: " + digest.error());
  if (expected_sha256.empty() || !text::ascii_iequals(*digest, expected_sha256)) {
    return rejected("Speaker labeling download failed its integrity check (sha256 " + *digest + ")");
  }
  // tar shares this descriptor's read position, so it must be back at the start; from the end of
  // the file tar would get no data.
  if (::lseek(file.fd, 0, SEEK_SET) != 0) {
    return rejected("Speaker labeling download could not be verified: read failed: " +
                    std::string(std::strerror(errno)));
  }

  // 2. The parent that holds the runtime and the temporary folder.
  const fs::path parent = runtime_folder.parent_path();
  // A bare name such as "runtime" has no parent, and a path ending in "/" has no file name;
  // neither leaves a place for the sibling folder.
  if (parent.empty() || runtime_folder.filename().empty()) {
    return not_installed(std::string("Invalid Pyannote sidecar install path"));
  }
  std::error_code error;
  fs::create_directories(parent, error);
  if (error) return not_installed("Failed to create Pyannote sidecar directory: " + error.message());

  // 3. A fresh temporary folder.
  std::string id;
  try {
    id = uuid::new_v4();
  } catch (const std::exception& failure) {
    return not_installed("Failed to create Pyannote temp install dir: " + std::string(failure.what()));
  }
  // Placed beside the runtime folder so that the closing rename normally stays on one file system,
  // which rename needs.
  const fs::path temporary = parent / (".pyannote-install-" + id);
  // symlink_status looks at the entry itself, so a link that leads nowhere is found and removed
  // too.
  if (fs::exists(fs::symlink_status(temporary, error))) {
    fs::remove_all(temporary, error);
    if (error) return not_installed("Failed to reset Pyannote temp install dir: " + error.message());
  }
  fs::create_directory(temporary, error);
  if (error) return not_installed("Failed to create Pyannote temp install dir: " + error.message());

  // 4. Unpack what was hashed: tar reads the same open file on its standard input.
  ChildCommand command;
  command.arguments = {tools.tar.string(), "-xzf", "-", "-C", temporary.string()};
  command.input_descriptor = file.fd;
  auto tar = run_to_end(command);
  if (!tar) return not_installed("Failed to extract Pyannote sidecar archive: " + tar.error());
  // tar ran but reported an error, so whatever it unpacked is incomplete and is thrown away.
  if (!tar->exit.success()) {
    remove_quietly(temporary);
    return not_installed("Failed to extract Pyannote sidecar archive: " + stderr_detail(tar->error_output));
  }

  // 5. Where the runtime tree is.
  fs::path located;
  // Two layouts are accepted: scripts/ and the Python environment at the top of the archive, or
  // both inside one pyannote-sidecar folder.
  if (sidecar_runtime_files_exist(temporary)) {
    located = temporary;
  } else if (sidecar_runtime_files_exist(temporary / kPackageNestedFolder)) {
    located = temporary / kPackageNestedFolder;
  } else {
    remove_quietly(temporary);
    return not_installed(std::string("Speaker labeling package did not contain the current runtime files"));
  }
  // The marker goes in before the swap, so the folder appears at its final path already marked and
  // is not seen there half installed.
  if (!write_marker(located, *digest)) {
    remove_quietly(temporary);
    return not_installed("Failed to install Pyannote sidecar: could not record the verified package");
  }

  // 6. Swap it into place.
  if (fs::exists(fs::symlink_status(runtime_folder, error))) {
    fs::remove_all(runtime_folder, error);
    if (error) return not_installed("Failed to replace existing Pyannote sidecar: " + error.message());
  }
  fs::rename(located, runtime_folder, error);
  if (error) return not_installed("Failed to install Pyannote sidecar: " + error.message());
  // In the nested layout only the inner folder was moved and the emptied outer one is left to
  // remove; in the flat layout the rename took the temporary folder itself.
  if (fs::exists(fs::symlink_status(temporary, error))) remove_quietly(temporary);
  return {};
}

}  // namespace ferrowhistle::diarization
