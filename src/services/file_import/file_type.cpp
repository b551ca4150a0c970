/*
 * Sorts files by name alone, without looking at their contents. The lowercased extension is
 * compared with one table, which also supplies the list offered to callers and the one spelled out
 * in refusals, so these agree. Extensions outside it get a reader or a refusal of their own before
 * the general refusal.
 */
#include "services/file_import/file_type.h"

#include <fmt/format.h>

#include <array>
#include <string_view>

#include "platform/platform_words.h"
#include "util/text_case.h"
#include "util/text_limits.h"
#include "util/utf8.h"

namespace ferrowhistle::file_import {
namespace {

// An entry added here is offered, named in the refusals in this order, and sent to the general
// decoder unless it is matched earlier.
constexpr std::array<std::string_view, 6> kReadable = {"wav", "mp3", "m4a", "flac", "ogg", "aac"};

// "WAV, MP3, M4A, FLAC, OGG or AAC"
std::string readable_list_text() {
  std::string text;
  for (std::size_t i = 0; i < kReadable.size(); ++i) {
    // With six entries, " or " comes before index 5 and ", " before indexes 1 to 4.
    if (i > 0) text += i + 1 == kReadable.size() ? " or " : ", ";
    text += text::uppercase_full(kReadable[i]);
  }
  return text;
}

}  // namespace

// The span views a constant with static storage, so it stays valid for the whole run.
std::span<const std::string_view> readable_extensions() { return kReadable; }

// Only the part after the last full stop counts: "Talk.MP3" gives "mp3", "a.tar.gz" gives "gz",
// and ".wav" gives nothing because its only full stop comes first.
std::string file_extension(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  if (name == "..") return {};
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  const std::string_view extension = std::string_view(name).substr(dot + 1);
  if (!utf8::is_valid(extension)) return {};
  return text::lowercase_full(extension);
}

std::expected<FileReader, FileImportError> reader_for_extension(const std::string& extension) {
  // Must come before the table loop, which also holds "wav" and would send it to the general
  // decoder.
  if (extension == "wav") return FileReader::Wav;
  // Opus files go to the general decoders too, which then refuse them by codec.
  if (extension == "opus") return FileReader::General;
  for (const auto readable : kReadable) {
    if (extension == readable) return FileReader::General;
  }
  const auto refuse = [](std::string text) {
    return std::unexpected(FileImportError{FileImportErrorKind::Unsupported, std::move(text)});
  };
  if (extension == "dss" || extension == "ds2") {
    return refuse(fmt::format(
        ".{} dictation recorder files cannot be imported yet. Save the recording as WAV or MP3 with the software "
        "that came with your recorder (Olympus ODMS or Philips SpeechExec), then import that file.",
        extension));
  }
  if (extension == "wma") {
    return refuse(
        std::string(text::joined<".wma files can be imported on Windows only. On ", platform::words::kThisComputer,
                                 ", save the recording as WAV, MP3 or M4A first, then import that file.">));
  }
  if (extension.empty()) return refuse("This file has no type. Use " + readable_list_text() + ".");
  return refuse(
      fmt::format(".{} files cannot be transcribed. Use {}.", text::named_briefly(extension), readable_list_text()));
}

}  // namespace ferrowhistle::file_import
