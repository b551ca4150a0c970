/*
 * Walks through a model file's layout to find out whether it is complete, without loading the
 * weights. The reader compares each field and block with the file's size while the check follows
 * the fixed order: magic, header numbers, mel filters, vocabulary, then tensors up to the last
 * byte. Each part is found only by getting past the one before, so the first failure ends the
 * check with a text naming the part. Contents such as weights and token texts are skipped, not
 * examined.
 */
#include "services/whisper/model_file_check.h"

#include <fmt/format.h>
#include <ggml.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>

namespace ferrowhistle::whisper {
namespace {

constexpr std::uint32_t kModelMagic = 0x67676d6c;  // "ggml"
constexpr int kHyperParameterCount = 11;
constexpr std::int32_t kMaxTensorDims = 4;
constexpr std::int32_t kMaxTensorName = 4096;

using Failure = std::unexpected<std::string>;

constexpr std::uint64_t kBufferedSkip = 4096;

// Reads little-endian fixed-size fields and skips blocks, never past the end of the file.
class LayoutReader {
 public:
  // The stream must stand at its start and outlive the reader. position_ never exceeds size_, so
  // remaining() cannot wrap below zero.
  LayoutReader(std::ifstream& in, std::uint64_t size) : in_(in), size_(size) {}

  std::uint64_t position() const { return position_; }
  std::uint64_t remaining() const { return size_ - position_; }

  // Copies raw bytes into the value, so T must be a plain fixed-size type. The position moves only
  // after a complete read.
  template <class T>
  bool read(T& value) {
    if (remaining() < sizeof(T)) return false;
    in_.read(reinterpret_cast<char*>(&value), sizeof(T));
    if (!in_) return false;
    position_ += sizeof(T);
    return true;
  }

  bool skip(std::uint64_t bytes) {
    // Comparing with what remains, before adding, avoids overflow for huge lengths. It is also
    // what notices a cut-off block, since seeking past the end of a file need not fail.
    if (remaining() < bytes) return false;
    position_ += bytes;
    // A short skip (a token, a tensor's name) stays in the read buffer: a seek drops the buffer,
    // and the vocabulary alone would cost a read from the file per token.
    if (bytes <= kBufferedSkip) {
      in_.ignore(static_cast<std::streamsize>(bytes));
    } else {
      in_.seekg(static_cast<std::streamoff>(position_));
    }
    return static_cast<bool>(in_);
  }

 private:
  std::ifstream& in_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;
};

// Product of non-negative factors, or nothing on overflow.
std::optional<std::uint64_t> checked_product(std::uint64_t a, std::uint64_t b) {
  // Dividing the maximum by a tests for overflow without causing it; the check for 0 guards that
  // division.
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::nullopt;
  return a * b;
}

std::expected<void, std::string> check_tensor(LayoutReader& reader, int index) {
  std::int32_t dims = 0;
  std::int32_t name_length = 0;
  std::int32_t type = 0;
  if (!reader.read(dims) || !reader.read(name_length) || !reader.read(type)) {
    return Failure(fmt::format("tensor {} header is cut off", index));
  }
  // This bound has to come before the extents are read, because dims limits the index into an
  // array of four.
  if (dims < 1 || dims > kMaxTensorDims) return Failure(fmt::format("tensor {} has {} dimensions", index, dims));
  if (name_length < 1 || name_length > kMaxTensorName) return Failure(fmt::format("tensor {} has a bad name", index));
  // The range is checked before the cast, as ggml looks its types up by number. A block size of 0
  // is refused because the remainder below divides by it.
  if (type < 0 || type >= GGML_TYPE_COUNT || ggml_blck_size(static_cast<ggml_type>(type)) <= 0 ||
      ggml_type_size(static_cast<ggml_type>(type)) == 0) {
    return Failure(fmt::format("tensor {} has unknown type {}", index, type));
  }
  const auto ggml_kind = static_cast<ggml_type>(type);
  // Dimensions the file does not give stay 1 and leave the size product unchanged.
  std::array<std::int32_t, kMaxTensorDims> extents{1, 1, 1, 1};
  for (std::int32_t d = 0; d < dims; ++d) {
    if (!reader.read(extents[d])) return Failure(fmt::format("tensor {} header is cut off", index));
    if (extents[d] <= 0) return Failure(fmt::format("tensor {} has an empty dimension", index));
  }
  // Quantized types store values in whole blocks: with blocks of 32, a row of 384 fills 12 and
  // passes, while 400 would need 12.5 and is refused.
  if (extents[0] % ggml_blck_size(ggml_kind) != 0)
    return Failure(fmt::format("tensor {} rows do not fill blocks", index));
  if (!reader.skip(static_cast<std::uint64_t>(name_length)))
    return Failure(fmt::format("tensor {} name is cut off", index));

  // The first extent gives the bytes of a row and the others multiply it: 384 by 80 32-bit floats
  // are 1536 * 80 = 122880 bytes. On overflow the loop stops, and the tensor is reported as cut
  // off, since no file could hold it.
  std::optional<std::uint64_t> bytes = ggml_row_size(ggml_kind, extents[0]);
  for (std::int32_t d = 1; d < kMaxTensorDims && bytes; ++d)
    bytes = checked_product(*bytes, static_cast<std::uint64_t>(extents[d]));
  if (!bytes || !reader.skip(*bytes)) return Failure(fmt::format("tensor {} data is cut off", index));
  return {};
}

}  // namespace

std::expected<void, std::string> check_model_file(const std::filesystem::path& path) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return Failure(ec.message());
  std::ifstream in(path, std::ios::binary);
  if (!in) return Failure("the file cannot be opened");
  LayoutReader reader(in, size);

  std::uint32_t magic = 0;
  if (!reader.read(magic) || magic != kModelMagic) return Failure("not a whisper model file");
  std::array<std::int32_t, kHyperParameterCount> hparams{};
  for (std::int32_t& value : hparams) {
    if (!reader.read(value)) return Failure("the header is cut off");
  }
  const std::int32_t n_vocab = hparams[0];
  if (n_vocab <= 0) return Failure("the header has no vocabulary");

  std::int32_t n_mel = 0;
  std::int32_t n_fft = 0;
  if (!reader.read(n_mel) || !reader.read(n_fft) || n_mel < 0 || n_fft < 0)
    return Failure("the mel filters are cut off");
  // Both factors are non-negative 32-bit values, so the product times 4 stays below 2^64. 80 by
  // 201 filters take 64320 bytes.
  if (!reader.skip(static_cast<std::uint64_t>(n_mel) * static_cast<std::uint64_t>(n_fft) * sizeof(float))) {
    return Failure("the mel filters are cut off");
  }

  std::int32_t tokens = 0;
  if (!reader.read(tokens) || tokens < 0) return Failure("the vocabulary is cut off");
  // Each token is a 4-byte length and that many bytes, and a length of 0 is accepted. An absurd
  // token count does not run long, because the first read past the end stops the loop.
  for (std::int32_t i = 0; i < tokens; ++i) {
    std::uint32_t length = 0;
    if (!reader.read(length) || !reader.skip(length)) return Failure("the vocabulary is cut off");
  }

  int tensors = 0;
  // Tensors are read until the file ends, so stray bytes after the last one are taken for another
  // tensor and normally fail there. Every accepted tensor moves the position forward, so the loop
  // ends.
  while (reader.remaining() > 0) {
    if (auto tensor = check_tensor(reader, tensors); !tensor) return tensor;
    ++tensors;
  }
  // A file that stops right after its vocabulary skips the loop without an error and is caught
  // here.
  if (tensors == 0) return Failure("the file holds no tensors");
  return {};
}

}  // namespace ferrowhistle::whisper
