#pragma once
// SHA-256 of a file, read in 1 MiB pieces.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace ferrowhistle::models {

// 64 lower-case hexadecimal digits, or "open {path}: {reason}" / "read {path}: {reason}".
// Of the rest of an open file, from its current position; the error is the system's text.
// `on_read`, when set, is told the bytes read so far after each piece.
using HashProgress = std::function<void(std::uint64_t bytes_read)>;
std::expected<std::string, std::string> sha256_descriptor(int fd, const HashProgress& on_read = {});
std::expected<std::string, std::string> sha256_file(const std::filesystem::path& path,
                                                    const HashProgress& on_read = {});

}  // namespace ferrowhistle::models
