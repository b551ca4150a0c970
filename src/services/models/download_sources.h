#pragma once
// Where downloadable assets come from and the SHA-256 digest each must match. These are
// deployment values, not code: they are read from a JSON configuration (built into the program
// from data/model_catalog.json, replaced by "model_catalog.json" beside the executable or by the
// file named in FERROWHISTLE_MODEL_CATALOG). An asset without a known digest is never downloaded.
//
//   {"download_server": "https://…",
//    "model_hub": {"address": "https://…", "owner": "…", "commit": "<40 hex digits>"},
//    "sha256": {"ggml-base.bin": "<64 hex digits>", "pyannote-sidecar-v2.tgz": "…"},
//    "bytes": {"ggml-base.bin": 147951465}}
//
// Empty texts mean "not configured". A file with a size in "bytes" must have exactly that size.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ferrowhistle::models {

inline constexpr std::string_view kCatalogEnvironmentVariable = "FERROWHISTLE_MODEL_CATALOG";
inline constexpr std::string_view kCatalogFileName = "model_catalog.json";

struct DownloadSources {
  std::string download_server;                              // "https://host[:port][/prefix]", no trailing "/"
  std::string hub_address;                                  // as download_server
  std::string hub_owner;                                    // one path segment
  std::string hub_commit;                                   // 40 lower-case hexadecimal digits
  std::map<std::string, std::string, std::less<>> sha256;   // file name -> 64 lower-case hex digits
  std::map<std::string, std::uint64_t, std::less<>> bytes;  // file name -> exact size

  // The configured digest of a file name (exact match), or none.
  std::optional<std::string> digest_of(std::string_view file_name) const;
  // The configured exact size of a file name, or none.
  std::optional<std::uint64_t> size_of(std::string_view file_name) const;
  // <download server>/models/whisper/<file name>, or none without a server.
  std::optional<std::string> server_model_url(std::string_view file_name) const;
  // <hub>/<owner>/whisper.cpp/resolve/<commit>/<file name>, or none without a complete hub entry.
  std::optional<std::string> hub_model_url(std::string_view file_name) const;
  // <download server>/models/pyannote-sidecar-v2.tgz, or none without a server.
  std::optional<std::string> speaker_label_package_url() const;
};

// Reads a configuration document. Addresses must be https, digests 64 hexadecimal digits (any
// case; kept in lower case) and sizes whole numbers above 0; anything else is an error naming the
// member.
std::expected<DownloadSources, std::string> parse_download_sources(std::string_view json_text);

// Reads the configuration in force: the file named by the environment variable, else the file
// beside the executable, else the built-in one. A file that cannot be read or parsed is logged and
// gives an empty configuration (nothing can be downloaded).
DownloadSources load_download_sources();

// load_download_sources() once per process.
const DownloadSources& download_sources();

}  // namespace ferrowhistle::models
