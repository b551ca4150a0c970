/*
 * Builds gzip-compressed tar packages for tests and reports their digests. The archive builder
 * lays out a runtime tree in a scratch folder, has the system tar pack it, compresses the tar's
 * bytes in memory and writes the result to the wanted path. When an exact size is asked for, it
 * compresses a second time with a header comment as long as the gap. A failing tar, an unfinished
 * deflate or a missed size throws.
 */
#include "package_fixture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <vector>

#include "platform/child_process.h"
#include "services/models/sha256_file.h"
#include "stand_in_package.h"
#include "support/temp_folder.h"

namespace ferrowhistle::testing {
namespace fs = std::filesystem;
namespace {

// gzip of `data` whose header carries a comment of `comment_bytes` letters.
std::string gzip(const std::string& data, std::size_t comment_bytes) {
  z_stream stream{};
  // Window bits 15 + 16 ask zlib for a gzip wrapper; deflateSetHeader below works only on such a
  // stream.
  if (deflateInit2(&stream, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("zlib");
  std::string comment(comment_bytes, 'x');
  gz_header header{};
  header.comment = reinterpret_cast<Bytef*>(comment.data());
  if (comment_bytes > 0) deflateSetHeader(&stream, &header);
  // A single deflate call with Z_FINISH must hold everything, so the buffer gets room for the
  // comment on top of the bound for the data.
  std::string out(deflateBound(&stream, data.size()) + comment_bytes + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
  out.resize(stream.total_out);
  return out;
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

void make_runtime_tree(const fs::path& folder, const RuntimeTree& tree) {
  fs::create_directories(folder / ".venv-pyannote4" / "bin");
  fs::create_symlink(kSystemPython, folder / ".venv-pyannote4" / "bin" / "python");
  if (tree.runner) {
    fs::create_directories(folder / "scripts");
    fs::copy_file(fs::path(FW_SOURCE_DIR) / "tests/services/diarization/scripted_worker.py",
                  folder / "scripts" / "try_pyannote_diarization.py");
  }
  if (tree.filler_bytes > 0) {
    // The fixed seed gives the same filler on each run, so the compressed size does not vary from
    // run to run.
    std::mt19937 generator(7);
    std::string filler(tree.filler_bytes, '\0');
    for (char& c : filler) c = static_cast<char>(generator() & 0xff);
    write_bytes(folder / "filler.bin", filler);
  }
}

std::string make_package_archive(const fs::path& archive, const ArchiveShape& shape) {
  test::TempFolder scratch;
  const fs::path root = scratch.path() / "root";
  make_runtime_tree(shape.nested ? root / "pyannote-sidecar" : root, shape.tree);
  const fs::path tar_file = scratch.path() / "package.tar";
  platform::ChildCommand tar;
  tar.arguments = {"/usr/bin/tar", "-cf", tar_file.string(), "-C", root.string(), "."};
  const auto made = platform::run_to_end(tar);
  if (!made || !made->exit.success()) throw std::runtime_error("tar failed");
  const std::string tar_bytes = file_bytes(tar_file);

  std::string packed = gzip(tar_bytes, 0);
  if (shape.exact_size) {
    // The comment costs its letters and a closing NUL; the compressed data stays the same.
    if (packed.size() + 1 > *shape.exact_size) throw std::runtime_error("archive too large to pad");
    // With 1000 bytes packed and 1500 wanted, the comment gets 1500 - 1000 - 1 = 499 letters, and
    // its closing NUL fills the last byte.
    packed = gzip(tar_bytes, *shape.exact_size - packed.size() - 1);
    if (packed.size() != *shape.exact_size) throw std::runtime_error("padding missed");
  }
  fs::create_directories(archive.parent_path());
  write_bytes(archive, packed);
  return file_sha256(archive);
}

std::string file_sha256(const fs::path& path) { return models::sha256_file(path).value(); }

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace ferrowhistle::testing
