#pragma once
// The ".part" file a download grows in, and the validator (ETag or Last-Modified) of the server
// file it holds the start of, kept beside it so that a later resume can ask for that same file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "services/models/http_get.h"

namespace ferrowhistle::models {

// "<destination>.part" (ggml-base.bin -> ggml-base.bin.part).
std::filesystem::path partial_path_for(const std::filesystem::path& destination);
// "<partial>.validator".
std::filesystem::path validator_path_for(const std::filesystem::path& partial);

// The size of a regular file; none when it is missing or unreadable.
std::optional<std::uint64_t> file_size_of(const std::filesystem::path& path);

// A strong ETag of the response, else its Last-Modified; none when it has neither.
std::optional<std::string> response_validator(const HttpResponseHead& head);

std::optional<std::string> read_validator(const std::filesystem::path& partial);
// Saves the validator, or removes a saved one when there is none.
void save_validator(const std::filesystem::path& partial, const std::optional<std::string>& validator);

// Removes the partial file and its validator; the error is the partial file's.
std::error_code remove_partial(const std::filesystem::path& partial);

}  // namespace ferrowhistle::models
