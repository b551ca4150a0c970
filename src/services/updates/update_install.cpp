/*
 * Carries out the steps that put a new version in place: fetch the archive to a file, unpack it
 * into a new folder, swap that folder with the program's, and run the result once. Each step is a
 * separate function that returns a message on failure, and the caller joins them in that order.
 * They share no state beyond the paths passed in. Size limits are applied before and during the
 * work, so an archive is stopped before the bytes that would break a limit are written.
 */
#include "services/updates/update_install.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <thread>
#include <variant>

#include "core/program_version.h"
#include "platform/child_process.h"
#include "platform/timed_line_reader.h"
#include "util/text_limits.h"

namespace ferrowhistle::updates {
namespace fs = std::filesystem;
namespace {

// Closes the descriptor on each way out of the function that opened it; -1 means there is nothing
// to close. Keep a single holder per descriptor, since a copy would close it a second time.
struct FileDescriptor {
  int fd = -1;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// write may take only part of the bytes, so the rest is offered again until none is left. A call
// interrupted by a signal is repeated; after another failure errno is left for the caller's
// message.
bool write_all_bytes(int fd, std::span<const char> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

// Takes the response head and then the body, writing it to a descriptor it does not own. Returning
// false refuses the transfer, with the reason left in `error`, which download_archive reads
// afterwards. The event callback is held by reference and must outlive the receiver.
class ArchiveReceiver : public models::HttpReceiver {
 public:
  ArchiveReceiver(int fd, std::uint64_t expected, const std::function<void(const platform::UpdateEvent&)>& on_event)
      : fd_(fd), expected_(expected), on_event_(on_event) {}

  bool on_head(const models::HttpResponseHead& head) override {
    if (head.status != 200) {
      error = fmt::format("The update server answered with status {}.", head.status);
      return false;
    }
    // Stays empty when the header is missing or is not wholly a number. The Started event then
    // carries no length, and the count of bytes received alone decides whether the size is right.
    std::optional<std::uint64_t> length;
    if (const auto text = head.header("content-length")) {
      std::uint64_t value = 0;
      const auto [end, failed] = std::from_chars(text->data(), text->data() + text->size(), value);
      if (failed == std::errc{} && end == text->data() + text->size()) length = value;
    }
    if (length && *length != expected_) {
      error = fmt::format("The update archive is {} bytes, not the {} the feed names.", *length, expected_);
      return false;
    }
    on_event_({platform::UpdateEvent::Kind::Started, length, 0});
    return true;
  }

  bool on_chunk(std::span<const char> bytes) override {
    // Tested before writing, so the file never grows past the expected size: with 100 bytes
    // expected and 90 received, a piece of 11 is refused whole.
    if (received + bytes.size() > expected_) {
      error = fmt::format("The update archive is larger than the {} bytes the feed names.", expected_);
      return false;
    }
    if (!write_all_bytes(fd_, bytes)) {
      error = "The update could not be saved: " + std::string(std::strerror(errno));
      return false;
    }
    received += bytes.size();
    // Carries the size of this piece, not the running total, so a listener has to add the pieces
    // up.
    on_event_({platform::UpdateEvent::Kind::Progress, std::nullopt, bytes.size()});
    return true;
  }

  std::uint64_t received = 0;
  std::string error;

 private:
  int fd_;
  std::uint64_t expected_;
  const std::function<void(const platform::UpdateEvent&)>& on_event_;
};

// A name inside the archive that stays inside: relative, no "..", not empty.
bool name_stays_inside(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  std::size_t start = 0;
  // Whole pieces between slashes are compared, so "a/../b" is refused while "a..b" passes. The
  // loop runs once more when start equals the size, which covers the empty piece after a trailing
  // slash.
  while (start <= name.size()) {
    const std::size_t slash = std::min(name.find('/', start), name.size());
    if (name.substr(start, slash - start) == "..") return false;
    start = slash + 1;
  }
  return true;
}

// A link's target, resolved from the link's own folder, stays inside the archive's root.
bool link_stays_inside(std::string_view name, std::string_view target) {
  if (target.empty() || target.front() == '/') return false;
  int depth = 0;
  // Counts the folders above the link: "lib/a/x" starts at depth 2. A slash at the very end adds
  // none.
  for (std::size_t i = 0; i < name.size(); ++i) depth += name[i] == '/' && i + 1 < name.size() ? 1 : 0;
  std::size_t start = 0;
  while (start <= target.size()) {
    const std::size_t slash = std::min(target.find('/', start), target.size());
    const std::string_view piece = target.substr(start, slash - start);
    if (piece == "..") {
      // The depth is tested at each step, not just at the end. For a link "lib/x", the target
      // "../bin/y" goes 1, 0, 1, 2 and is accepted; "../../lib/y" reaches -1 and is refused,
      // although its last steps lead down again.
      if (--depth < 0) return false;
    } else if (!piece.empty() && piece != ".") {
      ++depth;
    }
    start = slash + 1;
  }
  return true;
}

using ArchiveReader = std::unique_ptr<archive, decltype(&archive_read_free)>;
using ArchiveWriter = std::unique_ptr<archive, decltype(&archive_write_free)>;

// Copies entries from reader to writer one at a time, checking name, kind and declared size before
// the entry's header is written. It returns at the first problem and leaves what is already
// unpacked; unpack_archive removes the folder.
std::expected<void, std::string> unpack_entries(archive* reader, archive* writer, const fs::path& into,
                                                const ArchiveLimits& limits) {
  std::uint64_t entries = 0;
  std::uint64_t written = 0;
  archive_entry* entry = nullptr;
  while (true) {
    const int next = archive_read_next_header(reader, &entry);
    if (next == ARCHIVE_EOF) break;
    if (next != ARCHIVE_OK)
      return std::unexpected("The update archive is damaged: " +
                             std::string(archive_error_string(reader) ? archive_error_string(reader) : "unreadable"));
    if (++entries > limits.max_entries) {
      return std::unexpected(fmt::format("The update archive holds more than {} entries.", limits.max_entries));
    }
    const char* raw_name = archive_entry_pathname(entry);
    const std::string name = raw_name ? raw_name : "";
    if (!name_stays_inside(name)) return std::unexpected("The update archive names a file outside its folder: " + name);
    const mode_t type = archive_entry_filetype(entry);
    // A hard link is marked by a field of its own and not by the entry's type, so the type check
    // below would not reveal it.
    if (archive_entry_hardlink(entry) != nullptr) {
      return std::unexpected("The update archive holds a hard link: " + name);
    }
    if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (target == nullptr || !link_stays_inside(name, target)) {
        return std::unexpected("The update archive holds a link that leads outside: " + name);
      }
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      return std::unexpected("The update archive holds something that is not a file or folder: " + name);
    }
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0) {
      // `written` never exceeds the limit, so the subtraction cannot wrap around. With a limit of
      // 100 and 80 written, a declared size of 20 passes and 21 is refused before the file is
      // created. The declared size is only an early test; the blocks are counted again as they
      // arrive.
      if (static_cast<std::uint64_t>(archive_entry_size(entry)) > limits.max_unpacked_bytes - written) {
        return std::unexpected("The update archive unpacks to more than the program may take.");
      }
    }
    // The entry's path becomes one inside the target folder, so unpacking does not depend on the
    // working folder. A link's target is left as the archive gives it.
    archive_entry_set_pathname(entry, (into / name).c_str());
    // The mask drops write access for group and others along with the set-user, set-group and
    // sticky bits: 0777 becomes 0755, 0666 becomes 0644 and 04755 becomes 0755.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
    if (archive_write_header(writer, entry) != ARCHIVE_OK) {
      return std::unexpected("The update could not be unpacked: " + std::string(archive_error_string(writer)));
    }
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    while (true) {
      const int read = archive_read_data_block(reader, &block, &size, &offset);
      if (read == ARCHIVE_EOF) break;
      if (read != ARCHIVE_OK)
        return std::unexpected("The update archive is damaged: " +
                               std::string(archive_error_string(reader) ? archive_error_string(reader) : "unreadable"));
      // Compares against what is left instead of adding first, so a huge block size cannot
      // overflow the sum.
      if (size > limits.max_unpacked_bytes - written) {
        return std::unexpected("The update archive unpacks to more than the program may take.");
      }
      written += size;
      if (archive_write_data_block(writer, block, size, offset) != ARCHIVE_OK) {
        return std::unexpected("The update could not be unpacked: " + std::string(archive_error_string(writer)));
      }
    }
    if (archive_write_finish_entry(writer) != ARCHIVE_OK) {
      return std::unexpected("The update could not be unpacked: " + std::string(archive_error_string(writer)));
    }
  }
  if (entries == 0) return std::unexpected(std::string("The update archive is empty."));
  return {};
}

}  // namespace

std::expected<void, std::string> download_archive(const platform::AvailableUpdate& update, const fs::path& into,
                                                  const models::HttpOptions& options, const ArchiveLimits& limits,
                                                  const std::function<void(const platform::UpdateEvent&)>& on_event) {
  // Refused before a file is created or a request is sent.
  if (update.size > limits.max_archive_bytes) {
    return std::unexpected(fmt::format("The update archive of {} bytes is larger than an update can be.", update.size));
  }
  if (!models::url_allowed(update.url, options)) {
    return std::unexpected(std::string("The update archive's address is not an https address."));
  }
  // O_EXCL makes an existing file or link at this path an error, so nothing already there is
  // overwritten. A failed download leaves its partial file behind, and the caller must remove it
  // before using the same path again.
  FileDescriptor file{::open(into.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600)};
  if (file.fd < 0) return std::unexpected("The update could not be saved: " + std::string(std::strerror(errno)));
  ArchiveReceiver receiver(file.fd, update.size, on_event);
  const auto fetched = models::http_get(update.url, {}, receiver, options);
  // Looked at before the transfer's own result, because the receiver's reason is more exact than a
  // general failure of the request.
  if (!receiver.error.empty()) return std::unexpected(receiver.error);
  if (!fetched) {
    if (fetched.error().timed_out) return std::unexpected(std::string("The update download did not finish in time."));
    return std::unexpected("The update download failed: " + fetched.error().text);
  }
  // Too many bytes were refused on arrival, so a difference here means too few.
  if (receiver.received != update.size) {
    return std::unexpected(
        fmt::format("The update download ended early ({} of {} bytes).", receiver.received, update.size));
  }
  // The data is forced to disk before Finished is sent, so a late write error is still reported as
  // a failure.
  if (::fsync(file.fd) != 0)
    return std::unexpected("The update could not be saved: " + std::string(std::strerror(errno)));
  on_event({platform::UpdateEvent::Kind::Finished, std::nullopt, 0});
  return {};
}

std::expected<void, std::string> unpack_archive(const fs::path& archive, const fs::path& into,
                                                const ArchiveLimits& limits) {
  std::error_code error;
  // create_directory returns false without an error when the folder already exists. Leaving at
  // this point, ahead of the cleanup at the end, keeps a folder that this call did not make from
  // being deleted.
  if (!fs::create_directory(into, error) || error) {
    return std::unexpected("The update folder could not be made: " + (error ? error.message() : "it exists"));
  }
  ArchiveReader reader(archive_read_new(), &archive_read_free);
  ArchiveWriter writer(archive_write_disk_new(), &archive_write_free);
  // Failures from here on are gathered in `result` instead of returned at once, so they all pass
  // through the removal of the folder below.
  std::expected<void, std::string> result;
  if (!reader || !writer) {
    result = std::unexpected(std::string("The update could not be unpacked: out of memory"));
  } else {
    // Just these two readers are enabled, so an archive in another format or compression fails as
    // damaged.
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    // Names are checked before they are joined to the (absolute) folder; the library refuses ".."
    // again and never writes through a link.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                     ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_NO_OVERWRITE);
    if (archive_read_open_filename(reader.get(), archive.c_str(), 65'536) != ARCHIVE_OK) {
      result = std::unexpected("The update archive is damaged: " + std::string(archive_error_string(reader.get())
                                                                                   ? archive_error_string(reader.get())
                                                                                   : "unreadable"));
    } else {
      result = unpack_entries(reader.get(), writer.get(), into, limits);
      // Closing finishes work the library puts off, such as final folder permissions. Done
      // explicitly because an error would be lost if it were left to the freeing.
      if (result && archive_write_close(writer.get()) != ARCHIVE_OK) {
        result =
            std::unexpected("The update could not be unpacked: " + std::string(archive_error_string(writer.get())));
      }
    }
  }
  if (!result) fs::remove_all(into, error);
  return result;
}

// Both paths must exist and lie on the same file system, or the rename fails and neither is
// changed. Calling it again with the same arguments swaps the folders back.
std::expected<void, std::string> exchange_folders(const fs::path& program, const fs::path& fresh) {
  if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, program.c_str(), RENAME_EXCHANGE) != 0) {
    return std::unexpected("The new version could not take the program's place: " + std::string(std::strerror(errno)));
  }
  return {};
}

// Runs the program with its version argument, keeps the first line it prints, waits for its end,
// and accepts only a successful exit together with the expected line. Errors are phrases beginning
// with "it", meant to be joined to a longer sentence.
std::expected<void, std::string> confirm_program_starts(const fs::path& program, std::string_view version,
                                                        std::chrono::milliseconds deadline) {
  platform::ChildCommand command;
  command.arguments = {program.string(), std::string(core::kVersionArgument)};
  command.working_folder = fs::path("/");
  auto child = platform::ChildProcess::spawn(command);
  if (!child) return std::unexpected("it could not be started: " + child.error());
  // One fixed moment bounds both the reading and the waiting, so the two together cannot take
  // twice the deadline.
  const auto until = std::chrono::steady_clock::now() + deadline;
  platform::TimedLineReader lines(child->take_output(), "fw-update-start", 4096, 4096);
  std::optional<std::string> said;
  // Everything it says, up to its end or the deadline.
  for (;;) {
    auto next = lines.receive_until(until);
    auto* line = std::get_if<platform::LineReceived>(&next);
    if (line == nullptr) break;
    // The first line is the answer; later ones are read and dropped.
    if (!said) said = std::move(line->line);
  }
  std::optional<platform::ChildExit> ended;
  // The end of output is not yet the end of the process, so its exit is polled every 10
  // milliseconds. A failed poll stops the loop with `ended` unset, which is reported as no answer.
  while (std::chrono::steady_clock::now() < until) {
    const auto polled = child->try_wait();
    if (!polled || *polled) {
      if (polled) ended = **polled;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!ended) return std::unexpected(std::string("it did not answer in time"));
  if (!ended->success()) {
    return std::unexpected(ended->exited ? fmt::format("it ended with status {}", ended->code)
                                         : fmt::format("it ended with signal {}", ended->code));
  }
  // An unset `said` equals no text, so a program that exits well but prints nothing is refused
  // too.
  if (said != core::version_line(version)) {
    return std::unexpected(
        fmt::format("it says \"{}\" instead of its version {}", text::quoted_prefix(said.value_or(""), 60), version));
  }
  return {};
}

}  // namespace ferrowhistle::updates
