#pragma once
// The general decoders for compressed files: MPEG audio layers 1 to 3, AAC (in MP4 or as ADTS
// streams), Vorbis and FLAC. Other codecs, Opus and PCM among them, are not decoded here.
#include <filesystem>
#include <string>

#include "services/file_import/decoded_audio.h"
#include "util/regular_file.h"

namespace ferrowhistle::file_import {

// Reads the opened file; `path` names it for the container probe, `extension` is the lowercased
// extension for the probe's hint and the log line. Damaged frames are skipped with a warning; a
// file that yields no samples fails with Conversion "decoded 0 samples", one at a rate no recording
// uses with Conversion, and one that decodes to more than an import holds with TooLong
// (import_bounds.h) as soon as it does.
DecodeResult decode_general_file(const regular_file::ReadableFile& file, const std::filesystem::path& path,
                                 const std::string& extension);
StreamResult decode_general_file(const regular_file::ReadableFile& file, const std::filesystem::path& path,
                                 const std::string& extension, MonoSink& sink);

}  // namespace ferrowhistle::file_import
