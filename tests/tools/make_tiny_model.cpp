// Writes a tiny speech model in whisper.cpp's legacy ggml layout so tests can load the real
// library without downloading weights. The encoder is deterministic noise. The decoder is built so
// that, whatever the audio, greedy and beam decoding say a fixed script of made-up words: one word
// every two seconds with its timestamps, a speaker turn after the first, then the end of the text.
// A noise decoder would talk until the token limit on every pass (and whisper.cpp would retry
// at higher temperatures), which made every recognition test slow.
//
//   make_tiny_model --output PATH [--audio-layers N] [--text-layers N] [--multilingual] [--chatty]
//                   [--n-vocab N] [--ftype f16|f32] [--seed N] [--truncate BYTES]
//                   [--audio-width N] [--text-width N] [--audio-heads N] [--text-heads N]
//                   [--n-mels N] [--audio-ctx N] [--text-ctx N]
//
// --truncate keeps only the first BYTES of the file, for tests of damaged model files.
// --chatty scripts a decoder that runs away: 30 words in a row within its first two seconds,
// more than any short clip holds.
// The width, head, mel and context options write models of a real model's dimensions for speed
// measurements (compute does not depend on the weights' values), e.g. the size of large-v3-turbo:
//   --audio-layers 32 --audio-width 1280 --audio-heads 20 --text-layers 4 --text-width 1280
//   --text-heads 20 --n-mels 128 --n-vocab 51866
// The decoder stays scripted at any width that leaves room for the script's tokens.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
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
  int audio_width = 64;
  int text_width = 64;
  int audio_heads = 2;
  int text_heads = 2;
  int n_mels = 80;
  int audio_ctx = 1500;
  int text_ctx = 448;
  TensorType ftype = TensorType::f16;
  bool chatty = false;
  std::uint64_t seed = 20240501;
  std::optional<std::uintmax_t> truncate;
};

struct HyperParameters {
  std::int32_t n_vocab;
  std::int32_t n_audio_ctx;
  std::int32_t n_audio_state;
  std::int32_t n_audio_head;
  std::int32_t n_audio_layer;
  std::int32_t n_text_ctx;
  std::int32_t n_text_state;
  std::int32_t n_text_head;
  std::int32_t n_text_layer;
  std::int32_t n_mels;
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
    std::size_t count = 1;
    for (auto e : extents) count *= static_cast<std::size_t>(e);
    // Scale by the input width so activations stay in a sane range through the layers.
    const float scale = 1.0f / std::sqrt(static_cast<float>(extents.front()));
    std::vector<float> values(count);
    for (float& v : values) v = fill == Fill::noise ? noise_.uniform(scale) : fill == Fill::ones ? 1.0f : 0.0f;
    tensor(name, std::move(extents), values, matrix);
  }

  void tensor(const std::string& name, std::vector<std::int32_t> extents, std::span<const float> values, bool matrix) {
    const TensorType type = matrix ? matrix_type_ : TensorType::f32;
    i32(static_cast<std::int32_t>(extents.size()));
    i32(static_cast<std::int32_t>(name.size()));
    i32(static_cast<std::int32_t>(type));
    for (auto e : extents) i32(e);
    bytes(name);
    for (const float v : values) {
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

// Token ids whisper.cpp gives its special tokens. A multilingual vocabulary has one more
// ordinary token, so end-of-text and start sit one higher, and the tokens after the languages
// move with the number of languages (99 in 51865 tokens, 100 in large-v3's 51866). Absent for
// other vocabulary sizes.
struct SpecialTokens {
  int eot, sot, english, translate, transcribe, solm, no_timestamps, timestamp_begin;
};

std::optional<SpecialTokens> special_tokens(int n_vocab) {
  if (n_vocab != kEnglishVocab && n_vocab < kMultilingualVocab) return std::nullopt;
  const int shift = n_vocab == kEnglishVocab ? 0 : 1;
  const int after_languages = n_vocab - kEnglishVocab;  // whisper.cpp: languages - 98
  return SpecialTokens{.eot = 50256 + shift,
                       .sot = 50257 + shift,
                       .english = 50258 + shift,
                       .translate = 50357 + after_languages,
                       .transcribe = 50358 + after_languages,
                       .solm = 50359 + after_languages,
                       .no_timestamps = 50362 + after_languages,
                       .timestamp_begin = 50363 + after_languages};
}

// After `token` the decoder prefers `next`, best first. whisper.cpp takes some choices away in
// some passes (timestamps in a pass without them, the speaker-turn mark unless turns are asked
// for, anything but a timestamp right after the prompt), and the next preference takes over.
struct Successors {
  int token;
  std::vector<int> next;
};

// One made-up word every two seconds across the 30-second window, each between its start and end
// timestamps, a speaker turn after the first word, and end-of-text after the last. whisper.cpp
// stops a window at the first timestamp past the end of the audio, so a short clip gets few words.
// Without timestamps the words follow each other and then end the text.
// The chatty script: the words one after the other between the first pair of timestamps.
std::vector<Successors> chatty_script(const SpecialTokens& t) {
  constexpr int kWords = 30;
  constexpr int kFirstWord = 1000, kWordStride = 97;
  auto word = [](int i) { return kFirstWord + i * kWordStride; };
  const int start = t.timestamp_begin, end = t.timestamp_begin + 99;
  std::vector<Successors> script = {
      {t.sot, {start, t.english}},  {t.transcribe, {start}}, {t.translate, {start}},
      {t.no_timestamps, {word(0)}}, {start, {word(0)}},      {end, {t.eot}},
  };
  for (int i = 0; i < kWords; ++i) script.push_back({word(i), {i + 1 == kWords ? end : word(i + 1), t.eot}});
  return script;
}

std::vector<Successors> decoder_script(const SpecialTokens& t, bool chatty) {
  if (chatty) return chatty_script(t);
  constexpr int kWords = 15;
  constexpr int kStepsPerWord = 100;  // timestamps come in 20 ms steps
  constexpr int kFirstWord = 1000, kWordStride = 97;
  auto word = [](int i) { return kFirstWord + i * kWordStride; };
  auto start = [&](int i) { return t.timestamp_begin + i * kStepsPerWord; };
  auto end = [&](int i) { return t.timestamp_begin + (i + 1) * kStepsPerWord - 1; };

  std::vector<Successors> script = {
      {t.sot, {start(0), t.english}},  // the language guess reads the logits after the start token
      {t.transcribe, {start(0)}},     {t.translate, {start(0)}},
      {t.no_timestamps, {word(0)}},   {t.solm, {end(0), word(1)}},
  };
  for (int i = 0; i < kWords; ++i) {
    const bool last = i + 1 == kWords;
    script.push_back({start(i), {word(i)}});
    const int after = last ? t.eot : word(i + 1);
    script.push_back({word(i), i == 0 ? std::vector<int>{t.solm, end(i), after} : std::vector<int>{end(i), after}});
    script.push_back({end(i), {last ? t.eot : start(i + 1)}});
  }
  return script;
}

// The decoder weights that say the script. Every attention block's output is zero, so the
// residual stream at a position is its token's embedding. Each scripted token embeds as its own
// row of a Hadamard matrix over the first power-of-two channels (orthogonal, zero-mean, so layer
// norm keeps it up to a common scale); other tokens and the remaining channels are zero. The first block's MLP maps a
// token's row to the weighted sum of its successors' rows (pairs of hidden units, since gelu(x) - gelu(-x) = x); its
// output bias points at end-of-text, which is all an unscripted token gets. The logits are dot products with the
// embeddings, so the successors come out in their order of preference, far apart.
struct ScriptedDecoder {
  std::vector<float> token_embedding;  // width values per token
  std::vector<float> mlp_in;           // 4 * width units of width inputs
  std::vector<float> mlp_out;          // width outputs of 4 * width inputs
  std::vector<float> mlp_out_bias;
};

constexpr float kEmbeddingScale = 0.5f;
constexpr float kSuccessorGain = 4.0f;
constexpr float kEndOfTextBias = 0.4f;
constexpr float kOutputGain = 3.0f;  // the final layer norm's weight: sharpens the logits

float hadamard(int row, int column) {
  return std::popcount(static_cast<unsigned>(row & column)) % 2 == 0 ? 1.0f : -1.0f;
}

std::optional<ScriptedDecoder> scripted_decoder(int n_vocab, int width, bool chatty) {
  const auto special = special_tokens(n_vocab);
  if (!special) return std::nullopt;
  const std::vector<Successors> script = decoder_script(*special, chatty);

  std::map<int, int> rows;  // token -> Hadamard row; row 0 is all ones and so not zero-mean
  auto row_of = [&](int token) { return rows.try_emplace(token, static_cast<int>(rows.size()) + 1).first->second; };
  row_of(special->eot);
  for (const auto& step : script) {
    row_of(step.token);
    for (int next : step.next) row_of(next);
  }
  // Sylvester's construction needs a power of two, and a row for every scripted token.
  if (width < 1) return std::nullopt;
  const int order = static_cast<int>(std::bit_floor(static_cast<unsigned>(width)));
  if (static_cast<int>(rows.size()) >= order) return std::nullopt;

  ScriptedDecoder d;
  const auto w = static_cast<std::size_t>(width);
  d.token_embedding.assign(static_cast<std::size_t>(n_vocab) * w, 0.0f);
  for (const auto& [token, row] : rows) {
    for (int c = 0; c < order; ++c) {
      d.token_embedding[static_cast<std::size_t>(token) * w + static_cast<std::size_t>(c)] =
          kEmbeddingScale * hadamard(row, c);
    }
  }

  // The linear map from a normalised embedding (entries +-sqrt(width / order) on the first order
  // channels) to its successors.
  std::vector<float> map(w * w, 0.0f);  // map[out * width + in]
  for (const auto& step : script) {
    float weight = kSuccessorGain;
    for (int next : step.next) {
      const int to = rows.at(next), from = rows.at(step.token);
      for (int out = 0; out < order; ++out) {
        const float scaled = weight * hadamard(to, out) / static_cast<float>(order);
        float* line = &map[static_cast<std::size_t>(out) * w];
        for (int in = 0; in < order; ++in) line[in] += scaled * hadamard(from, in);
      }
      weight /= 2.0f;
    }
  }

  const std::size_t hidden = 4 * w;
  d.mlp_in.assign(hidden * w, 0.0f);
  d.mlp_out.assign(w * hidden, 0.0f);
  for (std::size_t in = 0; in < w; ++in) {
    d.mlp_in[(2 * in) * w + in] = 1.0f;
    d.mlp_in[(2 * in + 1) * w + in] = -1.0f;
    for (std::size_t out = 0; out < w; ++out) {
      d.mlp_out[out * hidden + 2 * in] = map[out * w + in];
      d.mlp_out[out * hidden + 2 * in + 1] = -map[out * w + in];
    }
  }
  d.mlp_out_bias.resize(w);
  for (int c = 0; c < order; ++c)
    d.mlp_out_bias[static_cast<std::size_t>(c)] = kEndOfTextBias * hadamard(rows.at(special->eot), c);
  return d;
}

// An encoder block is noise. A decoder block's attention adds nothing to the residual stream when
// the decoder is scripted (its output projection is zero); its MLP is `feed_forward` when given,
// else silent too. The cross-attention's keys and values still come from the encoder's output, as
// in a real model, so that what a pass leaves in the state is there to see.
void write_block(ModelWriter& w, const std::string& prefix, std::int32_t width, bool cross, bool scripted,
                 const ScriptedDecoder* feed_forward) {
  using F = ModelWriter::Fill;
  const F quiet = scripted ? F::zeros : F::noise;
  auto layer_norm = [&](const std::string& name) {
    w.tensor(prefix + name + ".weight", {width}, F::ones, false);
    w.tensor(prefix + name + ".bias", {width}, F::zeros, false);
  };
  auto attention = [&](const std::string& name, F keyed) {
    w.tensor(prefix + name + ".query.weight", {width, width}, quiet, true);
    w.tensor(prefix + name + ".query.bias", {width}, quiet, false);
    w.tensor(prefix + name + ".key.weight", {width, width}, keyed, true);
    w.tensor(prefix + name + ".value.weight", {width, width}, keyed, true);
    w.tensor(prefix + name + ".value.bias", {width}, keyed, false);
    w.tensor(prefix + name + ".out.weight", {width, width}, quiet, true);
    w.tensor(prefix + name + ".out.bias", {width}, quiet, false);
  };
  layer_norm("mlp_ln");
  if (feed_forward != nullptr) {
    w.tensor(prefix + "mlp.0.weight", {width, 4 * width}, feed_forward->mlp_in, true);
    w.tensor(prefix + "mlp.0.bias", {4 * width}, F::zeros, false);
    w.tensor(prefix + "mlp.2.weight", {4 * width, width}, feed_forward->mlp_out, true);
    w.tensor(prefix + "mlp.2.bias", {width}, feed_forward->mlp_out_bias, false);
  } else {
    w.tensor(prefix + "mlp.0.weight", {width, 4 * width}, quiet, true);
    w.tensor(prefix + "mlp.0.bias", {4 * width}, quiet, false);
    w.tensor(prefix + "mlp.2.weight", {4 * width, width}, quiet, true);
    w.tensor(prefix + "mlp.2.bias", {width}, quiet, false);
  }
  layer_norm("attn_ln");
  attention("attn", quiet);
  if (cross) {
    layer_norm("cross_attn_ln");
    attention("cross_attn", F::noise);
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
    write_block(w, "encoder.blocks." + std::to_string(i) + ".", as, false, false, nullptr);
  }
  w.tensor("encoder.ln_post.weight", {as}, F::ones, false);
  w.tensor("encoder.ln_post.bias", {as}, F::zeros, false);

  // A vocabulary of another size has no known special tokens: its decoder stays noise.
  const std::optional<ScriptedDecoder> script = scripted_decoder(hp.n_vocab, ts, opt.chatty);
  w.tensor("decoder.positional_embedding", {ts, hp.n_text_ctx}, script ? F::zeros : F::noise, false);
  if (script) {
    w.tensor("decoder.token_embedding.weight", {ts, hp.n_vocab}, script->token_embedding, true);
  } else {
    w.tensor("decoder.token_embedding.weight", {ts, hp.n_vocab}, F::noise, true);
  }
  for (int i = 0; i < hp.n_text_layer; ++i) {
    write_block(w, "decoder.blocks." + std::to_string(i) + ".", ts, true, script.has_value(),
                script && i == 0 ? &*script : nullptr);
  }
  if (script) {
    const std::vector<float> gain(static_cast<std::size_t>(ts), kOutputGain);
    w.tensor("decoder.ln.weight", {ts}, gain, false);
  } else {
    w.tensor("decoder.ln.weight", {ts}, F::ones, false);
  }
  w.tensor("decoder.ln.bias", {ts}, F::zeros, false);
}

int usage(std::string_view problem) {
  std::cerr << "make_tiny_model: " << problem << "\n"
            << "usage: make_tiny_model --output PATH [--audio-layers N] [--text-layers N] [--multilingual] [--chatty]\n"
            << "                       [--n-vocab N] [--ftype f16|f32] [--seed N] [--truncate BYTES]\n"
            << "                       [--audio-width N] [--text-width N] [--audio-heads N] [--text-heads N]\n"
            << "                       [--n-mels N] [--audio-ctx N] [--text-ctx N]\n";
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
    if (flag == "--chatty") {
      opt.chatty = true;
      continue;
    }
    if (i + 1 >= args.size()) return usage(std::string(flag) + " needs a value");
    const std::string_view value = args[++i];
    auto number = [&](long long min) { return parse_number(value, min); };
    if (flag == "--output") {
      opt.output = value;
    } else if (auto* target = flag == "--audio-layers"  ? &opt.audio_layers
                              : flag == "--text-layers" ? &opt.text_layers
                              : flag == "--n-vocab"     ? &opt.n_vocab
                              : flag == "--audio-width" ? &opt.audio_width
                              : flag == "--text-width"  ? &opt.text_width
                              : flag == "--audio-heads" ? &opt.audio_heads
                              : flag == "--text-heads"  ? &opt.text_heads
                              : flag == "--n-mels"      ? &opt.n_mels
                              : flag == "--audio-ctx"   ? &opt.audio_ctx
                              : flag == "--text-ctx"    ? &opt.text_ctx
                                                        : nullptr) {
      const auto n = number(1);
      if (!n || *n > 1'000'000) return usage("bad value for " + std::string(flag));
      *target = static_cast<int>(*n);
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
  if (opt.audio_width % opt.audio_heads != 0) return usage("--audio-width must be a multiple of --audio-heads");
  if (opt.text_width % opt.text_heads != 0) return usage("--text-width must be a multiple of --text-heads");
  // whisper.cpp's cross-attention reads the encoder's output at the text width.
  if (opt.audio_width != opt.text_width) return usage("--audio-width and --text-width must be equal");

  HyperParameters hp{};
  hp.n_vocab = opt.n_vocab;
  hp.n_audio_ctx = opt.audio_ctx;
  hp.n_audio_state = opt.audio_width;
  hp.n_audio_head = opt.audio_heads;
  hp.n_audio_layer = opt.audio_layers;
  hp.n_text_ctx = opt.text_ctx;
  hp.n_text_state = opt.text_width;
  hp.n_text_head = opt.text_heads;
  hp.n_text_layer = opt.text_layers;
  hp.n_mels = opt.n_mels;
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
