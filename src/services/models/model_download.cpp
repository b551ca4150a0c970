/*
 * Fetches one model file into a partial file and renames it onto the destination once its SHA-256
 * digest matches. download_model_asset checks the request, fills one Job and walks the mirrors in
 * order. Each run_attempt measures the partial, asks for the rest, lets a BodyWriter append what
 * arrives, and passes the outcome to finish_partial_download. A FinishKind carries each outcome
 * back to the loop, which retries, moves to the next mirror or gives up. The partial and its saved
 * validator on disk are the state that lets a later attempt, or a later call, resume.
 */
#include "services/models/model_download.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <thread>
#include <vector>

#include "core/log.h"
#include "services/models/download_status.h"
#include "services/models/model_catalog.h"
#include "services/models/partial_file.h"
#include "services/models/sha256_file.h"
#include "util/number_text.h"
#include "util/trim.h"

namespace ferrowhistle::models {
namespace fs = std::filesystem;
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::model_catalog"};
// The least time between two progress reports of a response body, so small chunks do not flood the
// shell: about ten reports a second at most.
constexpr std::chrono::milliseconds kProgressInterval{100};

std::string optional_text(const std::optional<std::uint64_t>& value) {
  return value ? fmt::format("Some({})", *value) : std::string("None");
}

// The whole text must be one decimal number that fits 64 bits. "200" gives 200, while an empty
// text, "200x", "-1", "*" and an overflowing number give nothing, so callers treat a malformed
// header like an absent one.
std::optional<std::uint64_t> parse_u64(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> content_length(const HttpResponseHead& head) {
  const auto value = head.header("content-length");
  return value ? parse_u64(text::trim_white_space(*value)) : std::nullopt;
}

// "bytes 100-199/200": the total after the last "/".
std::optional<std::uint64_t> content_range_total(const HttpResponseHead& head) {
  const auto value = head.header("content-range");
  if (!value) return std::nullopt;
  const auto slash = value->rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  return parse_u64(text::trim_white_space(value->substr(slash + 1)));
}

// "bytes 100-199/200": the first byte, when the header has that form.
std::optional<std::uint64_t> content_range_start(const HttpResponseHead& head) {
  const auto value = head.header("content-range");
  if (!value) return std::nullopt;
  std::string_view text = text::trim_white_space(*value);
  if (!text.starts_with("bytes")) return std::nullopt;
  text = text::trim_white_space(text.substr(5));
  const auto dash = text.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  return parse_u64(text.substr(0, dash));
}

// The length a 416 answer names: "bytes */N" (white space allowed after "bytes").
std::optional<std::uint64_t> unsatisfied_range_length(const HttpResponseHead& head) {
  const auto value = head.header("content-range");
  if (!value) return std::nullopt;
  std::string_view text = text::trim_white_space(*value);
  if (!text.starts_with("bytes")) return std::nullopt;
  text = text::trim_white_space(text.substr(5));
  if (!text.starts_with("*/")) return std::nullopt;
  return parse_u64(text.substr(2));
}

// Divides in double because a float cannot hold every byte count of a file this large. 50 of 200
// bytes gives 0.25; a total of zero gives 0 instead of a division by zero.
float fraction(std::uint64_t downloaded, std::uint64_t total) {
  if (total == 0) return 0.0f;
  return static_cast<float>(static_cast<double>(downloaded) / static_cast<double>(total));
}

// A rename lives in the folder, not in the file, so the folder itself needs an fsync for the new
// name to survive a power loss. This is best effort: a failure here does not undo a finished
// download.
void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// What one download works with; shared by its attempts.
struct Job {
  // The shell, request and settings are borrowed, so a Job must not outlive the
  // download_model_asset call that builds it.
  platform::Shell& shell;
  const DownloadRequest& request;
  const DownloadSettings& settings;
  std::string digest;
  std::string_view kind_label;
  fs::path partial;
  std::optional<std::uint64_t> expected_size;  // exact, when configured

  // The byte count no partial or body may exceed: the configured size when there is one, else the
  // general ceiling.
  std::uint64_t size_limit() const { return expected_size.value_or(kMaxUnsizedDownloadBytes); }

  // Asks about the destination's folder. Nothing means the figure is unknown, either because no
  // probe is set or because the probe failed.
  std::optional<std::uint64_t> free_space() const {
    if (!settings.free_space) return std::nullopt;
    return settings.free_space(request.destination.parent_path());
  }

  // The failure for want of room for `needed` more bytes; the log keeps the exact figures.
  FinishResult no_disk_space(std::optional<std::uint64_t> needed, std::optional<std::uint64_t> available) const {
    const auto bytes = [](const std::optional<std::uint64_t>& value) {
      return value ? std::to_string(*value) : std::string("unknown");
    };
    kLog.warn("Not enough disk space: {} bytes needed, {} available", bytes(needed), bytes(available));
    return {FinishKind::NoDiskSpace,
            no_disk_space_sentence(request.file_name, request.destination.parent_path(), needed, available)};
  }

  // The failure when the folder lacks room for the rest of a file of `total` bytes.
  std::optional<FinishResult> lacking_space(std::uint64_t total, std::uint64_t present) const {
    // This test also keeps the unsigned subtraction below from wrapping when the partial is
    // already as long as the file, and it lets an unknown total, passed as 0, through.
    if (total <= present) return std::nullopt;
    const auto available = free_space();
    // Only a known shortage stops the download; an unknown figure lets it go on, and the write
    // itself then reports a full disk. With a total of 1000, 400 present and 500 free, 600 bytes
    // are needed and the result is a failure.
    if (!available || *available >= total - present) return std::nullopt;
    return no_disk_space(total - present, available);
  }

  void progress(std::uint64_t downloaded, std::optional<std::uint64_t> total, std::string status, float value) const {
    report_download_progress(shell, downloaded, total, std::move(status), request.step, value, settings.now());
  }
};

// Receives one response into the partial file.
class BodyWriter final : public HttpReceiver {
 public:
  // One writer serves one attempt. A resume_from of 0 means a fresh download; above 0 it is the
  // length of the partial, and the saved validator is then set.
  BodyWriter(const Job& job, std::uint64_t resume_from, std::optional<std::string> saved_validator)
      : job_(job), resume_from_(resume_from), saved_validator_(std::move(saved_validator)) {}
  // Covers a writer destroyed without an explicit close_file; after one the descriptor is already
  // -1 and this does nothing.
  ~BodyWriter() override { close_file(); }

  // Decides from the status whether the body continues the partial or replaces it, and opens the
  // file to match. On false, either failure_ holds the reason or already_complete_ is set, and
  // run_attempt reads those rather than the client's error.
  bool on_head(const HttpResponseHead& head) override {
    head_seen_ = true;
    bool resuming = resume_from_ > 0;
    if (resuming) {
      if (head.status == 206) {
        if (!accept_partial_content(head)) return false;
        // The Content-Length of a 206 counts only the part being sent. For "bytes 100-199/200" it
        // would be 100, while the whole file has 200 bytes, so the total comes from Content-Range.
        total_ = content_range_total(head);
      } else if (head.status == 416) {
        handle_unsatisfiable(head);
        return false;
      } else if (head.status >= 400) {
        // An error status leaves the partial alone, so the next attempt can still resume from it.
        failure_ = fmt::format("Connection failed: HTTP status {}", head.status);
        return false;
      } else {
        // Any other status carries the whole file from byte 0, so appending it would corrupt the
        // partial. From here on the response is handled as a fresh download.
        kLog.warn("Server did not support resume (status {}), restarting download", head.status);
        resuming = false;
      }
    } else if (head.status >= 400) {
      failure_ = fmt::format("Connection failed: HTTP status {}", head.status);
      return false;
    }
    if (!resuming) total_ = content_length(head);
    // The size and space checks come before the open, so a refused response writes no byte.
    if (total_ && !acceptable_total(*total_)) return false;
    if (auto lacking = job_.lacking_space(total_.value_or(0), resuming ? resume_from_ : 0)) {
      fail(lacking->kind, std::move(lacking->error));
      return false;
    }
    if (!resuming) save_validator(job_.partial, response_validator(head));
    kLog.info("Download started, total_size: {}, resuming: {}, offset: {}", optional_text(total_), resuming,
              resuming ? resume_from_ : 0);
    // Appending has no O_CREAT, because a resume needs the partial that was measured earlier; if
    // it has vanished, the open fails instead of starting a file with its beginning missing. A
    // fresh download truncates whatever is there.
    const int flags = resuming ? (O_WRONLY | O_APPEND | O_CLOEXEC) : (O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
    fd_ = ::open(job_.partial.c_str(), flags, 0666);
    if (fd_ < 0) {
      failure_ = resuming ? fmt::format("Failed to open partial file: {}", std::strerror(errno))
                          : fmt::format("Failed to create local speech asset file: {}", std::strerror(errno));
      return false;
    }
    // Counts from the start of the file, not of this response, so limits, progress and the final
    // length check all compare whole-file figures.
    downloaded_ = resuming ? resume_from_ : 0;
    last_progress_ = job_.settings.now();
    return true;
  }

  bool on_chunk(std::span<const char> bytes) override {
    // Tested before writing, so excess bytes never reach the disk. With a limit of 1000 and 900
    // bytes stored, a chunk of 200 would reach 1100, which removes the partial and ends the
    // transfer. This also bounds a body whose length was not announced.
    if (downloaded_ + bytes.size() > job_.size_limit()) {
      remove_partial(job_.partial);
      fail(FinishKind::WrongSize,
           fmt::format("Server sent more than the expected {} bytes; download stopped", job_.size_limit()));
      return false;
    }
    std::size_t written = 0;
    // write may take fewer bytes than it is given, so the loop goes on from where it stopped; a
    // call interrupted by a signal is simply repeated.
    while (written < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (disk_full(errno)) {
          // What is written stays: the download resumes from it once there is room.
          out_of_space(downloaded_ + written);
        } else {
          failure_ = fmt::format("Failed to write local speech asset data: {}", std::strerror(errno));
        }
        return false;
      }
      written += static_cast<std::size_t>(n);
    }
    // Advances only after the whole chunk is written. The failure path above therefore adds the
    // bytes of the unfinished chunk itself.
    downloaded_ += bytes.size();
    const auto now = job_.settings.now();
    if (now - last_progress_ >= kProgressInterval) {
      if (total_) {
        const float value = fraction(downloaded_, *total_);
        job_.progress(downloaded_, total_, downloading_status(job_.kind_label, downloaded_, *total_, value), value);
      } else {
        job_.progress(downloaded_, std::nullopt, downloading_status(job_.kind_label, downloaded_), 0.0f);
      }
      last_progress_ = now;
    }
    return true;
  }

  // Flushes the file to the disk so that a verified rename never exposes missing data. A disk
  // that filled up meanwhile may only say so here.
  std::optional<std::string> close_file() {
    // A second call finds no open descriptor and reports no error, so the explicit call in
    // run_attempt and the destructor can both run.
    if (fd_ < 0) return std::nullopt;
    std::optional<std::string> error;
    const auto note = [&] {
      // A shortage already recorded by on_chunk is kept, because its figures include the part of
      // the last chunk that was written, which downloaded_ leaves out.
      if (disk_full(errno) && failure_kind_ != FinishKind::NoDiskSpace) out_of_space(downloaded_);
      if (!error) error = fmt::format("Failed to write local speech asset data: {}", std::strerror(errno));
    };
    if (::fsync(fd_) != 0) note();
    if (::close(fd_) != 0) note();
    // Cleared even when close failed: Linux has released the descriptor by then, and a second
    // close could hit a file opened since under the same number.
    fd_ = -1;
    return error;
  }

  bool head_seen() const { return head_seen_; }
  bool already_complete() const { return already_complete_; }
  const std::optional<std::string>& failure() const { return failure_; }
  FinishKind failure_kind() const { return failure_kind_; }
  std::uint64_t downloaded() const { return downloaded_; }
  std::optional<std::uint64_t> total() const { return total_; }

 private:
  void fail(FinishKind kind, std::string text) {
    failure_kind_ = kind;
    failure_ = std::move(text);
  }

  // EDQUOT counts as a full disk too: the user's quota is used up even if the file system has
  // room.
  static bool disk_full(int error) { return error == ENOSPC || error == EDQUOT; }

  void out_of_space(std::uint64_t on_disk) {
    // Falls back to the configured size when the server announced none. With a total of 1000 and
    // 700 bytes on disk, 300 more are needed; with no known total the need stays unknown.
    const auto total = total_ ? total_ : job_.expected_size;
    std::optional<std::uint64_t> needed;
    if (total && *total > on_disk) needed = *total - on_disk;
    auto result = job_.no_disk_space(needed, job_.free_space());
    fail(result.kind, std::move(result.error));
  }

  // The announced total must be the configured size, or stay within the ceiling without one. A
  // server announcing another file is not asked again.
  bool acceptable_total(std::uint64_t total) {
    // A configured size must match exactly, so even a smaller file is refused.
    const bool fits = job_.expected_size ? total == *job_.expected_size : total <= job_.size_limit();
    if (fits) return true;
    remove_partial(job_.partial);
    fail(FinishKind::WrongSize,
         job_.expected_size
             ? fmt::format("Server file is {} bytes, expected {}", total, *job_.expected_size)
             : fmt::format("Server file is {} bytes, more than the {} allowed", total, job_.size_limit()));
    return false;
  }

  // A 206 must continue the very file the partial holds, at the very byte asked for.
  bool accept_partial_content(const HttpResponseHead& head) {
    // Only a start that is present and different counts as a mismatch. Removing the partial makes
    // the next attempt begin at byte 0 instead of meeting the same mismatch again.
    if (const auto start = content_range_start(head); start && *start != resume_from_) {
      remove_partial(job_.partial);
      failure_ = fmt::format("Server resumed at byte {} instead of {}; starting over", *start, resume_from_);
      return false;
    }
    // A 206 without a validator is accepted, since the If-Range header already made the server's
    // partial answer conditional on the saved one.
    if (const auto validator = response_validator(head); validator && validator != saved_validator_) {
      remove_partial(job_.partial);
      failure_ = "Server file changed since the partial download; starting over";
      return false;
    }
    return true;
  }

  void handle_unsatisfiable(const HttpResponseHead& head) {
    const auto length = unsatisfied_range_length(head);
    // Asking for "bytes=1000-" of a file with 1000 bytes gives a 416 naming 1000: there is nothing
    // left to send. This happens when an earlier run stopped after the last byte but before the
    // rename. Any other length, or none, means the partial does not belong to this file.
    if (length && *length == resume_from_) {
      kLog.info("Saved partial download is already complete ({} bytes); finishing it", resume_from_);
      already_complete_ = true;
      downloaded_ = resume_from_;
      return;
    }
    remove_partial(job_.partial);
    failure_ = fmt::format("Saved partial download ({} bytes) does not match the server file ({}); starting over",
                           resume_from_, optional_text(length));
  }

  const Job& job_;
  std::uint64_t resume_from_;
  std::optional<std::string> saved_validator_;
  int fd_ = -1;
  bool head_seen_ = false;
  bool already_complete_ = false;
  std::optional<std::string> failure_;
  // Paths that set only failure_ keep this kind, which the mirror loop retries; fail() is for
  // outcomes that need a different reaction.
  FinishKind failure_kind_ = FinishKind::AttemptFailed;
  std::uint64_t downloaded_ = 0;
  std::optional<std::uint64_t> total_;
  DownloadClock::time_point last_progress_{};
};

// Runs one request and turns its result into a FinishKind. Failures that leave the partial in
// place are what the next attempt resumes from.
FinishResult run_attempt(const Job& job, const std::string& url) {
  std::uint64_t resume_from = file_size_of(job.partial).value_or(0);
  // A partial beyond the limit cannot be the start of the wanted file. One exactly at the limit is
  // kept, and the server's 416 then confirms that it is complete.
  if (resume_from > job.size_limit()) {
    kLog.info("Partial download ({} bytes) is larger than the file; starting over", resume_from);
    remove_partial(job.partial);
    resume_from = 0;
  }
  // With a configured size, a lack of space is found before any connection is made; without one,
  // on_head checks once the server has named a total.
  if (job.expected_size) {
    if (auto lacking = job.lacking_space(*job.expected_size, resume_from)) return std::move(*lacking);
  }
  std::optional<std::string> validator;
  if (resume_from > 0) {
    validator = read_validator(job.partial);
    if (!validator) {
      // Without the server file's validator a resume could splice two versions together.
      kLog.info("Partial download ({} bytes) has no saved validator; starting over", resume_from);
      remove_partial(job.partial);
      resume_from = 0;
    } else {
      kLog.info("Found partial download ({} bytes), will attempt resume", resume_from);
    }
  }
  kLog.info("Downloading local speech asset from {}... (resume_from={})", url, resume_from);
  job.progress(resume_from, std::nullopt,
               resume_from > 0 ? resuming_status(job.kind_label, resume_from) : connecting_status(job.kind_label),
               -1.0f);

  std::vector<std::pair<std::string, std::string>> headers;
  if (resume_from > 0) {
    headers.emplace_back("Range", fmt::format("bytes={}-", resume_from));
    // The server sends the remaining range only while its file still matches the validator, and
    // otherwise the whole file, which on_head takes as a restart. The validator is set here,
    // because a partial without one has reset resume_from to 0.
    headers.emplace_back("If-Range", *validator);
  }
  BodyWriter writer(job, resume_from, validator);
  const auto transfer = http_get(url, headers, writer, job.settings.http);
  // Must come before failure() is read, as the flush can itself discover a full disk and record
  // that failure.
  const auto close_error = writer.close_file();

  // Comes before the transfer result, because a transfer ended by the writer also shows up as a
  // client error, with a less exact text.
  if (writer.failure()) return {writer.failure_kind(), *writer.failure()};
  // An already complete partial ended the transfer on purpose, so its client error and the length
  // check do not apply; it goes straight to the digest check.
  if (!writer.already_complete()) {
    if (!transfer) {
      const HttpError& error = transfer.error();
      // Without a response head the failure counts as a connection failure even if the client
      // timed out, so it never becomes TooSlow, which could cost the partial at the end.
      if (!writer.head_seen()) return {FinishKind::AttemptFailed, fmt::format("Connection failed: {}", error.text)};
      return {error.timed_out ? FinishKind::TooSlow : FinishKind::AttemptFailed,
              fmt::format("Download interrupted: {}", error.text)};
    }
    if (close_error) return {FinishKind::AttemptFailed, *close_error};
    // A body of unknown length that ended early is measured against the configured size.
    const auto expected = writer.total() ? writer.total() : job.expected_size;
    // A short body, say 900 of 1000 bytes, keeps its partial, and the next attempt asks for the
    // last 100.
    if (expected && writer.downloaded() != *expected) {
      return {FinishKind::AttemptFailed,
              fmt::format("Download incomplete: got {} bytes, expected {}", writer.downloaded(), *expected)};
    }
  }
  return finish_partial_download(job.shell,
                                 {job.request.file_name, job.partial, job.request.destination, writer.downloaded(),
                                  job.request.min_size_bytes, job.request.step, job.digest, url},
                                 job.settings);
}

// Lists the addresses in the order they are tried. An explicit URL replaces all others; otherwise
// the server comes first, for catalog files only, and then the hub. Sources without a configured
// address are dropped, so the list may be empty.
std::vector<std::string> mirror_urls(const DownloadRequest& request, const DownloadSources& sources) {
  std::vector<std::optional<std::string>> candidates;
  if (request.explicit_url) {
    candidates.push_back(request.explicit_url);
  } else {
    if (find_catalog_entry(request.file_name, sources))
      candidates.push_back(sources.server_model_url(request.file_name));
    candidates.push_back(sources.hub_model_url(request.file_name));
  }
  std::vector<std::string> urls;
  for (auto& candidate : candidates) {
    if (candidate) urls.push_back(std::move(*candidate));
  }
  return urls;
}

// The name is joined to a folder, so separators and dot names, which could lead out of it, are
// refused. A NUL would cut the path short in system calls.
bool plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

// The free figure appears only together with the needed one; when the need is unknown, the
// sentence names just the file and the folder.
std::string no_disk_space_sentence(std::string_view file_name, const fs::path& folder,
                                   std::optional<std::uint64_t> needed, std::optional<std::uint64_t> available) {
  const auto size = [](std::uint64_t bytes) { return text::byte_size_text(bytes); };
  std::string sentence = fmt::format("There is not enough disk space to download {}", file_name);
  if (needed) {
    sentence += fmt::format(": it needs {} of free space in {}", size(*needed), folder.string());
    if (available) sentence += fmt::format(", which has {} free", size(*available));
  } else {
    sentence += fmt::format(" into {}", folder.string());
  }
  return sentence + ". Free some space, then try again.";
}

std::optional<std::uint64_t> free_disk_space(const fs::path& folder) {
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return std::nullopt;
  // f_bavail counts the blocks open to unprivileged users, in units of f_frsize: 1,000,000 blocks
  // of 4096 bytes give 4,096,000,000. The cast comes first so that the product is computed in 64
  // bits.
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

DownloadSettings default_download_settings() {
  DownloadSettings settings;
  settings.sources = download_sources();
  settings.sleep = [](std::chrono::seconds pause) { std::this_thread::sleep_for(pause); };
  return settings;
}

void report_download_progress(platform::Shell& shell, std::uint64_t downloaded_bytes,
                              std::optional<std::uint64_t> total_bytes, std::string status,
                              std::optional<DownloadStep> step, float progress, DownloadClock::time_point now) {
  models::emit_download_progress(shell, downloaded_bytes, total_bytes, std::move(status), step, "downloading", progress,
                                 now);
}

// Last step for a fully received partial: minimum size, digest, rename, in that order. A partial
// that fails either check is removed, so later attempts cannot resume from bad content.
FinishResult finish_partial_download(platform::Shell& shell, const FinishInput& input,
                                     const DownloadSettings& settings) {
  if (input.downloaded_bytes < input.min_size_bytes) {
    remove_partial(input.partial);
    return {FinishKind::AttemptFailed, fmt::format("Downloaded file too small ({} bytes, expected >= {})",
                                                   input.downloaded_bytes, input.min_size_bytes)};
  }
  // The digest is checked on the partial file, before it replaces anything.
  const std::uint64_t size = file_size_of(input.partial).value_or(0);
  models::emit_download_progress(shell, size, size, std::string(kVerifyingStatus), input.step, "verifying", -1.0f,
                                 settings.now());
  const auto digest = sha256_file(input.partial);
  // A file that cannot be read counts as a failed checksum just like a wrong digest; the log text
  // tells the two apart.
  if (!digest || *digest != input.expected_sha256) {
    remove_partial(input.partial);
    const std::string outcome =
        digest ? fmt::format("Ok(\"{}\")", *digest) : fmt::format("Err(\"{}\")", digest.error());
    std::string error = fmt::format("{} from {} failed its checksum ({})", input.file_name, input.source_url, outcome);
    kLog.warn("{}", error);
    return {FinishKind::ChecksumFailed, std::move(error)};
  }
  std::error_code error;
  // Within one file system the rename replaces an existing destination in one step, so readers see
  // the old file or the new one, never a half-written one. If it fails, the verified partial stays
  // in place.
  fs::rename(input.partial, input.destination, error);
  if (error)
    return {FinishKind::AttemptFailed, fmt::format("Failed to rename completed download: {}", error.message())};
  save_validator(input.partial, std::nullopt);
  sync_folder(input.destination.parent_path());
  kLog.info("Local speech asset downloaded successfully: {} bytes", input.downloaded_bytes);
  models::emit_download_progress(shell, size, size, std::string(complete_status(input.file_name)), input.step,
                                 "downloading", 1.0f, settings.now());
  return {FinishKind::Done, {}};
}

// Tries each allowed mirror up to kAttemptsPerMirror times. Callers get only two outcomes: a lack
// of space with its own sentence, or one fixed message for everything else, whose details go to
// the log.
std::expected<void, DownloadFailure> download_model_asset(platform::Shell& shell, const DownloadRequest& request,
                                                          const DownloadSettings& settings) {
  const auto refuse = [] {
    return std::unexpected(DownloadFailure{DownloadFailureKind::DidNotFinish, std::string(kDownloadFailedMessage)});
  };
  if (!plain_file_name(request.file_name)) {
    kLog.error("Refusing to download \"{}\": not a plain file name", request.file_name);
    return refuse();
  }
  // The digest is what finally accepts a file, so without one nothing is requested at all.
  const auto digest = settings.sources.digest_of(request.file_name);
  if (!digest) {
    kLog.error("Refusing to download {}: no SHA-256 digest is configured for it", request.file_name);
    return refuse();
  }
  std::vector<std::string> mirrors;
  for (auto& url : mirror_urls(request, settings.sources)) {
    // A refused address is dropped and logged while the others stay in use; the request fails only
    // when none is left.
    if (url_allowed(url, settings.http)) {
      mirrors.push_back(std::move(url));
    } else {
      kLog.error("Refusing to download {} from {}: only https addresses are allowed", request.file_name, url);
    }
  }
  if (mirrors.empty()) {
    kLog.error("Refusing to download {}: no download address is configured for it", request.file_name);
    return refuse();
  }

  const Job job{shell,
                request,
                settings,
                *digest,
                download_kind_label(request.file_name),
                partial_path_for(request.destination),
                settings.sources.size_of(request.file_name)};
  std::string last_error;
  FinishKind last_kind = FinishKind::AttemptFailed;
  for (std::size_t index = 0; index < mirrors.size(); ++index) {
    const std::string& url = mirrors[index];
    kLog.info("Downloading {} from candidate {}/{}: {}", request.file_name, index + 1, mirrors.size(), url);
    // Bytes from one mirror are not continued from another. A failed removal is only logged, and
    // the validator checks in run_attempt still apply to what is left.
    if (index > 0 && file_size_of(job.partial)) {
      if (const auto error = remove_partial(job.partial)) {
        kLog.warn("Could not remove stale .part file {} before switching mirrors: {}", job.partial.string(),
                  error.message());
      } else {
        kLog.info("Discarded partial download from previous mirror before retrying {}", request.file_name);
      }
    }
    bool mirror_rejected = false;
    for (unsigned attempt = 1; attempt <= kAttemptsPerMirror; ++attempt) {
      FinishResult result = run_attempt(job, url);
      if (result.kind == FinishKind::Done) return {};
      last_error = std::move(result.error);
      last_kind = result.kind;
      // The same server would most likely send the same bytes again, so the remaining attempts are
      // skipped in favour of the next mirror.
      if (result.kind == FinishKind::ChecksumFailed) {
        mirror_rejected = true;
        break;
      }
      kLog.warn("Download attempt {}/{} from {} failed: {}", attempt, kAttemptsPerMirror, url, last_error);
      // Ends the whole download, since another mirror would need the same room on the same disk.
      if (result.kind == FinishKind::NoDiskSpace) {
        kLog.error("Download of {} stopped: {}", request.file_name, last_error);
        return std::unexpected(DownloadFailure{DownloadFailureKind::NoDiskSpace, std::move(last_error)});
      }
      if (result.kind == FinishKind::WrongSize) {
        mirror_rejected = true;
        break;
      }
      if (attempt == kAttemptsPerMirror) break;
      // The pause grows with each failure: 5 seconds after the first attempt, 10 after the second.
      // None follows the last attempt on a mirror.
      const std::chrono::seconds pause{5 * attempt};
      const auto saved = file_size_of(job.partial).value_or(0);
      if (saved > 0) {
        job.progress(saved, std::nullopt, paused_status(pause.count(), saved, attempt + 1, kAttemptsPerMirror), -1.0f);
      } else {
        job.progress(0, std::nullopt,
                     retry_connecting_status(job.kind_label, pause.count(), attempt + 1, kAttemptsPerMirror), -1.0f);
      }
      if (settings.sleep) settings.sleep(pause);
    }
    if (!mirror_rejected && index + 1 < mirrors.size()) {
      kLog.info("Falling back to next mirror for {} after {} failed attempts", request.file_name, kAttemptsPerMirror);
    }
  }
  kLog.error("Download failed after {} mirror(s): last error: {}", mirrors.size(), last_error);
  // What a too slow or too long transfer left is not worth resuming from that server later.
  if (last_kind == FinishKind::TooSlow) remove_partial(job.partial);
  return refuse();
}

std::expected<void, DownloadFailure> download_model_asset(platform::Shell& shell, const DownloadRequest& request) {
  // Built once, on the first call, and then shared, so the download sources are read a single time
  // per process.
  static const DownloadSettings settings = default_download_settings();
  return download_model_asset(shell, request, settings);
}

std::expected<void, DownloadFailure> run_download_task(platform::Shell& shell, DownloadContext context,
                                                       const DownloadRequest& request,
                                                       const DownloadSettings& settings) {
  // Each download starts its time estimate afresh rather than from a baseline left in the context
  // by an earlier one.
  context.eta_baseline.reset();
  // Must live until the download returns, so that the context covers every progress report made on
  // the way.
  const models::ScopedDownloadContext scope(std::move(context));
  return download_model_asset(shell, request, settings);
}

std::expected<fs::path, DownloadFailure> download_if_missing(platform::Shell& shell, std::string_view file_name,
                                                             const fs::path& folder, DownloadContext context,
                                                             std::uint64_t min_size_bytes,
                                                             const DownloadSettings& settings) {
  const fs::path destination = folder / file_name;
  std::error_code error;
  // The name is checked before the file system is asked. A bad name does not return here but goes
  // on to download_model_asset, which refuses it and logs why.
  if (plain_file_name(file_name) && fs::is_regular_file(destination, error)) return destination;
  DownloadRequest request{std::string(file_name), destination, std::nullopt, min_size_bytes, std::nullopt};
  auto result = run_download_task(shell, std::move(context), request, settings);
  if (!result) return std::unexpected(std::move(result.error()));
  return destination;
}

}  // namespace ferrowhistle::models
