#pragma once
// The WAV reader: integer PCM of 8, 16, 24 or 32 bits and 32-bit float, in plain or extensible
// format chunks, mixed down to mono while it reads so that the file's interleaved samples are
// never held in memory at once.
#include <filesystem>

#include "services/file_import/decoded_audio.h"
#include "util/regular_file.h"

namespace ferrowhistle::file_import {

// Reads the opened file from its start. Fails with FileRead for a malformed or unsupported
// header and for a file that holds no readable audio (no samples, a rate of 0 Hz or another that
// no recording uses), and with TooLong, before reading, for one whose sound lasts longer than an
// import holds (import_bounds.h); data cut short (a recording ended by a crash) gives the samples
// that are there, with a warning in the log.
DecodeResult read_wav_file(regular_file::ReadableFile file);
StreamResult read_wav_file(regular_file::ReadableFile file, MonoSink& sink);

}  // namespace ferrowhistle::file_import
