#pragma once
// Speaker-label package archives for tests, made with the system tar: a runtime tree whose python
// is a link to the system python3 and whose runner is the scripted stand-in worker, packed at the
// top level or inside "pyannote-sidecar", optionally padded to an exact size.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace ferrowhistle::testing {

struct RuntimeTree {
  bool runner = true;
  // Random bytes that make the archive large; gzip cannot shrink them.
  std::size_t filler_bytes = 0;
};

// Makes the runtime files in folder.
void make_runtime_tree(const std::filesystem::path& folder, const RuntimeTree& tree = {});

struct ArchiveShape {
  bool nested = false;
  RuntimeTree tree;
  // The exact size of the archive (filled up in the gzip header's comment); needs filler bytes
  // close below it.
  std::optional<std::uint64_t> exact_size;
};

// Writes a .tgz to `archive` and gives its SHA-256 in lower-case hexadecimal.
std::string make_package_archive(const std::filesystem::path& archive, const ArchiveShape& shape = {});

std::string file_sha256(const std::filesystem::path& path);
std::string file_bytes(const std::filesystem::path& path);

}  // namespace ferrowhistle::testing
