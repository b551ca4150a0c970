/*
 * Checks a release feed for a version newer than the running one, and installs a signed release
 * over the program's own folder. An install starts from the manifest and signature the offer
 * carries and verifies them itself, so it does not lean on an earlier check. Its order matters:
 * versions and the folder are tested before anything is fetched, the digest before anything is
 * unpacked, and the unpacked folder before it is exchanged with the program's. A step that fails
 * ends the install with its error, while a scope object clears the files beside the program.
 */
#include "services/updates/feed_updater.h"

#include <fmt/format.h>
#include <unistd.h>

#include "core/log.h"
#include "services/models/sha256_file.h"
#include "services/updates/folder_exchange.h"
#include "services/updates/program_folder.h"
#include "services/updates/update_feed.h"
#include "services/updates/update_manifest.h"

namespace ferrowhistle::updates {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::updater"};

constexpr std::string_view kSignatureMismatch = "The update's signature does not match; nothing was installed.";

// Keeps the feed's body, refusing more than kMaxFeedBytes.
class FeedReceiver : public models::HttpReceiver {
 public:
  // Accepts any status, so that check() can name the number in its error.
  bool on_head(const models::HttpResponseHead& head) override {
    status = head.status;
    return true;
  }
  // Tests the sum before appending, so the body never grows past the limit: with 1,048,000 bytes
  // held, a chunk of 576 just fits and one of 577 is refused whole. The flag lets check() tell
  // this refusal from a network error.
  bool on_chunk(std::span<const char> bytes) override {
    if (body.size() + bytes.size() > kMaxFeedBytes) {
      oversized = true;
      return false;
    }
    body.append(bytes.data(), bytes.size());
    return true;
  }

  long status = 0;
  std::string body;
  bool oversized = false;
};

// The install's files beside the program: the archive goes however the install ends, and the
// unpacked folder too unless a failed exchange holds it back for the next start.
struct InstallFiles {
  std::filesystem::path archive;
  std::filesystem::path folder;
  // After the exchange the folder's name may lead to the old version, the only copy that can be
  // put back, so a failed exchange sets this.
  bool keep_folder = false;

  InstallFiles(std::filesystem::path archive_file, std::filesystem::path unpacked)
      : archive(std::move(archive_file)), folder(std::move(unpacked)) {}
  InstallFiles(const InstallFiles&) = delete;
  InstallFiles& operator=(const InstallFiles&) = delete;
  // Paths that do not exist are no error to remove_all, so this serves an install that ended
  // before its download as well as one whose folder is already gone.
  ~InstallFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(archive, ignored);
    if (!keep_folder) std::filesystem::remove_all(folder, ignored);
  }
};

}  // namespace

models::HttpOptions feed_http_options() {
  models::HttpOptions options;
  options.connect_timeout = std::chrono::seconds(15);
  options.slow_window = std::chrono::seconds(30);
  options.min_bytes_per_second = 1;
  options.deadline = std::chrono::seconds(60);
  return options;
}

// At the lowest rate, two hours bring 1024 × 7200 = 7,372,800 bytes; a larger archive needs a
// faster connection to end before the deadline.
models::HttpOptions archive_http_options() {
  models::HttpOptions options;
  options.connect_timeout = std::chrono::seconds(30);
  options.slow_window = std::chrono::seconds(120);
  options.min_bytes_per_second = 1024;
  options.deadline = std::chrono::hours(2);
  return options;
}

FeedUpdater::FeedUpdater(UpdateSource source, std::string running_version, std::filesystem::path program,
                         UpdaterSettings settings)
    : source_(std::move(source)),
      running_version_(std::move(running_version)),
      program_(std::move(program)),
      settings_(std::move(settings)) {}

bool FeedUpdater::configured() const { return source_.configured(); }

std::expected<std::optional<platform::AvailableUpdate>, std::string> FeedUpdater::check() {
  if (!configured()) {
    // exchange() returns the value before it, so the log gets this once per updater, while the
    // caller gets the error every time.
    if (!said_unconfigured_.exchange(true)) kLog.info("Update check: {}", platform::kNoUpdateSource);
    return std::unexpected(std::string(platform::kNoUpdateSource));
  }
  if (!models::url_allowed(source_.feed, settings_.feed)) {
    return std::unexpected(std::string("The update feed address is not an https address."));
  }
  FeedReceiver receiver;
  const auto fetched = models::http_get(source_.feed, {{"Accept", "application/json"}}, receiver, settings_.feed);
  // Comes before the test of the fetch itself, so that a body refused for its size is not reported
  // as an unreachable feed.
  if (receiver.oversized) return std::unexpected(std::string("The update feed is larger than an update feed can be."));
  if (!fetched) {
    if (fetched.error().timed_out) return std::unexpected(std::string("The update feed did not answer in time."));
    return std::unexpected("The update feed could not be reached: " + fetched.error().text);
  }
  if (receiver.status != 200) {
    return std::unexpected(fmt::format("The update feed answered with status {}.", receiver.status));
  }
  auto release = parse_update_feed(receiver.body, feed_platform(), *source_.public_key);
  if (!release) return std::unexpected("The update feed is not usable: " + release.error());
  const auto order = compare_versions(release->version, running_version_);
  if (!order) return std::unexpected("The running version " + running_version_ + " cannot be compared.");
  // The order is the release's against the running version's: zero or less means nothing newer,
  // which is an empty success and not an error.
  if (*order <= 0) {
    kLog.info("Update check: {} is the newest version", running_version_);
    return std::nullopt;
  }
  kLog.info("Update check: version {} is available (running {})", release->version, running_version_);
  return std::optional<platform::AvailableUpdate>(std::move(*release));
}

std::expected<void, std::string> FeedUpdater::download_and_install(
    const platform::AvailableUpdate& update, const std::function<void(const platform::UpdateEvent&)>& on_event) {
  if (!configured()) return std::unexpected(std::string(platform::kNoUpdateSource));
  // Sets the flag and reads its old value in one step, so of two simultaneous calls one goes on.
  // The other returns here, before the reset below, and so cannot clear the flag of the install at
  // work.
  if (installing_.exchange(true)) return std::unexpected(std::string("An update is already being installed."));
  auto result = install(update, on_event);
  installing_ = false;
  if (!result) kLog.warn("Update to {} failed: {}", update.version, result.error());
  return result;
}

// Goes by name alone: for a folder /opt/app, both /opt/.app-update-4711 and
// /opt/.app-update-4711.tar.gz go, while the record /opt/.app-exchange lacks the prefix and stays.
// If the parent folder cannot be opened, the loop has no entries and nothing is removed.
void FeedUpdater::remove_install_leftovers() const {
  const std::filesystem::path folder = program_.parent_path();
  // The root folder is its own parent, so there is no place beside it to search.
  if (folder.empty() || folder.parent_path() == folder) return;
  const std::string prefix = update_folder_prefix(folder);
  // A version an unfinished exchange holds stays until a start has settled it.
  const auto record = read_exchange_record(folder);
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder.parent_path(), ignored)) {
    if (!entry.path().filename().string().starts_with(prefix)) continue;
    if (record && entry.path() == record->held) continue;
    kLog.info("Update: removing {}, left by an install that did not finish", entry.path().string());
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

std::expected<void, std::string> FeedUpdater::install(
    const platform::AvailableUpdate& update, const std::function<void(const platform::UpdateEvent&)>& on_event) {
  // The manifest's words alone count: the version, size and digest the release key signed.
  auto release = verify_release_manifest(update.manifest, update.signature, *source_.public_key, feed_platform());
  if (!release) {
    if (release.error().unsigned_manifest) return std::unexpected(std::string(kSignatureMismatch));
    return std::unexpected(fmt::format("The update is not usable: {}; nothing was installed.", release.error().what));
  }
  // The manifest of an older release can carry a valid signature too, so the signature alone would
  // not stop a step back to it. A version that cannot be compared is refused as well.
  const auto order = compare_versions(release->version, running_version_);
  if (!order || *order <= 0) {
    return std::unexpected(
        fmt::format("Version {} is not newer than the running {}.", release->version, running_version_));
  }
  const std::filesystem::path folder = program_.parent_path();
  if (folder.empty() || folder.parent_path() == folder || program_.filename().empty()) {
    return std::unexpected("The program's folder cannot be found from " + program_.string());
  }
  // Asked before the download, so that a folder with foreign files in it is refused before
  // anything is fetched.
  if (auto own = check_program_folder(folder); !own) return own;
  // Beside the program, on the same file system, so that the exchange is one rename.
  const std::string stem = fmt::format("{}{}", update_folder_prefix(folder), ::getpid());
  // Both names begin with the update prefix, so if this process dies, a later sweep finds them.
  const std::filesystem::path archive = folder.parent_path() / (stem + ".tar.gz");
  const std::filesystem::path fresh = folder.parent_path() / stem;
  // Has to run before this install creates its own files, which have the same prefix and would be
  // swept away too.
  remove_install_leftovers();
  InstallFiles files{archive, fresh};
  std::error_code ignored;

  // The download works with the signed version and size in place of the feed's; the other fields
  // pass as they came.
  platform::AvailableUpdate signed_update = update;
  signed_update.version = release->version;
  signed_update.size = release->size;
  kLog.info("Update: downloading {} ({} bytes)", release->version, release->size);
  if (auto downloaded = download_archive(signed_update, archive, settings_.archive, settings_.limits, on_event);
      !downloaded) {
    return downloaded;
  }
  // Compared before unpacking, so no entry of an archive that differs from the signed digest is
  // ever written out. A digest that could not be computed counts as a mismatch.
  if (const auto digest = models::sha256_file(archive); !digest || *digest != release->sha256) {
    return std::unexpected(
        std::string("The update archive is not the one its signature names; nothing was installed."));
  }
  if (auto unpacked = unpack_archive(archive, fresh, settings_.limits); !unpacked) return unpacked;
  const std::filesystem::path new_program = fresh / program_.filename();
  // symlink_status does not follow links, so a link under the program's name is refused even if it
  // leads to an executable.
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(new_program, ignored)) ||
      ::access(new_program.c_str(), X_OK) != 0) {
    return std::unexpected("The update holds no program named " + program_.filename().string() + ".");
  }
  // The new folder must be one the next update may replace as well; and the old one may have
  // gained something foreign while the archive came.
  if (auto own = check_program_folder(fresh); !own) {
    return std::unexpected(
        fmt::format("The update does not list its own files in {}; nothing was installed.", kProgramFilesList));
  }
  if (auto own = check_program_folder(folder); !own) return own;
  if (auto exchanged = exchange_program_folder(folder, fresh, program_.filename().string(), release->version,
                                               settings_.start_deadline, settings_.observe_exchange);
      !exchanged) {
    // The exchange removed what it could; what it holds back stays for the next start.
    files.keep_folder = true;
    return exchanged;
  }
  kLog.info("Update: version {} installed in {}", release->version, folder.string());
  return {};
}

}  // namespace ferrowhistle::updates
