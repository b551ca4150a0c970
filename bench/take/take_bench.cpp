// A take's wait after the stop (the engine's final pass) for 5, 15, 30 and 60 s of speech, next to
// whisper.cpp's own command-line tool on the same samples, model and threads: the floor. Also launch
// to engine ready next to the tool's model load, and the engine's options at the model's real size
// (flash attention, thread counts, a quantized model), each run on the same take.
//
// Environment:
//   FW_BENCH_MODEL    a generated model of a real model's size (default: the test model)
//   FW_BENCH_THREADS  recognition threads on both sides (default 4)
//   FW_BENCH_ROUNDS   rounds per row; each round runs the engine then the floor, so load hits both alike
//   FW_WHISPER_CLI    the command that runs whisper-cli (scripts/bench.sh sets it); without it the
//                     floor's columns are left out
//   FW_GGML_BACKENDS  the folder of ggml's back-end plug-ins; the tool finds them in its working folder
//   FW_BENCH_QUANTIZED_MODEL  the same model quantized, for the quantized row
// Run it with OMP_WAIT_POLICY=passive, as the program sets it for itself.
// BM_Take also reports processor time (ours_cpu_ms, floor_cpu_ms without the tool's start and model
// load, floor_start_cpu_ms, cpu_ratio), which load from other work disturbs far less than the wall
// clock, and same_text: whether both gave the same words in every round.
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>
#include <sys/resource.h>

#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "services/whisper/chunk_windows.h"
#include "services/whisper/pass_settings.h"
#include "services/whisper/whisper_engine.h"
#include "services/whisper/whisper_library.h"
#include "support/temp_folder.h"
#include "tools/speech_samples.h"

namespace ferrowhistle::whisper {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWindowPositions = 1500;  // a 30 s window's encoder positions in every released model

// A claims adjuster's dictation, spoken once and repeated to the take's length.
constexpr const char* kDictation =
    "The insured reports water damage in the kitchen after a supply line burst on Tuesday night. "
    "The adjuster inspected the cabinets, the subfloor and the drywall behind the dishwasher. "
    "Moisture readings were elevated up to four feet from the leak. The policy covers sudden and "
    "accidental discharge; mould remediation is excluded unless reported within fourteen days. "
    "Recommend a mitigation vendor and a reserve of twelve thousand dollars pending the contractor's estimate.";

std::string env_or(const char* name, std::string fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::string(value) : std::move(fallback);
}

std::string model_path() { return env_or("FW_BENCH_MODEL", FW_TINY_MODEL_PATH); }
unsigned bench_threads() { return static_cast<unsigned>(std::max(1, std::atoi(env_or("FW_BENCH_THREADS", "4").c_str()))); }
int bench_rounds() { return std::max(1, std::atoi(env_or("FW_BENCH_ROUNDS", "2").c_str())); }

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Processor time (user and system) of this process or of its waited-for children. On a shared,
// busy machine it says more about the work done than the wall clock does.
double processor_ms(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Segment texts compare alike when their words do: the tool and the engine space segments differently.
std::string words_of(const std::string& text) {
  std::string out;
  bool space = false;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c)) != 0) {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

void quiet_log() {
  if (std::getenv("FW_BENCH_LOG") == nullptr) spdlog::set_level(spdlog::level::warn);
}

const std::vector<float>& spoken_dictation() {
  static const std::vector<float> samples = test::speech_or_synthetic(kDictation, 30.0);
  return samples;
}

// The dictation repeated to exactly `seconds`.
std::vector<float> take_of(double seconds) {
  const auto count = static_cast<std::size_t>(seconds * kSampleRate);
  const std::vector<float>& voice = spoken_dictation();
  std::vector<float> take;
  take.reserve(count);
  while (take.size() < count) {
    take.insert(take.end(), voice.begin(), voice.begin() + static_cast<std::ptrdiff_t>(std::min(voice.size(), count - take.size())));
  }
  return take;
}

// 32-bit float WAV, so the tool reads the very samples the engine gets.
bool write_float_wav(const std::filesystem::path& path, const std::vector<float>& samples) {
  std::ofstream out(path, std::ios::binary);
  const auto put32 = [&out](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  const auto put16 = [&out](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const auto data_bytes = static_cast<std::uint32_t>(samples.size() * sizeof(float));
  out.write("RIFF", 4);
  put32(36 + data_bytes);
  out.write("WAVEfmt ", 8);
  put32(16);
  put16(3);  // IEEE float
  put16(1);
  put32(kSampleRate);
  put32(kSampleRate * 4);
  put16(4);
  put16(32);
  out.write("data", 4);
  put32(data_bytes);
  out.write(reinterpret_cast<const char*>(samples.data()), data_bytes);
  return static_cast<bool>(out);
}

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// What whisper-cli reports of one run, from its own timing lines.
struct FloorRun {
  double load_ms = 0;
  double encode_ms = 0;
  double decode_ms = 0;  // sampling, single and batched decoding, prompt
  double total_ms = 0;   // its whole recognition, load included
  double processor_ms = 0;  // the tool's processor time, its load included
  std::string text;
};

double timing_of(const std::string& output, const std::string& label) {
  const std::regex line("whisper_print_timings:\\s+" + label + " time =\\s+([0-9.]+) ms");
  std::smatch match;
  return std::regex_search(output, match, line) ? std::stod(match[1]) : 0.0;
}

std::optional<FloorRun> run_floor(const std::filesystem::path& wav, const std::string& language, bool flash_attention,
                                  const std::string& extra_arguments = "") {
  const std::string cli = env_or("FW_WHISPER_CLI", "");
  if (cli.empty()) return std::nullopt;
  // Beam search of five with timestamps, non-speech tokens suppressed: the engine's final pass.
  const std::string command = "cd " + quoted(env_or("FW_GGML_BACKENDS", ".")) + " && " + cli + " -ng -m " +
                              quoted(model_path()) + " -f " + quoted(wav.string()) + " -t " +
                              std::to_string(bench_threads()) + " -l " + quoted(language) + " -bs 5 -bo 5 -sns" +
                              (flash_attention ? " -fa" : " -nfa") + extra_arguments + " 2>&1";
  const double children_before = processor_ms(RUSAGE_CHILDREN);
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string output;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  const int status = ::pclose(pipe);
  const double children_ms = processor_ms(RUSAGE_CHILDREN) - children_before;
  if (status != 0) {
    std::fprintf(stderr, "whisper-cli failed:\n%s\n", output.c_str());
    return std::nullopt;
  }
  FloorRun run{.load_ms = timing_of(output, "load"),
               .encode_ms = timing_of(output, "encode"),
               .decode_ms = timing_of(output, "sample") + timing_of(output, "decode") + timing_of(output, "batchd") +
                            timing_of(output, "prompt"),
               .total_ms = timing_of(output, "total"),
               .processor_ms = children_ms,
               .text = {}};
  static const std::regex segment("\\]\\s+(.*)");
  for (auto it = std::sregex_iterator(output.begin(), output.end(), segment); it != std::sregex_iterator(); ++it) {
    if (!run.text.empty()) run.text += ' ';
    run.text += (*it)[1];
  }
  return run;
}

std::unique_ptr<WhisperEngine> bench_engine(benchmark::State& bench) {
  ::setenv(kDisableGpuVariable, "1", 1);
  auto loaded = load_whisper_engine(model_path(), std::nullopt);
  if (!loaded) {
    bench.SkipWithError(loaded.error().display().c_str());
    return nullptr;
  }
  (*loaded)->set_processor_count(bench_threads());
  return std::move(*loaded);
}

// One encode of a whole window with the engine's CPU settings: every window of a pass costs this.
// Timed in each round right after the engine's pass, so that both meet the same load.
class WindowEncoder {
 public:
  WindowEncoder() {
    whisper_context_params context_params = whisper_context_default_params();
    context_params.use_gpu = false;
    context_params.flash_attn = kFlashAttention;
    context_ = adopt_context(whisper_init_from_file_with_params_no_state(model_path().c_str(), context_params));
    if (context_) state_.reset(whisper_init_state(context_.get()));
  }
  std::optional<double> encode_ms(const std::vector<float>& samples) const {
    if (!state_) return std::nullopt;
    const auto threads = static_cast<int>(bench_threads());
    whisper_pcm_to_mel_with_state(context_.get(), state_.get(), samples.data(), static_cast<int>(samples.size()),
                                  threads);
    const auto start = Clock::now();
    if (whisper_encode_with_state(context_.get(), state_.get(), 0, threads) != 0) return std::nullopt;
    return ms_since(start);
  }

 private:
  ContextHandle context_;
  StateHandle state_;
};

// range(0): the take's seconds. Time: the engine's stop -> text.
void BM_Take(benchmark::State& bench) {
  quiet_log();
  const double seconds = static_cast<double>(bench.range(0));
  const std::vector<float> take = take_of(seconds);
  test::TempFolder folder;
  const auto wav = folder.path() / "take.wav";
  if (!write_float_wav(wav, take)) {
    bench.SkipWithError("cannot write the take");
    return;
  }
  auto engine = bench_engine(bench);
  if (!engine) return;
  const WindowEncoder encoder;
  double ours_ms = 0, ours_processor_ms = 0, encode_ms = 0;
  double floor_ms = 0, floor_encode_ms = 0, floor_decode_ms = 0, floor_processor_ms = 0;
  int rounds = 0, floor_rounds = 0;
  bool same_text = true;
  for (auto _ : bench) {
    for (int round = 0; round < bench_rounds(); ++round) {
      const double processor_before = processor_ms(RUSAGE_SELF);
      const auto start = Clock::now();
      auto text = engine->transcribe_final(take);
      ours_ms += ms_since(start);
      ours_processor_ms += processor_ms(RUSAGE_SELF) - processor_before;
      if (!text) {
        bench.SkipWithError(text.error().c_str());
        return;
      }
      ++rounds;
      const std::optional<double> encoded = encoder.encode_ms(take);
      if (!encoded) {
        bench.SkipWithError("the bare encode failed");
        return;
      }
      encode_ms += *encoded;
      if (auto floor = run_floor(wav, "en", kFlashAttention)) {
        floor_ms += floor->total_ms - floor->load_ms;
        floor_encode_ms += floor->encode_ms;
        floor_decode_ms += floor->decode_ms;
        floor_processor_ms += floor->processor_ms;
        same_text = same_text && words_of(*text) == words_of(floor->text);
        if (std::getenv("FW_BENCH_LOG") != nullptr) {
          std::fprintf(stderr, "ours:  %s\nfloor: %s\n", text->c_str(), floor->text.c_str());
        }
        ++floor_rounds;
      }
    }
    bench.SetIterationTime(ours_ms / rounds / 1000.0);
  }
  const auto windows = static_cast<double>(
      take.size() <= kTextSinglePassSamples ? 1 : chunk_windows(take.size()).size());
  bench.counters["ours_ms"] = ours_ms / rounds;
  bench.counters["ours_windows"] = windows;
  bench.counters["ours_encoder_ms"] = windows * encode_ms / rounds;
  bench.counters["ours_decoder_ms"] = (ours_ms - windows * encode_ms) / rounds;
  bench.counters["ours_cpu_ms"] = ours_processor_ms / rounds;
  if (floor_rounds > 0) {
    // The tool's start and model load, taken out of its processor time: given a duration of 1 ms
    // it loads the model and the audio and stops before the encoder.
    const auto blip = folder.path() / "blip.wav";
    std::optional<FloorRun> start_up;
    if (write_float_wav(blip, take_of(0.2))) start_up = run_floor(blip, "en", kFlashAttention, " -d 1");
    const double start_up_ms = start_up ? start_up->processor_ms : 0.0;
    const double floor_net_ms = floor_processor_ms / floor_rounds - start_up_ms;
    bench.counters["floor_ms"] = floor_ms / floor_rounds;
    bench.counters["floor_start_cpu_ms"] = start_up_ms;
    bench.counters["floor_cpu_ms"] = floor_net_ms;
    bench.counters["cpu_ratio"] = (ours_processor_ms / rounds) / floor_net_ms;
    bench.counters["same_text"] = same_text ? 1 : 0;
    bench.counters["floor_encoder_ms"] = floor_encode_ms / floor_rounds;
    bench.counters["floor_decoder_ms"] = floor_decode_ms / floor_rounds;
    bench.counters["ratio"] = (ours_ms / rounds) / (floor_ms / floor_rounds);
  }
  bench.counters["threads"] = bench_threads();
}
BENCHMARK(BM_Take)->Arg(5)->Arg(15)->Arg(30)->Arg(60)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Launch -> engine ready: the model's load and the warm-up, next to the tool's load of the same file.
void BM_LaunchToReady(benchmark::State& bench) {
  quiet_log();
  ::setenv(kDisableGpuVariable, "1", 1);
  test::TempFolder folder;
  const auto wav = folder.path() / "second.wav";
  write_float_wav(wav, take_of(1.0));
  double ready_ms = 0, warm_up_ms = 0, floor_load_ms = 0, floor_ready_ms = 0;
  int rounds = 0, floor_rounds = 0;
  for (auto _ : bench) {
    for (int round = 0; round < bench_rounds(); ++round) {
      const auto start = Clock::now();
      auto loaded = load_whisper_engine(model_path(), std::nullopt);
      ready_ms += ms_since(start);
      if (!loaded) {
        bench.SkipWithError(loaded.error().display().c_str());
        return;
      }
      warm_up_ms += static_cast<double>((*loaded)->warm_up_ms());
      ++rounds;
      loaded->reset();
      // The tool's load and then its pass over the same second with the warm-up's encoder context:
      // what it needs before its first take, measured like ours.
      const std::string context = " -ac " + std::to_string(warm_up_audio_ctx(kSampleRate, kWindowPositions));
      if (auto floor = run_floor(wav, "en", kFlashAttention, context)) {
        floor_load_ms += floor->load_ms;
        floor_ready_ms += floor->total_ms;
        ++floor_rounds;
      }
    }
    bench.SetIterationTime(ready_ms / rounds / 1000.0);
  }
  bench.counters["ready_ms"] = ready_ms / rounds;
  bench.counters["warm_up_ms"] = warm_up_ms / rounds;
  if (floor_rounds > 0) {
    bench.counters["floor_load_ms"] = floor_load_ms / floor_rounds;
    bench.counters["floor_ready_ms"] = floor_ready_ms / floor_rounds;
  }
}
BENCHMARK(BM_LaunchToReady)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The first take after "auto" is chosen, recorded in real time: once it has heard three seconds
// of speech, those go to the engine, as the take's preparation hands them over, and the pass is
// timed from the end of the microphone's 400 ms tail after the stop, like the other rows.
std::optional<double> take_with_detection_ahead_ms(const WhisperEngine& engine, const std::vector<float>& take) {
  const auto recording = Clock::now();
  const auto heard = std::chrono::milliseconds(kLanguageSpeechSamples * 1000 / kSampleRate);
  const auto taken = std::chrono::milliseconds(take.size() * 1000 / kSampleRate + 400);
  std::this_thread::sleep_until(recording + heard);
  engine.detect_language_ahead({take.begin(), take.begin() + static_cast<std::ptrdiff_t>(kLanguageSpeechSamples)},
                               [] { return true; });
  std::this_thread::sleep_until(recording + taken);
  const auto stop = Clock::now();
  if (!engine.transcribe_final(take)) return std::nullopt;
  return ms_since(stop);
}

// A 5 s take with "auto" next to a fixed language. Each "auto" pass detects the language anew (the
// setting is given again before it), as the first take of a session does; later takes reuse it.
// auto_first: the pass finds the language itself (a take too short to hand three seconds over);
// auto_ahead: the take handed them over while it recorded.
void BM_AutoLanguage(benchmark::State& bench) {
  quiet_log();
  auto engine = bench_engine(bench);
  if (!engine) return;
  if (!engine->multilingual()) {
    bench.SkipWithError("an English-only model never detects the language");
    return;
  }
  const std::vector<float> take = take_of(5.0);
  double fixed_ms = 0, first_auto_ms = 0, later_auto_ms = 0, ahead_ms = 0;
  int rounds = 0;
  for (auto _ : bench) {
    for (int round = 0; round < bench_rounds(); ++round) {
      engine->set_language("en");
      auto start = Clock::now();
      const bool fixed_ok = engine->transcribe_final(take).has_value();
      fixed_ms += ms_since(start);
      engine->set_language("auto");
      start = Clock::now();
      const bool first_ok = engine->transcribe_final(take).has_value();
      first_auto_ms += ms_since(start);
      start = Clock::now();
      const bool later_ok = engine->transcribe_final(take).has_value();
      later_auto_ms += ms_since(start);
      engine->set_language("auto");
      const std::optional<double> ahead = take_with_detection_ahead_ms(*engine, take);
      if (!fixed_ok || !first_ok || !later_ok || !ahead) {
        bench.SkipWithError("a pass failed");
        return;
      }
      ahead_ms += *ahead;
      ++rounds;
    }
    bench.SetIterationTime(first_auto_ms / rounds / 1000.0);
  }
  bench.counters["fixed_ms"] = fixed_ms / rounds;
  bench.counters["auto_first_ms"] = first_auto_ms / rounds;
  bench.counters["auto_later_ms"] = later_auto_ms / rounds;
  bench.counters["auto_first_ratio"] = first_auto_ms / fixed_ms;
  bench.counters["auto_ahead_ms"] = ahead_ms / rounds;
  bench.counters["auto_ahead_ratio"] = ahead_ms / fixed_ms;
}
BENCHMARK(BM_AutoLanguage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The final pass's library call on a 5 s take with one set of engine options.
struct Options {
  std::string model;
  bool flash_attention = kFlashAttention;
  int threads = 4;
};

struct OptionRun {
  double ms = 0;
  std::string text;
};

struct LoadedOptions {
  Options options;
  ContextHandle context;
  StateHandle state;
};

LoadedOptions load_options(const Options& options) {
  prepare_whisper_library();
  whisper_context_params context_params = whisper_context_default_params();
  context_params.use_gpu = false;
  context_params.flash_attn = options.flash_attention;
  LoadedOptions loaded{options, adopt_context(whisper_init_from_file_with_params_no_state(options.model.c_str(), context_params)), nullptr};
  if (loaded.context) loaded.state.reset(whisper_init_state(loaded.context.get()));
  return loaded;
}

std::optional<OptionRun> run_options(LoadedOptions& loaded, const std::vector<float>& take) {
  if (!loaded.state) return std::nullopt;
  const PassSpec final_pass{.sampling = Sampling::BeamSearch, .no_timestamps = false};
  const whisper_full_params params = pass_parameters(final_pass, loaded.options.threads, "en", nullptr);
  const auto start = Clock::now();
  if (whisper_full_with_state(loaded.context.get(), loaded.state.get(), params, take.data(),
                              static_cast<int>(take.size())) != 0) {
    return std::nullopt;
  }
  OptionRun run{.ms = ms_since(start), .text = {}};
  for (int i = 0; i < whisper_full_n_segments_from_state(loaded.state.get()); ++i) {
    run.text += whisper_full_get_segment_text_from_state(loaded.state.get(), i);
  }
  return run;
}

// Every option set runs once per round, in turn, on the same take; the first set is the reference
// whose text the others must keep.
void compare_options(benchmark::State& bench, const std::vector<std::pair<std::string, Options>>& sets) {
  quiet_log();
  const std::vector<float> take = take_of(5.0);
  std::vector<LoadedOptions> loaded;
  for (const auto& [name, options] : sets) {
    loaded.push_back(load_options(options));
    if (!loaded.back().state) {
      bench.SkipWithError(("cannot load " + options.model).c_str());
      return;
    }
  }
  std::vector<double> total(sets.size(), 0.0);
  std::vector<std::string> texts(sets.size());
  std::vector<bool> same(sets.size(), true);
  int rounds = 0;
  for (auto _ : bench) {
    for (int round = 0; round < bench_rounds(); ++round) {
      for (std::size_t i = 0; i < sets.size(); ++i) {
        auto run = run_options(loaded[i], take);
        if (!run) {
          bench.SkipWithError("a pass failed");
          return;
        }
        total[i] += run->ms;
        if (round == 0) texts[i] = run->text;
        same[i] = same[i] && run->text == texts[0];
      }
      ++rounds;
    }
    bench.SetIterationTime(total[0] / rounds / 1000.0);
  }
  for (std::size_t i = 0; i < sets.size(); ++i) {
    bench.counters[sets[i].first + "_ms"] = total[i] / rounds;
    bench.counters[sets[i].first + "_same_text"] = same[i] ? 1 : 0;
  }
}

void BM_FlashAttention(benchmark::State& bench) {
  const auto threads = static_cast<int>(bench_threads());
  compare_options(bench, {{"off", {model_path(), false, threads}}, {"on", {model_path(), true, threads}}});
}
BENCHMARK(BM_FlashAttention)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_ThreadCount(benchmark::State& bench) {
  const auto physical = static_cast<int>(recognition_processor_count());
  const auto logical = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
  std::vector<std::pair<std::string, Options>> sets;
  for (int threads : {physical, 2, 4, logical}) {
    const std::string name = "t" + std::to_string(threads);
    if (std::none_of(sets.begin(), sets.end(), [&](const auto& set) { return set.first == name; })) {
      sets.push_back({name, {model_path(), kFlashAttention, threads}});
    }
  }
  compare_options(bench, sets);
  bench.counters["physical"] = physical;
  bench.counters["logical"] = logical;
}
BENCHMARK(BM_ThreadCount)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_QuantizedModel(benchmark::State& bench) {
  const std::string quantized = env_or("FW_BENCH_QUANTIZED_MODEL", "");
  if (quantized.empty()) {
    bench.SkipWithError("FW_BENCH_QUANTIZED_MODEL names no model");
    return;
  }
  const auto threads = static_cast<int>(bench_threads());
  compare_options(bench, {{"f16", {model_path(), kFlashAttention, threads}}, {"quantized", {quantized, kFlashAttention, threads}}});
}
BENCHMARK(BM_QuantizedModel)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
}  // namespace ferrowhistle::whisper
