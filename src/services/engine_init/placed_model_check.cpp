/*
 * Compares a model file with the catalog's size and SHA-256 digest, hashing it only when no stored
 * line vouches for it. A check goes from cheap to costly: one stat, the size, a digest looked up
 * in the memory file, and last a digest computed and stored there. The memory holds digests, not
 * verdicts, so a file with the wrong digest is remembered too and fails again without being
 * reread.
 */
#include "services/engine_init/placed_model_check.h"

#include <sys/stat.h>

#include <fmt/format.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

#include "core/log.h"
#include "services/models/sha256_file.h"

namespace ferrowhistle::engine_init {
namespace {

namespace fs = std::filesystem;

constexpr log::Logger kCheckLog{"ferrowhistle::services::engine_init"};

// What tells one file's content from another's without reading it.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;

  // Compares every field, including one added later; such a field must also be written and read by
  // the memory functions, or remembered files would stop matching.
  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identity_of(const fs::path& path) {
  struct stat info {};
  // stat follows symbolic links, so a linked model is identified by the file it points to.
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                      static_cast<std::uint64_t>(info.st_size),
                      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

// One line per file: device, inode, size, modification time, digest, then the path to the end of
// the line.
struct Remembered {
  FileIdentity identity;
  std::string digest;
  std::string path;
};

// A memory file that does not exist gives no entries, and a line that does not parse is skipped
// without losing the others.
std::vector<Remembered> read_memory(const fs::path& memory) {
  std::vector<Remembered> entries;
  std::ifstream in(memory);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Remembered entry;
    if (!(fields >> entry.identity.device >> entry.identity.inode >> entry.identity.size >>
          entry.identity.modified_ns >> entry.digest)) {
      continue;
    }
    // Takes the one space after the digest; the rest of the line is the path, which may itself
    // contain spaces.
    fields.get();
    std::getline(fields, entry.path);
    // A SHA-256 digest in hex has 64 characters. A line that fails this is ignored and disappears
    // at the next write.
    if (entry.digest.size() == 64 && !entry.path.empty()) entries.push_back(std::move(entry));
  }
  return entries;
}

std::optional<std::string> remembered_digest(const fs::path& memory, const fs::path& model,
                                             const FileIdentity& identity) {
  for (const Remembered& entry : read_memory(memory)) {
    // Both must match: a replaced file at the same path and the same file under a new path are
    // each hashed again.
    if (entry.path == model.string() && entry.identity == identity) return entry.digest;
  }
  return std::nullopt;
}

// Replaces the file's line; a memory that cannot be written only costs a digest at the next start.
void write_memory(const fs::path& memory, const fs::path& model, const FileIdentity& identity,
                  std::string_view digest) {
  std::vector<Remembered> entries = read_memory(memory);
  std::erase_if(entries, [&](const Remembered& entry) { return entry.path == model.string(); });
  entries.push_back({identity, std::string(digest), model.string()});
  std::error_code error;
  // A failure here is not looked at, because it shows when the temporary file cannot be written.
  fs::create_directories(memory.parent_path(), error);
  // Beside the memory file, so the rename stays on one file system and swaps the whole file in one
  // step.
  const fs::path temporary = memory.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    for (const Remembered& entry : entries) {
      out << entry.identity.device << ' ' << entry.identity.inode << ' ' << entry.identity.size << ' '
          << entry.identity.modified_ns << ' ' << entry.digest << ' ' << entry.path << '\n';
    }
    // Brings write errors out before the rename; on failure the old memory stays as it was.
    if (!out.flush()) {
      kCheckLog.warn("Could not remember the check of {} in {}", model.string(), memory.string());
      return;
    }
  }
  fs::rename(temporary, memory, error);
  if (error) kCheckLog.warn("Could not remember the check of {}: {}", model.string(), error.message());
}

}  // namespace

bool PlacedModelCheck::size_matches(const fs::path& model, std::string_view file_name) const {
  const std::optional<std::uint64_t> expected = sources_.size_of(file_name);
  if (!expected) return true;
  std::error_code error;
  const std::uintmax_t size = fs::file_size(model, error);
  // A size that cannot be read counts as a mismatch.
  return !error && size == *expected;
}

std::expected<void, std::string> PlacedModelCheck::check(const fs::path& model, std::string_view file_name,
                                                         const CheckProgress& progress) const {
  const std::string source = model.parent_path().string();
  const std::optional<FileIdentity> identity = identity_of(model);
  if (!identity) return std::unexpected(fmt::format("{} from {} cannot be read", file_name, source));
  if (const auto expected = sources_.size_of(file_name); expected && *expected != identity->size) {
    return std::unexpected(
        fmt::format("{} from {} has {} bytes, expected {}", file_name, source, identity->size, *expected));
  }
  const std::optional<std::string> expected_digest = sources_.digest_of(file_name);
  // With nothing to compare against, the file is accepted before any hashing.
  if (!expected_digest || expected_digest->empty()) return {};

  std::optional<std::string> digest = remembered_digest(memory_, model, *identity);
  if (!digest) {
    kCheckLog.info("Checking the digest of {} ({} bytes)", model.string(), identity->size);
    auto computed = models::sha256_file(model, [&](std::uint64_t hashed) {
      if (progress) progress(hashed, identity->size);
    });
    if (!computed) {
      return std::unexpected(
          fmt::format("{} from {} failed its checksum (Err(\"{}\"))", file_name, source, computed.error()));
    }
    // A file that changed while it was read is not remembered: its next start reads it again.
    if (identity_of(model) == identity) write_memory(memory_, model, *identity, *computed);
    digest = std::move(*computed);
  }
  // Compared as text, so both digests must use the same letter case.
  if (*digest != *expected_digest) {
    return std::unexpected(fmt::format("{} from {} failed its checksum (Ok(\"{}\"))", file_name, source, *digest));
  }
  return {};
}

void PlacedModelCheck::remember(const fs::path& model, std::string_view digest) const {
  // The digest is stored as given, and later checks of the unchanged file rely on it. A file that
  // cannot be read by stat is quietly not remembered.
  if (const std::optional<FileIdentity> identity = identity_of(model)) write_memory(memory_, model, *identity, digest);
}

}  // namespace ferrowhistle::engine_init
