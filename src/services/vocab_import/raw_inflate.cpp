/*
 * Decompresses a raw deflate stream into a string that grows as output arrives. A wrapper owns the
 * zlib state and releases it on every return path. The loop offers zlib the unread input and the
 * free output, then advances both by what zlib used, until the stream's end, the limit or an
 * error.
 */
#include "services/vocab_import/raw_inflate.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace ferrowhistle::vocab_import {
namespace {

// Deflate never expands a byte of input into more than 1032 bytes of output.
constexpr std::uint64_t kMaxDeflateRatio = 1032;
constexpr std::uint64_t kFirstChunk = 64 * 1024;
// zlib counts its buffers in uInt, which can be narrower than size_t, so longer buffers are
// offered in steps.
constexpr std::uint64_t kMaxStep = std::numeric_limits<uInt>::max();

class InflateStream {
 public:
  InflateStream() { ok_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK; }
  ~InflateStream() {
    if (ok_) inflateEnd(&stream_);
  }
  // zlib's inner state points back at its z_stream, so a copy at another address would not work.
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;
  bool ok() const { return ok_; }
  z_stream& get() { return stream_; }

 private:
  z_stream stream_{};
  bool ok_ = false;
};

}  // namespace

std::optional<std::string> inflate_raw(std::string_view data, std::uint64_t limit, std::uint64_t declared_size) {
  std::string out;
  if (limit == 0) return out;
  InflateStream inflater;
  if (!inflater.ok()) return std::nullopt;
  z_stream& stream = inflater.get();

  // For 100 bytes of input this is 103,201, so a huge declared size reserves no more than that.
  const std::uint64_t possible = data.size() * kMaxDeflateRatio + 1;
  out.reserve(static_cast<std::size_t>(std::min({declared_size, possible, limit})));
  std::size_t consumed = 0;
  std::size_t produced = 0;
  for (;;) {
    if (produced == out.size()) {
      const std::uint64_t grown = std::max<std::uint64_t>(kFirstChunk, out.size() * 2);
      out.resize(static_cast<std::size_t>(std::min(grown, limit)));
    }
    const std::size_t input_step = static_cast<std::size_t>(std::min<std::uint64_t>(data.size() - consumed, kMaxStep));
    const std::size_t output_step = static_cast<std::size_t>(std::min<std::uint64_t>(out.size() - produced, kMaxStep));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + consumed));
    stream.avail_in = static_cast<uInt>(input_step);
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    stream.avail_out = static_cast<uInt>(output_step);
    const int result = inflate(&stream, Z_NO_FLUSH);
    consumed += input_step - stream.avail_in;
    produced += output_step - stream.avail_out;
    // At the limit the rest of the stream is not looked at, so a result of exactly limit bytes may
    // be cut short.
    if (result == Z_STREAM_END || produced == limit) break;
    if (result == Z_BUF_ERROR && consumed == data.size()) return std::nullopt;  // the stream stops short
    if (result != Z_OK && result != Z_BUF_ERROR) return std::nullopt;
  }
  out.resize(produced);
  return out;
}

}  // namespace ferrowhistle::vocab_import
