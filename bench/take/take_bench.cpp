// A take's wait after the stop (the engine's recognition of the take) for 5, 15, 30 and 60 s of
// speech, next to whisper.cpp's own command-line tool on the same samples, model, prompt and
// threads: the floor. The engine carries the edition's prompt terms, as a real take does. Also the
// encoder sized to a short take against the whole window, a long take recorded in real time (its
// windows recognised while it records) against a take of one window, launch to engine ready next
// to the tool's model load, and the engine's options at the model's real size (flash attention,
// thread counts, a quantized model), each run on the same take.
//
// Every row is printed as a line of its own with the processor-seconds first (the whole process:
// the engine's threads and the tool's), then the wall clock; the encoder and decoder split comes
// from whisper.cpp's hooks around its encoder (WhisperEngine::pass_timings) and, for the tool,
// from its own timing lines. The manual time of each row is its processor time.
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
// BM_Take reports processor time (ours_cpu_ms, floor_cpu_ms without the tool's start and model load,
// floor_start_cpu_ms, cpu_ratio), which load from other work disturbs far less than the wall clock,
// and same_text: whether both gave the same words in every round.
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>
#include <sys/resource.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "services/dictionary/edition_terms.h"
#include "services/whisper/chunk_windows.h"
#include "services/whisper/pass_settings.h"
#include "services/whisper/prompt_terms.h"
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
unsigned bench_threads() {
  return static_cast<unsigned>(std::max(1, std::atoi(env_or("FW_BENCH_THREADS", "4").c_str())));
}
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

// The prompt a take carries: the built-in names and the insurance edition's best terms, as much as
// the prompt holds (a user who has added terms of their own carries as long a one).
const std::string& edition_prompt() {
  static const std::string prompt = [] {
    const auto text = dictionary::embedded_edition_dictionary("insurance");
    if (!text) return std::string(kBuiltinPromptTerms);
    const auto terms = dictionary::read_preloaded_dictionary("insurance", *text);
    return terms ? build_whisper_prompt(*terms) : std::string(kBuiltinPromptTerms);
  }();
  return prompt;
}

double seconds(double ms) { return ms / 1000.0; }

// One printed line per row: the processor-seconds first, then the wall clock and the rest.
void report_row(const std::string& row, double cpu_ms, double wall_ms, const std::string& rest = "") {
  std::printf("%-34s cpu %8.2f s   wall %8.2f s   %s\n", row.c_str(), seconds(cpu_ms), seconds(wall_ms), rest.c_str());
  std::fflush(stdout);
}

std::string load_now() {
  double load[3] = {0, 0, 0};
  if (::getloadavg(load, 3) < 1) return "load ?";
  char text[64];
  std::snprintf(text, sizeof text, "load %.1f %.1f %.1f", load[0], load[1], load[2]);
  return text;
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
    take.insert(take.end(), voice.begin(),
                voice.begin() + static_cast<std::ptrdiff_t>(std::min(voice.size(), count - take.size())));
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
  double decode_ms = 0;     // sampling, single and batched decoding, prompt
  double total_ms = 0;      // its whole recognition, load included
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
                              " --prompt " + quoted(edition_prompt()) + (flash_attention ? " -fa" : " -nfa") +
                              extra_arguments + " 2>&1";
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
  (*loaded)->set_prompt_terms({edition_prompt(), std::nullopt});
  // Untimed: the first pass fits the prompt to the decoder's budget, which the engine then keeps.
  (void)(*loaded)->transcribe_take(take_of(1.0), nullptr, nullptr);
  return std::move(*loaded);
}

// One timed call of the engine: its wall clock, the process's processor time, and its encoder's
// share from the engine's pass timings.
struct Timed {
  double wall_ms = 0;
  double cpu_ms = 0;
  double encode_ms = 0;
  int encodes = 0;
};

template <class Call>
Timed timed(WhisperEngine& engine, Call&& call) {
  engine.reset_pass_timings();
  const double cpu_before = processor_ms(RUSAGE_SELF);
  const auto start = Clock::now();
  call();
  Timed t{.wall_ms = ms_since(start), .cpu_ms = processor_ms(RUSAGE_SELF) - cpu_before};
  const WhisperEngine::PassTimings passes = engine.pass_timings();
  t.encode_ms = passes.encode_ms;
  t.encodes = passes.encodes;
  return t;
}

// range(0): the take's seconds. Time: the engine's stop -> text, the whole take recognised after
// the stop (the 60 s take's windows were not recognised while it recorded: BM_LongTakeStop).
void BM_Take(benchmark::State& bench) {
  quiet_log();
  const double take_seconds = static_cast<double>(bench.range(0));
  const std::vector<float> take = take_of(take_seconds);
  test::TempFolder folder;
  const auto wav = folder.path() / "take.wav";
  if (!write_float_wav(wav, take)) {
    bench.SkipWithError("cannot write the take");
    return;
  }
  auto engine = bench_engine(bench);
  if (!engine) return;
  Timed ours;
  double floor_ms = 0, floor_encode_ms = 0, floor_decode_ms = 0, floor_processor_ms = 0;
  int rounds = 0, floor_rounds = 0;
  bool same_text = true;
  const std::string load_before = load_now();
  for (auto _ : bench) {
    for (int round = 0; round < bench_rounds(); ++round) {
      engine::EngineResult<std::string> text;
      const Timed t = timed(*engine, [&] { text = engine->transcribe_take(take, nullptr, nullptr); });
      if (!text) {
        bench.SkipWithError(text.error().c_str());
        return;
      }
      ours.wall_ms += t.wall_ms;
      ours.cpu_ms += t.cpu_ms;
      ours.encode_ms += t.encode_ms;
      ours.encodes += t.encodes;
      ++rounds;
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
    bench.SetIterationTime(ours.cpu_ms / rounds / 1000.0);
  }
  const double n = rounds;
  bench.counters["ours_cpu_ms"] = ours.cpu_ms / n;
  bench.counters["ours_ms"] = ours.wall_ms / n;
  bench.counters["ours_encodes"] = ours.encodes / n;
  bench.counters["ours_encoder_ms"] = ours.encode_ms / n;
  bench.counters["ours_decoder_ms"] = (ours.wall_ms - ours.encode_ms) / n;
  std::string rest = "encoder " + std::to_string(static_cast<int>(ours.encode_ms / n)) + " ms in " +
                     std::to_string(ours.encodes / rounds) + " runs, " + load_before + " -> " + load_now();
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
    bench.counters["cpu_ratio"] = (ours.cpu_ms / n) / floor_net_ms;
    bench.counters["same_text"] = same_text ? 1 : 0;
    bench.counters["floor_encoder_ms"] = floor_encode_ms / floor_rounds;
    bench.counters["floor_decoder_ms"] = floor_decode_ms / floor_rounds;
    bench.counters["ratio"] = (ours.wall_ms / n) / (floor_ms / floor_rounds);
    report_row("take " + std::to_string(bench.range(0)) + " s, whisper-cli", floor_net_ms, floor_ms / floor_rounds,
               same_text ? "same words" : "other words");
  }
  report_row("take " + std::to_string(bench.range(0)) + " s, ours", ours.cpu_ms / n, ours.wall_ms / n, rest);
  bench.counters["threads"] = bench_threads();
}
BENCHMARK(BM_Take)->Arg(5)->Arg(15)->Arg(30)->Arg(60)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// A 5 s take with the encoder sized to it against the same pass over the whole 30 s window, the two
// taking turns in every round. Goal: the sized side at most 0.45 of the whole window's processor
// time.
void BM_SizedEncoder(benchmark::State& bench) {
  quiet_log();
  auto engine = bench_engine(bench);
  if (!engine) return;
  const std::vector<float> take = take_of(5.0);
  Timed sized, whole;
  int rounds = 0;
  bool same_text = true;
  const std::string load_before = load_now();
  for (auto _ : bench) {
    for (int round = 0; round < bench_rounds(); ++round) {
      engine::EngineResult<std::string> sized_text, whole_text;
      const auto run_sized = [&] {
        const Timed t = timed(*engine, [&] { sized_text = engine->transcribe_take(take, nullptr, nullptr); });
        sized.wall_ms += t.wall_ms;
        sized.cpu_ms += t.cpu_ms;
        sized.encode_ms += t.encode_ms;
      };
      const auto run_whole = [&] {
        const Timed t = timed(*engine, [&] { whole_text = engine->transcribe_with_progress(take, {}); });
        whole.wall_ms += t.wall_ms;
        whole.cpu_ms += t.cpu_ms;
        whole.encode_ms += t.encode_ms;
      };
      if (round % 2 == 0) {
        run_sized();
        run_whole();
      } else {
        run_whole();
        run_sized();
      }
      if (!sized_text || !whole_text) {
        bench.SkipWithError("a pass failed");
        return;
      }
      same_text = same_text && words_of(*sized_text) == words_of(*whole_text);
      ++rounds;
    }
    bench.SetIterationTime(sized.cpu_ms / rounds / 1000.0);
  }
  const double n = rounds;
  const std::string loads = load_before + " -> " + load_now();
  report_row("5 s take, encoder sized", sized.cpu_ms / n, sized.wall_ms / n,
             "encoder " + std::to_string(static_cast<int>(sized.encode_ms / n)) + " ms");
  report_row("5 s take, whole window", whole.cpu_ms / n, whole.wall_ms / n,
             "encoder " + std::to_string(static_cast<int>(whole.encode_ms / n)) + " ms");
  char ratios[160];
  std::snprintf(ratios, sizeof ratios, "sized / whole: cpu %.2f, wall %.2f, %s, %s", sized.cpu_ms / whole.cpu_ms,
                sized.wall_ms / whole.wall_ms, same_text ? "same words" : "other words", loads.c_str());
  std::printf("%s\n", ratios);
  bench.counters["sized_cpu_ms"] = sized.cpu_ms / n;
  bench.counters["whole_cpu_ms"] = whole.cpu_ms / n;
  bench.counters["sized_ms"] = sized.wall_ms / n;
  bench.counters["whole_ms"] = whole.wall_ms / n;
  bench.counters["cpu_ratio"] = sized.cpu_ms / whole.cpu_ms;
  bench.counters["same_text"] = same_text ? 1 : 0;
}
BENCHMARK(BM_SizedEncoder)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// A take recorded in real time: each window goes to the engine when speech has been heard past its
// end, as the take's preparation hands it over, and the stop comes after the microphone's 400 ms
// tail. Timed from the stop to the text; the processor time after the stop and during the take.
struct LongTakeRun {
  double stop_ms = 0;
  double stop_cpu_ms = 0;
  double recording_cpu_ms = 0;
  bool ok = false;
};

LongTakeRun record_and_stop(const WhisperEngine& engine, const std::vector<float>& take) {
  const auto recording = Clock::now();
  const double cpu_at_start = processor_ms(RUSAGE_SELF);
  auto ahead = std::make_shared<engine::TakeAhead>();
  const std::vector<ChunkWindow> windows = chunk_windows(take.size());
  for (std::size_t k = 0; k + 1 < windows.size(); ++k) {
    const ChunkWindow& window = windows[k];
    // Heard past its end: the next 10 ms frame of speech, read by the preparation's next pass.
    std::this_thread::sleep_until(recording + std::chrono::milliseconds(window.end * 1000 / kSampleRate + 110));
    engine.recognise_window_ahead(ahead, k,
                                  {take.begin() + static_cast<std::ptrdiff_t>(window.begin),
                                   take.begin() + static_cast<std::ptrdiff_t>(window.end)});
  }
  std::this_thread::sleep_until(recording + std::chrono::milliseconds(take.size() * 1000 / kSampleRate + 400));
  LongTakeRun run;
  const double cpu_at_stop = processor_ms(RUSAGE_SELF);
  run.recording_cpu_ms = cpu_at_stop - cpu_at_start;
  const auto stop = Clock::now();
  run.ok = engine.transcribe_take(take, ahead.get(), nullptr).has_value();
  run.stop_ms = ms_since(stop);
  run.stop_cpu_ms = processor_ms(RUSAGE_SELF) - cpu_at_stop;
  ahead->drop();
  return run;
}

// A 60 s take's stop -> text against a 30 s take's, both recorded in real time, taking turns.
// Goal: the 60 s take at most 1.2 times the 30 s take's wait.
void BM_LongTakeStop(benchmark::State& bench) {
  quiet_log();
  auto engine = bench_engine(bench);
  if (!engine) return;
  const std::vector<float> long_take = take_of(60.0);
  const std::vector<float> one_window = take_of(30.0);
  LongTakeRun long_total, short_total;
  int rounds = 0;
  const std::string load_before = load_now();
  const auto add = [](LongTakeRun& total, const LongTakeRun& run) {
    total.stop_ms += run.stop_ms;
    total.stop_cpu_ms += run.stop_cpu_ms;
    total.recording_cpu_ms += run.recording_cpu_ms;
  };
  for (auto _ : bench) {
    for (int round = 0; round < bench_rounds(); ++round) {
      const bool long_first = round % 2 == 0;
      const LongTakeRun first = record_and_stop(*engine, long_first ? long_take : one_window);
      const LongTakeRun second = record_and_stop(*engine, long_first ? one_window : long_take);
      if (!first.ok || !second.ok) {
        bench.SkipWithError("a take failed");
        return;
      }
      add(long_total, long_first ? first : second);
      add(short_total, long_first ? second : first);
      ++rounds;
    }
    bench.SetIterationTime(long_total.stop_cpu_ms / rounds / 1000.0);
  }
  const double n = rounds;
  char during[96];
  std::snprintf(during, sizeof during, "while recording: cpu %.2f s", seconds(long_total.recording_cpu_ms / n));
  report_row("60 s take, stop -> text", long_total.stop_cpu_ms / n, long_total.stop_ms / n, during);
  std::snprintf(during, sizeof during, "while recording: cpu %.2f s", seconds(short_total.recording_cpu_ms / n));
  report_row("30 s take, stop -> text", short_total.stop_cpu_ms / n, short_total.stop_ms / n, during);
  std::printf("60 s / 30 s: cpu %.2f, wall %.2f, %s -> %s\n", long_total.stop_cpu_ms / short_total.stop_cpu_ms,
              long_total.stop_ms / short_total.stop_ms, load_before.c_str(), load_now().c_str());
  bench.counters["long_stop_ms"] = long_total.stop_ms / n;
  bench.counters["short_stop_ms"] = short_total.stop_ms / n;
  bench.counters["long_stop_cpu_ms"] = long_total.stop_cpu_ms / n;
  bench.counters["short_stop_cpu_ms"] = short_total.stop_cpu_ms / n;
  bench.counters["ratio"] = long_total.stop_ms / short_total.stop_ms;
}
BENCHMARK(BM_LongTakeStop)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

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

// A take with "auto", recorded in real time: once it has heard three seconds of speech, those go
// to the engine, as the take's preparation hands them over, and the take's recognition is timed
// from the end of the microphone's 400 ms tail after the stop, like the other rows.
std::optional<double> take_with_detection_ahead_ms(const WhisperEngine& engine, const std::vector<float>& take) {
  const auto recording = Clock::now();
  const auto heard = std::chrono::milliseconds(kLanguageSpeechSamples * 1000 / kSampleRate);
  const auto taken = std::chrono::milliseconds(take.size() * 1000 / kSampleRate + 400);
  auto ahead = std::make_shared<engine::TakeAhead>();
  std::this_thread::sleep_until(recording + heard);
  engine.detect_language_ahead(ahead,
                               {take.begin(), take.begin() + static_cast<std::ptrdiff_t>(kLanguageSpeechSamples)});
  std::this_thread::sleep_until(recording + taken);
  const auto stop = Clock::now();
  if (!engine.transcribe_take(take, ahead.get(), nullptr)) return std::nullopt;
  return ms_since(stop);
}

// A 5 s take with "auto" next to a fixed language; every take finds its own language.
// auto_own: the take's recognition finds it itself (a take too short to hand three seconds over);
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
  double fixed_ms = 0, own_ms = 0, ahead_ms = 0;
  int rounds = 0;
  for (auto _ : bench) {
    for (int round = 0; round < bench_rounds(); ++round) {
      engine->set_language("en");
      auto start = Clock::now();
      const bool fixed_ok = engine->transcribe_take(take, nullptr, nullptr).has_value();
      fixed_ms += ms_since(start);
      engine->set_language("auto");
      start = Clock::now();
      const bool own_ok = engine->transcribe_take(take, nullptr, nullptr).has_value();
      own_ms += ms_since(start);
      const std::optional<double> ahead = take_with_detection_ahead_ms(*engine, take);
      if (!fixed_ok || !own_ok || !ahead) {
        bench.SkipWithError("a pass failed");
        return;
      }
      ahead_ms += *ahead;
      ++rounds;
    }
    bench.SetIterationTime(own_ms / rounds / 1000.0);
  }
  bench.counters["fixed_ms"] = fixed_ms / rounds;
  bench.counters["auto_own_ms"] = own_ms / rounds;
  bench.counters["auto_own_ratio"] = own_ms / fixed_ms;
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
  LoadedOptions loaded{
      options, adopt_context(whisper_init_from_file_with_params_no_state(options.model.c_str(), context_params)),
      nullptr};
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
  compare_options(
      bench, {{"f16", {model_path(), kFlashAttention, threads}}, {"quantized", {quantized, kFlashAttention, threads}}});
}
BENCHMARK(BM_QuantizedModel)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
}  // namespace ferrowhistle::whisper
