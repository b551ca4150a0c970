// Writes a tiny speech model in whisper.cpp's legacy ggml layout so tests can load the real
// library without downloading weights. The weights are deterministic noise: the model decodes
// meaningless text, which is all the tests need to exercise the loading and decoding paths.
//
//   make_tiny_model --output PATH [--audio-layers N] [--text-layers N] [--multilingual]
//                   [--n-vocab N] [--ftype f16|f32] [--seed N] [--truncate BYTES]
//
// --truncate keeps only the first BYTES of the file, for tests of damaged model files.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

constexpr std::uint32_t kMagic = 0x67676d6c;  // "ggml"
constexpr int kEnglishVocab = 51864;
constexpr int kMultilingualVocab = 51865;
// Ordinary text tokens before the special ones; whisper.cpp adds the special tokens itself.
constexpr int kEnglishTextTokens = 50256;
constexpr int kMultilingualTextTokens = 50257;

// Fixed by whisper.cpp's front end: 16 kHz audio, 400-point FFT.
constexpr int kSampleRate = 16000;
constexpr int kFftSize = 400;
constexpr int kFftBins = kFftSize / 2 + 1;

enum class TensorType : std::int32_t { f32 = 0, f16 = 1 };

struct Options {
  std::filesystem::path output;
  int audio_layers = 1;
  int text_layers = 1;
  int n_vocab = kEnglishVocab;
  TensorType ftype = TensorType::f16;
  std::uint64_t seed = 20240501;
  std::optional<std::uintmax_t> truncate;
};

struct HyperParameters {
  std::int32_t n_vocab;
  std::int32_t n_audio_ctx = 1500;
  std::int32_t n_audio_state = 64;
  std::int32_t n_audio_head = 2;
  std::int32_t n_audio_layer;
  std::int32_t n_text_ctx = 448;
  std::int32_t n_text_state = 64;
  std::int32_t n_text_head = 2;
  std::int32_t n_text_layer;
  std::int32_t n_mels = 80;
  std::int32_t ftype;
};

// splitmix64: the same bytes on every platform and standard library.
class Noise {
 public:
  explicit Noise(std::uint64_t seed) : state_(seed) {}
  float uniform(float scale) {
    state_ += 0x9e3779b97f4a7c15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    const double unit = static_cast<double>(z >> 11) * 0x1.0p-53;  // [0, 1)
    return static_cast<float>((unit * 2.0 - 1.0) * scale);
  }

 private:
  std::uint64_t state_;
};

class ModelWriter {
 public:
  ModelWriter(std::ofstream& out, TensorType matrix_type, Noise& noise)
      : out_(out), matrix_type_(matrix_type), noise_(noise) {}

  void i32(std::int32_t v) { raw(&v, sizeof v); }
  void u32(std::uint32_t v) { raw(&v, sizeof v); }
  void f32(float v) { raw(&v, sizeof v); }
  void bytes(std::string_view s) { raw(s.data(), s.size()); }

  // Extents are in ggml order (fastest-moving first), as whisper.cpp expects them.
  enum class Fill { noise, ones, zeros };
  void tensor(const std::string& name, std::vector<std::int32_t> extents, Fill fill, bool matrix) {
    const TensorType type = matrix ? matrix_type_ : TensorType::f32;
    i32(static_cast<std::int32_t>(extents.size()));
    i32(static_cast<std::int32_t>(name.size()));
    i32(static_cast<std::int32_t>(type));
    std::size_t count = 1;
    for (auto e : extents) {
      i32(e);
      count *= static_cast<std::size_t>(e);
    }
    bytes(name);
    // Scale by the input width so activations stay in a sane range through the layers.
    const float scale = 1.0f / std::sqrt(static_cast<float>(extents.front()));
    for (std::size_t i = 0; i < count; ++i) {
      const float v = fill == Fill::noise ? noise_.uniform(scale) : fill == Fill::ones ? 1.0f : 0.0f;
      if (type == TensorType::f16) {
        const _Float16 h = static_cast<_Float16>(v);
        raw(&h, sizeof h);
      } else {
        f32(v);
      }
    }
    names_.push_back(name);
  }

  const std::vector<std::string>& names() const { return names_; }

 private:
  void raw(const void* p, std::size_t n) { out_.write(static_cast<const char*>(p), static_cast<std::streamsize>(n)); }

  std::ofstream& out_;
  TensorType matrix_type_;
  Noise& noise_;
  std::vector<std::string> names_;
};

// Slaney-style mel filter bank (the one whisper was trained with), n_mels x kFftBins.
std::vector<float> mel_filters(int n_mels) {
  auto hz_to_mel = [](double hz) {
    constexpr double f_sp = 200.0 / 3.0, min_log_hz = 1000.0, min_log_mel = min_log_hz / f_sp;
    const double logstep = std::log(6.4) / 27.0;
    return hz < min_log_hz ? hz / f_sp : min_log_mel + std::log(hz / min_log_hz) / logstep;
  };
  auto mel_to_hz = [](double mel) {
    constexpr double f_sp = 200.0 / 3.0, min_log_hz = 1000.0, min_log_mel = min_log_hz / f_sp;
    const double logstep = std::log(6.4) / 27.0;
    return mel < min_log_mel ? mel * f_sp : min_log_hz * std::exp(logstep * (mel - min_log_mel));
  };
  const double top_mel = hz_to_mel(kSampleRate / 2.0);
  std::vector<double> edges(static_cast<std::size_t>(n_mels) + 2);
  for (std::size_t i = 0; i < edges.size(); ++i) {
    edges[i] = mel_to_hz(top_mel * static_cast<double>(i) / static_cast<double>(edges.size() - 1));
  }
  std::vector<float> filters(static_cast<std::size_t>(n_mels) * kFftBins);
  for (int m = 0; m < n_mels; ++m) {
    const double lo = edges[m], mid = edges[m + 1], hi = edges[m + 2];
    const double norm = 2.0 / (hi - lo);
    for (int k = 0; k < kFftBins; ++k) {
      const double f = static_cast<double>(k) * kSampleRate / kFftSize;
      const double w = std::max(0.0, std::min((f - lo) / (mid - lo), (hi - f) / (hi - mid)));
      filters[static_cast<std::size_t>(m) * kFftBins + k] = static_cast<float>(w * norm);
    }
  }
  return filters;
}

// Like the usual byte-level vocabulary: ids 0-93 are the printable ASCII characters and 220 is a
// lone space (whisper.cpp looks that one up by text); the rest are made-up syllable words, all
// distinct so that tokenising round-trips.
std::string token_text(int id) {
  constexpr int kSpaceToken = 220;
  if (id < 94) return std::string(1, static_cast<char>('!' + id));
  if (id == kSpaceToken) return " ";
  static constexpr std::string_view consonants = "bdfgklmnprstvz";
  static constexpr std::string_view vowels = "aeiou";
  const int syllables = static_cast<int>(consonants.size() * vowels.size());
  std::string word;
  for (int n = id + 1; n > 0; n = (n - 1) / syllables) {  // bijective numbering: no duplicates
    const int digit = (n - 1) % syllables;
    word.insert(word.begin(), vowels[static_cast<std::size_t>(digit) % vowels.size()]);
    word.insert(word.begin(), consonants[static_cast<std::size_t>(digit) / vowels.size()]);
  }
  return " " + word;
}

void write_block(ModelWriter& w, const std::string& prefix, std::int32_t width, bool cross) {
  using F = ModelWriter::Fill;
  auto layer_norm = [&](const std::string& name) {
    w.tensor(prefix + name + ".weight", {width}, F::ones, false);
    w.tensor(prefix + name + ".bias", {width}, F::zeros, false);
  };
  auto attention = [&](const std::string& name) {
    w.tensor(prefix + name + ".query.weight", {width, width}, F::noise, true);
    w.tensor(prefix + name + ".query.bias", {width}, F::noise, false);
    w.tensor(prefix + name + ".key.weight", {width, width}, F::noise, true);
    w.tensor(prefix + name + ".value.weight", {width, width}, F::noise, true);
    w.tensor(prefix + name + ".value.bias", {width}, F::noise, false);
    w.tensor(prefix + name + ".out.weight", {width, width}, F::noise, true);
    w.tensor(prefix + name + ".out.bias", {width}, F::noise, false);
  };
  layer_norm("mlp_ln");
  w.tensor(prefix + "mlp.0.weight", {width, 4 * width}, F::noise, true);
  w.tensor(prefix + "mlp.0.bias", {4 * width}, F::noise, false);
  w.tensor(prefix + "mlp.2.weight", {4 * width, width}, F::noise, true);
  w.tensor(prefix + "mlp.2.bias", {width}, F::noise, false);
  layer_norm("attn_ln");
  attention("attn");
  if (cross) {
    layer_norm("cross_attn_ln");
    attention("cross_attn");
  }
}

void write_model(std::ofstream& out, const HyperParameters& hp, const Options& opt) {
  Noise noise(opt.seed);
  ModelWriter w(out, opt.ftype, noise);
  using F = ModelWriter::Fill;

  w.u32(kMagic);
  for (std::int32_t v : {hp.n_vocab, hp.n_audio_ctx, hp.n_audio_state, hp.n_audio_head, hp.n_audio_layer, hp.n_text_ctx,
                         hp.n_text_state, hp.n_text_head, hp.n_text_layer, hp.n_mels, hp.ftype}) {
    w.i32(v);
  }

  w.i32(hp.n_mels);
  w.i32(kFftBins);
  for (float v : mel_filters(hp.n_mels)) w.f32(v);

  const int text_tokens =
      std::min(hp.n_vocab >= kMultilingualVocab ? kMultilingualTextTokens : kEnglishTextTokens, hp.n_vocab);
  w.i32(text_tokens);
  for (int id = 0; id < text_tokens; ++id) {
    const std::string text = token_text(id);
    w.u32(static_cast<std::uint32_t>(text.size()));
    w.bytes(text);
  }

  const std::int32_t as = hp.n_audio_state, ts = hp.n_text_state;
  w.tensor("encoder.positional_embedding", {as, hp.n_audio_ctx}, F::noise, false);
  w.tensor("encoder.conv1.weight", {3, hp.n_mels, as}, F::noise, true);
  w.tensor("encoder.conv1.bias", {1, as}, F::noise, false);
  w.tensor("encoder.conv2.weight", {3, as, as}, F::noise, true);
  w.tensor("encoder.conv2.bias", {1, as}, F::noise, false);
  for (int i = 0; i < hp.n_audio_layer; ++i) {
    write_block(w, "encoder.blocks." + std::to_string(i) + ".", as, false);
  }
  w.tensor("encoder.ln_post.weight", {as}, F::ones, false);
  w.tensor("encoder.ln_post.bias", {as}, F::zeros, false);

  w.tensor("decoder.positional_embedding", {ts, hp.n_text_ctx}, F::noise, false);
  w.tensor("decoder.token_embedding.weight", {ts, hp.n_vocab}, F::noise, true);
  for (int i = 0; i < hp.n_text_layer; ++i) {
    write_block(w, "decoder.blocks." + std::to_string(i) + ".", ts, true);
  }
  w.tensor("decoder.ln.weight", {ts}, F::ones, false);
  w.tensor("decoder.ln.bias", {ts}, F::zeros, false);
}

int usage(std::string_view problem) {
  std::cerr << "make_tiny_model: " << problem << "\n"
            << "usage: make_tiny_model --output PATH [--audio-layers N] [--text-layers N] [--multilingual]\n"
            << "                       [--n-vocab N] [--ftype f16|f32] [--seed N] [--truncate BYTES]\n";
  return 2;
}

std::optional<long long> parse_number(std::string_view text, long long min) {
  try {
    std::size_t used = 0;
    const long long v = std::stoll(std::string(text), &used);
    if (used != text.size() || v < min) return std::nullopt;
    return v;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  const std::span<char*> args(argv + 1, static_cast<std::size_t>(argc - 1));
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view flag = args[i];
    if (flag == "--multilingual") {
      opt.n_vocab = kMultilingualVocab;
      continue;
    }
    if (i + 1 >= args.size()) return usage(std::string(flag) + " needs a value");
    const std::string_view value = args[++i];
    auto number = [&](long long min) { return parse_number(value, min); };
    if (flag == "--output") {
      opt.output = value;
    } else if (flag == "--audio-layers" || flag == "--text-layers" || flag == "--n-vocab") {
      const auto n = number(1);
      if (!n || *n > 1'000'000) return usage("bad value for " + std::string(flag));
      (flag == "--audio-layers"  ? opt.audio_layers
       : flag == "--text-layers" ? opt.text_layers
                                 : opt.n_vocab) = static_cast<int>(*n);
    } else if (flag == "--ftype") {
      if (value != "f16" && value != "f32") return usage("--ftype is f16 or f32");
      opt.ftype = value == "f16" ? TensorType::f16 : TensorType::f32;
    } else if (flag == "--seed") {
      const auto n = number(0);
      if (!n) return usage("bad value for --seed");
      opt.seed = static_cast<std::uint64_t>(*n);
    } else if (flag == "--truncate") {
      const auto n = number(0);
      if (!n) return usage("bad value for --truncate");
      opt.truncate = static_cast<std::uintmax_t>(*n);
    } else {
      return usage("unknown option " + std::string(flag));
    }
  }
  if (opt.output.empty()) return usage("--output is required");

  HyperParameters hp{};
  hp.n_vocab = opt.n_vocab;
  hp.n_audio_layer = opt.audio_layers;
  hp.n_text_layer = opt.text_layers;
  hp.ftype = static_cast<std::int32_t>(opt.ftype);

  // Write beside the target and rename, so an interrupted build never leaves a half model
  // that looks up to date.
  std::error_code ec;
  if (opt.output.has_parent_path()) std::filesystem::create_directories(opt.output.parent_path(), ec);
  const std::filesystem::path partial = opt.output.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out) {
      std::cerr << "make_tiny_model: cannot write " << partial << "\n";
      return 1;
    }
    write_model(out, hp, opt);
    out.flush();
    if (!out) {
      std::cerr << "make_tiny_model: write failed for " << partial << "\n";
      return 1;
    }
  }
  if (opt.truncate && *opt.truncate < std::filesystem::file_size(partial)) {
    std::filesystem::resize_file(partial, *opt.truncate);
  }
  std::filesystem::rename(partial, opt.output, ec);
  if (ec) {
    std::cerr << "make_tiny_model: cannot rename to " << opt.output << ": " << ec.message() << "\n";
    return 1;
  }
  return 0;
}
