/*
 * Pairs a growing download file with a small text file beside it that identifies the server's
 * copy. A validator is picked from the response headers, saved next to the partial file, and read
 * back when a download resumes. Reading gives none for a missing or unusable validator. Saving and
 * removing treat a lost validator as acceptable, while a stale one left beside new bytes is not.
 */
#include "services/models/partial_file.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace ferrowhistle::models {
namespace fs = std::filesystem;
namespace {

// A validator goes back into a request header: no control characters, and short.
bool usable_validator(std::string_view value) {
  return !value.empty() && value.size() <= 512 &&
         std::none_of(value.begin(), value.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

}  // namespace

fs::path partial_path_for(const fs::path& destination) {
  fs::path partial = destination;
  partial += ".part";
  return partial;
}

fs::path validator_path_for(const fs::path& partial) {
  fs::path validator = partial;
  validator += ".validator";
  return validator;
}

std::optional<std::uint64_t> file_size_of(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  const auto size = fs::file_size(path, error);
  if (error) return std::nullopt;
  return static_cast<std::uint64_t>(size);
}

std::optional<std::string> response_validator(const HttpResponseHead& head) {
  // A weak ETag, marked W/, does not promise identical bytes, so it cannot vouch for joining two
  // byte ranges; Last-Modified is tried instead.
  if (const auto etag = head.header("etag"); etag && !etag->starts_with("W/") && usable_validator(*etag)) {
    return std::string(*etag);
  }
  if (const auto modified = head.header("last-modified"); modified && usable_validator(*modified)) {
    return std::string(*modified);
  }
  return std::nullopt;
}

std::optional<std::string> read_validator(const fs::path& partial) {
  std::ifstream in(validator_path_for(partial), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  std::string value = std::move(text).str();
  if (!usable_validator(value)) return std::nullopt;
  return value;
}

void save_validator(const fs::path& partial, const std::optional<std::string>& validator) {
  const fs::path path = validator_path_for(partial);
  std::error_code ignored;
  if (!validator) {
    fs::remove(path, ignored);
    return;
  }
  fs::path temporary = path;
  // Written under a temporary name and then renamed, so an interrupted write does not leave half a
  // validator under the real name.
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << *validator;
    if (!out.flush()) {
      fs::remove(temporary, ignored);
      // The older validator goes too, as it may describe a different server file.
      fs::remove(path, ignored);
      return;
    }
  }
  fs::rename(temporary, path, ignored);
  if (ignored) {
    fs::remove(temporary, ignored);
    fs::remove(path, ignored);
  }
}

std::error_code remove_partial(const fs::path& partial) {
  std::error_code ignored;
  // The validator goes first and its error is dropped; the caller learns whether the partial file
  // itself is gone.
  fs::remove(validator_path_for(partial), ignored);
  std::error_code error;
  fs::remove(partial, error);
  return error;
}

}  // namespace ferrowhistle::models
