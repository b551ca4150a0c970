#pragma once
// Hostile documents made at test time: small on disk, costly to read.
#include <arpa/inet.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace ferrowhistle::test {

// The zlib form of prefix, `repeat` bytes of 'A' and suffix, made without holding the whole.
inline std::string deflated(std::string_view prefix, std::size_t repeat = 0, std::string_view suffix = {}) {
  z_stream stream{};
  deflateInit(&stream, Z_DEFAULT_COMPRESSION);
  const std::string filler(std::min<std::size_t>(repeat, 1u << 20), 'A');
  std::string out;
  std::array<char, 65536> buffer;
  const auto feed = [&](std::string_view bytes, int flush) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
      stream.avail_out = buffer.size();
      deflate(&stream, flush);
      out.append(buffer.data(), buffer.size() - stream.avail_out);
    } while (stream.avail_out == 0);
  };
  feed(prefix, Z_NO_FLUSH);
  for (std::size_t left = repeat; left > 0; left -= std::min(left, filler.size())) {
    feed(std::string_view(filler).substr(0, std::min(left, filler.size())), Z_NO_FLUSH);
  }
  feed(suffix, Z_FINISH);
  deflateEnd(&stream);
  return out;
}

// A PDF file of these objects, numbered from 1 (the first the catalog), with its cross-reference table.
inline std::string pdf_of_objects(const std::vector<std::string>& objects) {
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
  }
  const std::size_t xref = pdf.size();
  pdf += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
  for (const std::size_t offset : offsets) pdf += fmt::format("{:010} 00000 n \n", offset);
  pdf += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, xref);
  return pdf;
}

// n pages, each drawing the same few words: small on disk, every page too thin in text to be
// taken without recognition.
inline std::string short_pages_pdf(int n) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
  std::string kids;
  for (int i = 0; i < n; ++i) kids += fmt::format("{} 0 R ", i + 3);
  objects.push_back(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, n));
  for (int i = 0; i < n; ++i) {
    objects.push_back(
        fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents {} 0 R "
                    "/Resources << /Font << /F1 {} 0 R >> >> >>",
                    n + 3, n + 4));
  }
  const std::string stream = deflated("BT /F1 12 Tf 72 720 Td (Claim note) Tj ET");
  objects.push_back(fmt::format("<< /Length {} /Filter /FlateDecode >>\nstream\n{}\nendstream", stream.size(), stream));
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  return pdf_of_objects(objects);
}

inline std::string png_chunk(std::string_view type, const std::string& data) {
  std::string chunk;
  const std::uint32_t length = htonl(static_cast<std::uint32_t>(data.size()));
  chunk.append(reinterpret_cast<const char*>(&length), 4);
  chunk.append(type);
  chunk.append(data);
  const std::uint32_t crc = htonl(
      static_cast<std::uint32_t>(crc32(crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4),
                                       reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()))));
  chunk.append(reinterpret_cast<const char*>(&crc), 4);
  return chunk;
}

// A black-and-white picture of side × side pixels of noise: 2 MB for 4000, and text recognition
// searches it for minutes.
inline std::string noise_png(std::uint32_t side) {
  std::string header;
  for (const std::uint32_t value : {htonl(side), htonl(side)}) header.append(reinterpret_cast<const char*>(&value), 4);
  header += std::string("\x01\x00\x00\x00\x00", 5);
  std::mt19937 random(74);
  const std::size_t row_bytes = (side + 7) / 8;
  std::string rows;
  rows.reserve(side * (row_bytes + 1));
  for (std::uint32_t y = 0; y < side; ++y) {
    rows.push_back('\0');
    for (std::size_t x = 0; x < row_bytes; ++x) rows.push_back(static_cast<char>(random() & 0xFF));
  }
  return "\x89PNG\r\n\x1a\n" + png_chunk("IHDR", header) + png_chunk("IDAT", deflated(rows)) + png_chunk("IEND", "");
}

}  // namespace ferrowhistle::test
