#pragma once
// The WAV reader: integer PCM of 8, 16, 24 or 32 bits and 32-bit float, in plain or extensible
// format chunks, mixed down to mono while it reads so that the file's interleaved samples are
// never held in memory at once.
#include <filesystem>

#include "services/file_import/decoded_audio.h"

namespace ferrowhistle::file_import {

// Fails with FileRead for a file that cannot be opened, a malformed or unsupported header, and
// for a file that holds no readable audio (no samples, a rate of 0 Hz, data cut short).
DecodeResult read_wav_file(const std::filesystem::path& path);
StreamResult read_wav_file(const std::filesystem::path& path, MonoSink& sink);

}  // namespace ferrowhistle::file_import
