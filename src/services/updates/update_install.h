#pragma once
// The steps of installing a downloaded update: the archive streamed into a private file, unpacked
// under limits into a fresh folder beside the program, that folder exchanged with the program's in
// one rename, and the new program asked whether it starts.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/updater.h"
#include "services/models/http_get.h"
#include "services/updates/update_source.h"

namespace ferrowhistle::updates {

struct ArchiveLimits {
  std::uint64_t max_archive_bytes = 1024ull * 1024 * 1024;
  std::uint64_t max_unpacked_bytes = 4096ull * 1024 * 1024;
  std::uint64_t max_entries = 20'000;
};

// Streams update.url into `into` (created new, owner-only), sending Started, one Progress per piece
// and Finished; the archive must be exactly update.size bytes.
std::expected<void, std::string> download_archive(const platform::AvailableUpdate& update,
                                                  const std::filesystem::path& into, const models::HttpOptions& options,
                                                  const ArchiveLimits& limits,
                                                  const std::function<void(const platform::UpdateEvent&)>& on_event);

// Unpacks a gzip-compressed tar archive into `into`, which must not exist yet. Only regular files,
// folders and links that stay inside are accepted; no name may be absolute or hold "..", and the
// count of entries and the bytes written stay within the limits. On an error `into` is removed.
std::expected<void, std::string> unpack_archive(const std::filesystem::path& archive, const std::filesystem::path& into,
                                                const ArchiveLimits& limits);

// Exchanges the two folders in one rename, so the program's path always names a whole program;
// afterwards `fresh` holds the old one.
std::expected<void, std::string> exchange_folders(const std::filesystem::path& program,
                                                  const std::filesystem::path& fresh);

// Whether the program starts here: run with core::kVersionArgument it must say
// core::version_line(version) and end within the deadline (it is killed at the deadline). The
// error says what happened.
std::expected<void, std::string> confirm_program_starts(const std::filesystem::path& program, std::string_view version,
                                                        std::chrono::milliseconds deadline);

}  // namespace ferrowhistle::updates
