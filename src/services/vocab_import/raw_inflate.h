#pragma once
// Decompression of a raw deflate stream (no zlib or gzip header), as zip archives store entries.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ferrowhistle::vocab_import {

// The decompressed bytes, at most limit of them: decoding stops once limit bytes are out, so a
// stream that would expand further (a zip bomb) costs no more than limit bytes of memory. The
// size the archive declares only sizes the first allocation, never beyond the limit. None for a
// stream that is damaged or ends before its last block.
std::optional<std::string> inflate_raw(std::string_view data, std::uint64_t limit, std::uint64_t declared_size);

}  // namespace ferrowhistle::vocab_import
