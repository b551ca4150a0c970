#pragma once
// Mono samples at the file's own rate, nominally within -1..1.
#include <cstdint>
#include <expected>
#include <vector>

#include "services/file_import/file_import_error.h"

namespace ferrowhistle::file_import {

struct DecodedAudio {
  std::vector<float> samples;
  std::uint32_t sample_rate = 0;
};

using DecodeResult = std::expected<DecodedAudio, FileImportError>;

}  // namespace ferrowhistle::file_import
