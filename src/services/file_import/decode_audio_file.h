#pragma once
// One audio file from disk as mono samples at its own rate: WAV through the WAV reader, the
// compressed types through the general decoders, other types refused by their extension.
// Runs on the import's blocking-pool thread; it has no cancel points of its own.
#include <string>

#include "services/file_import/decoded_audio.h"

namespace ferrowhistle::file_import {

DecodeResult decode_audio_file(const std::string& path);
// The same reading, each block handed to `sink` as it is decoded.
StreamResult decode_audio_file(const std::string& path, MonoSink& sink);

}  // namespace ferrowhistle::file_import
