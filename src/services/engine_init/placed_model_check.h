#pragma once
// A model file found on disk may have been put there by hand and be anything: a cut-off copy, a
// different model under the catalog's name. Its size is compared with the catalog's at every
// start; its SHA-256 digest is computed once per file, which is recognised again by its size,
// modification time and inode, so a start after the first costs one stat.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "services/models/download_sources.h"

namespace ferrowhistle::engine_init {

// Told the bytes hashed so far and the file's size while a digest is computed.
using CheckProgress = std::function<void(std::uint64_t hashed, std::uint64_t size)>;

class PlacedModelCheck {
 public:
  // `memory` is the file where computed digests are remembered.
  PlacedModelCheck(const models::DownloadSources& sources, std::filesystem::path memory)
      : sources_(sources), memory_(std::move(memory)) {}

  // False when the catalog gives `file_name` another size than the file's.
  bool size_matches(const std::filesystem::path& model, std::string_view file_name) const;

  // Nothing when the file is the catalog's `file_name` (or the catalog has no size or digest to
  // compare it with); otherwise why not. Computes the digest only when the file is not remembered.
  std::expected<void, std::string> check(const std::filesystem::path& model, std::string_view file_name,
                                         const CheckProgress& progress) const;

  // Remembers the digest of a file whose content is known, such as one just downloaded and
  // checked by the downloader.
  void remember(const std::filesystem::path& model, std::string_view digest) const;

 private:
  const models::DownloadSources& sources_;
  std::filesystem::path memory_;
};

}  // namespace ferrowhistle::engine_init
