#include "services/updates/exchange_record.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ferrowhistle::updates {

namespace fs = std::filesystem;

std::string update_folder_prefix(const fs::path& program_folder) {
  return "." + program_folder.filename().string() + "-update-";
}

fs::path exchange_record_path(const fs::path& program_folder) {
  return program_folder.parent_path() / ("." + program_folder.filename().string() + "-exchange");
}

namespace {

// A record is a few hundred bytes; reading stops past this.
constexpr std::size_t kLongestRecord = 65536;

// JSON text holds only UTF-8; serializing replaces each invalid byte when asked to, and drops it
// when asked to ignore it, so the two differ exactly when there is one.
bool holds_utf8(const nlohmann::json& text) {
  using enum nlohmann::json::error_handler_t;
  return text.dump(-1, ' ', false, replace) == text.dump(-1, ' ', false, ignore);
}

nlohmann::json path_json(const fs::path& path) {
  nlohmann::json text = path.native();
  if (holds_utf8(text)) return text;
  nlohmann::json bytes = nlohmann::json::array();
  for (const char byte : path.native()) bytes.push_back(static_cast<unsigned char>(byte));
  return bytes;
}

std::optional<fs::path> path_of(const nlohmann::json& json) {
  if (json.is_string()) return fs::path(json.get<std::string>());
  if (!json.is_array()) return std::nullopt;
  std::string bytes;
  for (const auto& byte : json) {
    if (!byte.is_number_unsigned() || byte.get<std::uint64_t>() > 0xff) return std::nullopt;
    bytes.push_back(static_cast<char>(byte.get<std::uint64_t>()));
  }
  return fs::path(std::move(bytes));
}

}  // namespace

std::string exchange_record_text(const ExchangeRecord& record) {
  const nlohmann::json json = {{"held", path_json(record.held)}, {"device", record.new_device},
                               {"inode", record.new_inode},      {"version", record.version},
                               {"confirmed", record.confirmed},  {"put_back", record.put_back}};
  // Every text is UTF-8 by now; a version that were not would be mended rather than thrown.
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<ExchangeRecord> read_exchange_record(const fs::path& program_folder) {
  const fs::path path = exchange_record_path(program_folder);
  // Opened without waiting and read only as a regular file: a pipe at its place would hold the
  // start for ever before anything is loaded or logged.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string text;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < kLongestRecord) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  try {
    auto held = path_of(json.at("held"));
    if (!held) return std::nullopt;
    // An earlier release's record does not say whether it was put back.
    return ExchangeRecord{std::move(*held),
                          json.at("device").get<std::uint64_t>(),
                          json.at("inode").get<std::uint64_t>(),
                          json.at("version").get<std::string>(),
                          json.at("confirmed").get<bool>(),
                          json.contains("put_back") && json.at("put_back").get<bool>()};
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

bool held_beside(const fs::path& program_folder, const fs::path& held) {
  return held.parent_path() == program_folder.parent_path() &&
         held.filename().string().starts_with(update_folder_prefix(program_folder));
}

std::optional<FolderIdentity> folder_identity(const fs::path& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return FolderIdentity{info.st_dev, info.st_ino};
}

std::optional<ExchangeLock> ExchangeLock::try_take(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  return ExchangeLock(fd);
}

ExchangeLock::ExchangeLock(ExchangeLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

ExchangeLock::~ExchangeLock() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

bool write_record_text(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

std::expected<void, std::string> write_exchange_record(const fs::path& program_folder, const ExchangeRecord& record) {
  const fs::path path = exchange_record_path(program_folder);
  const fs::path aside(path.native() + ".new");
  const int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(std::string("The update's record could not be written: ") + std::strerror(errno));
  const bool written = write_record_text(fd, exchange_record_text(record)) && ::fsync(fd) == 0;
  const int failure = errno;
  ::close(fd);
  if (!written || ::rename(aside.c_str(), path.c_str()) != 0) {
    const int why = written ? errno : failure;
    ::unlink(aside.c_str());
    return std::unexpected(std::string("The update's record could not be written: ") + std::strerror(why));
  }
  sync_folder(path.parent_path());
  return {};
}

bool record_place_is_regular(const fs::path& program_folder) {
  struct stat info {};
  return ::lstat(exchange_record_path(program_folder).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<std::string> put_back_unconfirmed_version(const fs::path& program_folder) {
  if (!record_place_is_regular(program_folder)) return std::nullopt;
  const auto record = read_exchange_record(program_folder);
  if (!record || record->confirmed || !held_beside(program_folder, record->held)) return std::nullopt;
  const auto lock = ExchangeLock::try_take(program_folder);
  if (!lock) return std::nullopt;
  // The new version is in the program's place and the one before it still waits beside it.
  if (folder_identity(program_folder) != FolderIdentity{record->new_device, record->new_inode}) return std::nullopt;
  if (!folder_identity(record->held)) return std::nullopt;
  if (::renameat2(AT_FDCWD, record->held.c_str(), AT_FDCWD, program_folder.c_str(), RENAME_EXCHANGE) != 0) {
    return std::nullopt;
  }
  // The start of the version put back removes the new one and tells the user why; unmarked, it
  // would take the put-back for an install that did not finish.
  ExchangeRecord put_back = *record;
  put_back.put_back = true;
  (void)write_exchange_record(program_folder, put_back);
  return "Ferrowhistle " + record->version +
         " had not confirmed that it starts on this computer; the version before it was put back and starts "
         "instead.";
}

}  // namespace ferrowhistle::updates
