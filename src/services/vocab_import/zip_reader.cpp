/*
 * Finds one named entry in a zip archive and returns its unpacked bytes. The lookup runs backwards
 * from the end of the archive: the end record gives the position of the central directory, the
 * matching directory entry gives the sizes, the method and the local header, and the local header
 * tells where the data starts. Offsets and lengths come from the archive itself, so each is
 * checked with inside before the bytes it points to are read.
 */
#include "services/vocab_import/zip_reader.h"

#include <algorithm>

#include "services/vocab_import/raw_inflate.h"
#include "util/utf8.h"

namespace ferrowhistle::vocab_import {
namespace {

constexpr std::string_view kEndSignature = "PK\x05\x06";
constexpr std::string_view kCentralSignature = "PK\x01\x02";
constexpr std::string_view kLocalSignature = "PK\x03\x04";
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kMaxCommentSize = 65535;
constexpr std::size_t kCentralFixedSize = 46;
constexpr std::size_t kLocalFixedSize = 30;

// Little-endian; the caller must have checked that both bytes exist. The casts to unsigned char
// keep bytes of 0x80 and above from being sign-extended into the upper bits.
std::uint32_t read_u16(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8);
}
std::uint32_t read_u32(std::string_view bytes, std::size_t at) {
  return read_u16(bytes, at) | (read_u16(bytes, at + 2) << 16);
}

// Whether [at, at + length) lies inside the archive.
bool inside(std::string_view archive, std::uint64_t at, std::uint64_t length) {
  // Written as a subtraction because at + length could wrap; the first test keeps the subtraction
  // from going below zero.
  return at <= archive.size() && length <= archive.size() - at;
}

// at must not lie beyond the end, or substr throws. A signature cut short by the end simply
// compares unequal.
bool has_signature(std::string_view archive, std::size_t at, std::string_view signature) {
  return archive.substr(at, signature.size()) == signature;
}

// The start of the end-of-central-directory record: the match nearest the end among the places
// where the record plus a comment of up to 65,535 bytes fits.
std::optional<std::size_t> find_end_record(std::string_view archive) {
  if (archive.size() < kEndRecordSize) return std::nullopt;
  const std::size_t last = archive.size() - kEndRecordSize;
  const std::size_t first =
      archive.size() > kEndRecordSize + kMaxCommentSize ? archive.size() - kEndRecordSize - kMaxCommentSize : 0;
  // Counting down with the decrement in the condition lets the unsigned index reach 0 and stop
  // there without wrapping.
  for (std::size_t at = last + 1; at-- > first;) {
    if (has_signature(archive, at, kEndSignature)) return at;
  }
  return std::nullopt;
}

struct CentralEntry {
  std::uint32_t method;
  std::uint32_t compressed_size;
  std::uint32_t uncompressed_size;
  std::uint32_t local_header;
};

std::expected<CentralEntry, ZipError> find_central_entry(std::string_view archive, std::string_view name) {
  const std::optional<std::size_t> end = find_end_record(archive);
  if (!end) return std::unexpected(ZipError::NotFound);
  if (!inside(archive, *end, 20)) return std::unexpected(ZipError::Damaged);
  const std::uint32_t total = read_u16(archive, *end + 10);
  if (total == 0) return std::unexpected(ZipError::NotFound);
  std::uint64_t at = read_u32(archive, *end + 16);
  for (std::uint32_t index = 0; index < total; ++index) {
    // Checked anew for each entry, as the position depends on lengths read from the one before. A
    // broken entry ends the lookup as Damaged even if the wanted name comes later.
    if (!inside(archive, at, kCentralFixedSize) || !has_signature(archive, at, kCentralSignature)) {
      return std::unexpected(ZipError::Damaged);
    }
    const std::size_t entry = static_cast<std::size_t>(at);
    const std::uint32_t name_length = read_u16(archive, entry + 28);
    if (!inside(archive, at + kCentralFixedSize, name_length)) return std::unexpected(ZipError::Damaged);
    // With duplicate names the first in the directory wins.
    if (archive.substr(entry + kCentralFixedSize, name_length) == name) {
      return CentralEntry{read_u16(archive, entry + 10), read_u32(archive, entry + 20), read_u32(archive, entry + 24),
                          read_u32(archive, entry + 42)};
    }
    // An entry is its fixed part, name, extra field and comment: a 15-byte name with neither of
    // the others moves on by 46 + 15 = 61 bytes.
    at += kCentralFixedSize + name_length + read_u16(archive, entry + 30) + read_u16(archive, entry + 32);
  }
  return std::unexpected(ZipError::NotFound);
}

}  // namespace

std::string_view display(ZipError error) {
  switch (error) {
    case ZipError::Damaged:
      return "damaged";
    case ZipError::NotFound:
      return "not a Word document";
    case ZipError::UnsupportedCompression:
      return "uses an unsupported compression";
  }
  return "damaged";
}

std::expected<std::string, ZipError> read_zip_entry(std::string_view archive, std::string_view name,
                                                    std::uint64_t limit) {
  const auto entry = find_central_entry(archive, name);
  if (!entry) return std::unexpected(entry.error());
  const std::uint64_t header = entry->local_header;
  if (!inside(archive, header, kLocalFixedSize) ||
      !has_signature(archive, static_cast<std::size_t>(header), kLocalSignature)) {
    return std::unexpected(ZipError::Damaged);
  }
  // The local header has its own name and extra lengths, and its extra field may differ from the
  // directory's, so the directory's lengths would give a wrong start. The size comes from the
  // directory because a local header may hold zero when the size is written after the data.
  const std::uint64_t data_start = header + kLocalFixedSize + read_u16(archive, static_cast<std::size_t>(header) + 26) +
                                   read_u16(archive, static_cast<std::size_t>(header) + 28);
  if (!inside(archive, data_start, entry->compressed_size)) return std::unexpected(ZipError::Damaged);
  const std::string_view data = archive.substr(static_cast<std::size_t>(data_start), entry->compressed_size);
  switch (entry->method) {
    case 0:
      // The smaller of size and limit: stored data is cut here without an error.
      return std::string(data.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(data.size(), limit))));
    case 8:
      if (auto inflated = inflate_raw(data, limit, entry->uncompressed_size)) return std::move(*inflated);
      return std::unexpected(ZipError::Damaged);
    default:
      return std::unexpected(ZipError::UnsupportedCompression);
  }
}

std::optional<std::string> read_zip_entry_text(std::string_view archive, std::string_view name) {
  auto bytes = read_zip_entry(archive, name, kZipEntryLimit);
  if (!bytes) return std::nullopt;
  return utf8::decode_lossy(*bytes);
}

}  // namespace ferrowhistle::vocab_import
