/*
 * Turns a path into mono samples by passing it through a chain of checks, each ending the import
 * with its own error: the path is looked up, its extension picks a reader, the file is opened, and
 * the chosen reader feeds the sink. The overload without a sink runs the same chain into a
 * collecting sink and returns one vector.
 */
#include "services/file_import/decode_audio_file.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "core/log.h"
#include "services/file_import/file_type.h"
#include "services/file_import/general_decoder.h"
#include "services/file_import/wav_reader.h"
#include "util/file_sentences.h"
#include "util/regular_file.h"
#include "util/text_limits.h"

namespace ferrowhistle::file_import {
namespace {
constexpr log::Logger kLog{"ferrowhistle::file_import"};
}

DecodeResult decode_audio_file(const std::string& path) {
  return collect_samples([&](MonoSink& sink) { return decode_audio_file(path, sink); });
}

StreamResult decode_audio_file(const std::string& path, MonoSink& sink) {
  const std::filesystem::path file(path);
  std::error_code error;
  // A missing file may set `error` as well, so not_found has to be tested before it; the other way
  // round it would be reported as Unopened.
  const auto status = std::filesystem::status(file, error);
  if (status.type() == std::filesystem::file_type::not_found)
    return std::unexpected(FileImportError{FileImportErrorKind::NotFound, text::named_briefly(path)});
  // A name too long or a loop of links is no missing file: the user is told which it is.
  if (error) {
    kLog.warn("The audio file could not be looked up: {}", error.message());
    return std::unexpected(
        FileImportError{FileImportErrorKind::Unopened, std::string(file_sentences::reading(error.value()))});
  }

  const std::string extension = file_extension(file);
  kLog.info("Importing audio file: {} (format: {})", text::named_briefly(path), text::named_briefly(extension));
  // Chosen before opening, so a refused type is never opened, while a missing file of such a type
  // is still reported as NotFound.
  const auto reader = reader_for_extension(extension);
  if (!reader) return std::unexpected(reader.error());
  auto opened = regular_file::open_regular_file(file);
  if (!opened) {
    kLog.warn("The audio file could not be opened: {}", opened.error().text());
    return std::unexpected(
        FileImportError{FileImportErrorKind::Unopened, std::string(file_sentences::opening(opened.error()))});
  }
  // The WAV reader takes the open file over; the general decoder only borrows it, so `opened` must
  // outlive that call.
  return *reader == FileReader::Wav ? read_wav_file(std::move(*opened), sink)
                                    : decode_general_file(*opened, file, extension, sink);
}

}  // namespace ferrowhistle::file_import
