/*
 * Turns a path into a parsed pack plus the exact bytes it was parsed from. The name and size are
 * checked before the content is read, so a wrong or oversized file costs little. Failures come
 * back as a sentence for the user, while the system's detail on open and read errors goes to the
 * log.
 */
#include <cstring>
#include <utility>

#include "core/log.h"
#include "services/packs/pack_analysis.h"
#include "util/file_sentences.h"
#include "util/regular_file.h"
#include "util/text_case.h"

namespace ferrowhistle::packs {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::packs"};

constexpr std::string_view kChoosePackFile = "Choose a Ferrowhistle pack file (.fwpack).";
constexpr std::string_view kTooLarge = "This pack is too large. Packs can be up to 2 MB.";

bool has_pack_extension(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  // A name that merely starts with its dot, such as ".json", has no extension; "a.b.json" counts
  // as json because the last dot decides.
  if (dot == std::string::npos || dot == 0) return false;
  const std::string_view extension = std::string_view(name).substr(dot + 1);
  return text::ascii_iequals(extension, "json") || text::ascii_iequals(extension, "fwpack");
}

std::expected<std::string, std::string> refuse(std::string_view message) {
  return std::unexpected(std::string(message));
}

std::expected<std::string, std::string> read_pack_bytes(const std::filesystem::path& path) {
  if (!has_pack_extension(path)) return refuse(kChoosePackFile);
  const auto file = regular_file::open_regular_file(path);
  if (!file) {
    // Something that is not a regular file gets the same advice as a wrong extension.
    if (file.error().refusal == regular_file::OpenRefusal::NotRegular) return refuse(kChoosePackFile);
    kLog.warn("The pack file could not be opened: {}", file.error().text());
    return refuse(file_sentences::opening(file.error()));
  }
  // The size known at opening refuses a large file before its bytes are loaded.
  if (file->size() > kMaxPackBytes) return refuse(kTooLarge);
  // At most the cap plus one byte, so a file that grew after it was opened is still refused.
  auto bytes = regular_file::read_up_to(*file, kMaxPackBytes);
  if (!bytes) {
    kLog.warn("The pack file could not be read: {}", std::strerror(bytes.error()));
    return refuse(file_sentences::reading(bytes.error()));
  }
  if (bytes->size() > kMaxPackBytes) return refuse(kTooLarge);
  return std::move(*bytes);
}

}  // namespace

std::expected<OpenedPack, std::string> open_pack_file(const std::filesystem::path& path) {
  auto bytes = read_pack_bytes(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto pack = parse_pack(*bytes);
  // The parser's own sentence is passed on unchanged.
  if (!pack) return std::unexpected(std::move(pack.error()));
  return OpenedPack{std::move(*bytes), std::move(*pack)};
}

}  // namespace ferrowhistle::packs
