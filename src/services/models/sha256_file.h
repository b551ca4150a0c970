#pragma once
// SHA-256 of a file, read in 1 MiB pieces.
#include <expected>
#include <filesystem>
#include <string>

namespace ferrowhistle::models {

// 64 lower-case hexadecimal digits, or "open {path}: {reason}" / "read {path}: {reason}".
std::expected<std::string, std::string> sha256_file(const std::filesystem::path& path);

}  // namespace ferrowhistle::models
