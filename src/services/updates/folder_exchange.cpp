#include "services/updates/folder_exchange.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/log.h"
#include "services/updates/update_install.h"

namespace ferrowhistle::updates {
namespace {

namespace fs = std::filesystem;

constexpr log::Logger kExchangeLog{"ferrowhistle::services::updater"};

std::string exchange_failure_text() { return std::strerror(errno); }

bool write_record_text(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

void sync_record_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// On disk whole or not at all: written aside, synced, renamed into place.
std::expected<void, std::string> write_record(const fs::path& program_folder, const ExchangeRecord& record) {
  const nlohmann::json json = {{"held", record.held.string()},
                               {"device", record.new_device},
                               {"inode", record.new_inode},
                               {"version", record.version},
                               {"confirmed", record.confirmed}};
  const fs::path path = exchange_record_path(program_folder);
  const fs::path aside(path.native() + ".new");
  const int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected("The update's record could not be written: " + exchange_failure_text());
  const bool written = write_record_text(fd, json.dump()) && ::fsync(fd) == 0;
  const std::string failure = exchange_failure_text();
  ::close(fd);
  if (!written || ::rename(aside.c_str(), path.c_str()) != 0) {
    ::unlink(aside.c_str());
    return std::unexpected("The update's record could not be written: " +
                           (written ? exchange_failure_text() : failure));
  }
  sync_record_folder(path.parent_path());
  return {};
}

void remove_record(const fs::path& program_folder) {
  const fs::path path = exchange_record_path(program_folder);
  ::unlink(path.c_str());
  sync_record_folder(path.parent_path());
}

// Only a folder an install made beside the program's is ever removed or moved on a record's word.
bool held_beside(const fs::path& program_folder, const fs::path& held) {
  return held.parent_path() == program_folder.parent_path() &&
         held.filename().string().starts_with(update_folder_prefix(program_folder));
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> folder_identity(const fs::path& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return std::pair<std::uint64_t, std::uint64_t>{info.st_dev, info.st_ino};
}

}  // namespace

std::string update_folder_prefix(const fs::path& program_folder) {
  return fmt::format(".{}-update-", program_folder.filename().string());
}

fs::path exchange_record_path(const fs::path& program_folder) {
  return program_folder.parent_path() / fmt::format(".{}-exchange", program_folder.filename().string());
}

std::optional<ExchangeRecord> read_exchange_record(const fs::path& program_folder) {
  const fs::path path = exchange_record_path(program_folder);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < 65536) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  try {
    return ExchangeRecord{fs::path(json.at("held").get<std::string>()), json.at("device").get<std::uint64_t>(),
                          json.at("inode").get<std::uint64_t>(), json.at("version").get<std::string>(),
                          json.at("confirmed").get<bool>()};
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

std::expected<void, std::string> exchange_program_folder(const fs::path& program_folder, const fs::path& fresh,
                                                         const std::string& program_name, std::string_view version,
                                                         std::chrono::milliseconds start_deadline,
                                                         const ExchangeObserver& observe) {
  const auto step = [&observe](ExchangeStep done) {
    if (observe) observe(done);
  };
  const auto fresh_identity = folder_identity(fresh);
  if (!fresh_identity)
    return std::unexpected("The new version's folder could not be examined: " + exchange_failure_text());
  ExchangeRecord record{fresh, fresh_identity->first, fresh_identity->second, std::string(version), false};
  if (auto written = write_record(program_folder, record); !written) return written;
  step(ExchangeStep::Recorded);
  std::error_code ignored;
  if (auto exchanged = exchange_folders(program_folder, fresh); !exchanged) {
    fs::remove_all(fresh, ignored);
    remove_record(program_folder);
    return exchanged;
  }
  step(ExchangeStep::Exchanged);
  // The old program now sits at the fresh folder's name, until the new one has shown it starts.
  auto started = confirm_program_starts(program_folder / program_name, version, start_deadline);
  if (started) {
    step(ExchangeStep::StartChecked);
    record.confirmed = true;
    started = write_record(program_folder, record);
  }
  if (!started) {
    kExchangeLog.warn("Update: version {} did not start: {}", version, started.error());
    // Should this fail, the record stays and the next start tries again.
    if (auto back = exchange_folders(program_folder, fresh); !back) {
      return std::unexpected(fmt::format(
          "Version {} did not start here, and the installed version could not be put back: {}", version, back.error()));
    }
    fs::remove_all(fresh, ignored);
    remove_record(program_folder);
    return std::unexpected(fmt::format("Version {} did not start here; the installed version was put back.", version));
  }
  step(ExchangeStep::Confirmed);
  fs::remove_all(fresh, ignored);
  step(ExchangeStep::OldRemoved);
  remove_record(program_folder);
  return {};
}

SettledExchange settle_unfinished_exchange(const fs::path& program_folder) {
  const fs::path path = exchange_record_path(program_folder);
  std::error_code ignored;
  if (!fs::exists(fs::symlink_status(path, ignored))) return {};
  const auto record = read_exchange_record(program_folder);
  if (!record || !held_beside(program_folder, record->held)) {
    remove_record(program_folder);
    return {false, "Update: removed a record of an exchange that could not be read; the program was left as it is"};
  }
  if (record->confirmed) {
    fs::remove_all(record->held, ignored);
    remove_record(program_folder);
    return {false, fmt::format("Update: removed the version that {} replaced", record->version)};
  }
  const auto now = folder_identity(program_folder);
  const bool exchanged = now && now->first == record->new_device && now->second == record->new_inode;
  if (exchanged) {
    if (!folder_identity(record->held)) {
      remove_record(program_folder);
      return {false, fmt::format("Update: version {} had not confirmed its start, but the version before it is gone; "
                                 "version {} stays",
                                 record->version, record->version)};
    }
    if (auto back = exchange_folders(program_folder, record->held); !back) {
      return {false, fmt::format("Update: version {} had not confirmed its start, and the version before it could "
                                 "not be put back: {}",
                                 record->version, back.error())};
    }
  }
  fs::remove_all(record->held, ignored);
  remove_record(program_folder);
  if (!exchanged)
    return {false, fmt::format("Update: removed version {}, whose install did not finish", record->version)};
  return {true, fmt::format("Update: version {} had not confirmed its start; the version before it was put back",
                            record->version)};
}

}  // namespace ferrowhistle::updates
