#pragma once
// SHA-256 of a file, read in 1 MiB pieces.
#include <expected>
#include <filesystem>
#include <string>

namespace ferrowhistle::models {

// 64 lower-case hexadecimal digits, or "open {path}: {reason}" / "read {path}: {reason}".
// Of the rest of an open file, from its current position; the error is the system's text.
std::expected<std::string, std::string> sha256_descriptor(int fd);
std::expected<std::string, std::string> sha256_file(const std::filesystem::path& path);

}  // namespace ferrowhistle::models
