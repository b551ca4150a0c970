// A press after the idle unload dropped the speech engine: `start_recording` through the
// dispatcher, as the shortcut's press reaches it, until the take's microphone records (the answer
// comes once it does), and until the model is loaded again. Wall time and the processor time of
// the whole process over the same span (the model load's threads included), each per press.
//
//   FW_BENCH_MODEL  a generated model of a real model's size (default: the test model); e.g.
//                   make_tiny_model --output big.bin --audio-layers 32 --audio-width 1280
//                   --audio-heads 20 --text-layers 4 --text-width 1280 --text-heads 20 --n-mels 128
//                   --n-vocab 51866
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "commands/areas.h"
#include "commands/dispatcher.h"
#include "commands/registry.h"
#include "core/task_runtime.h"
#include "platform/desktop.h"
#include "platform/desktop_facilities.h"
#include "services/app_state/app_state.h"
#include "services/audio/audio_capture.h"
#include "services/audio/microphone.h"
#include "services/dictation/dictation_state.h"
#include "services/dictation/take_capture.h"
#include "services/engine_init/engine_lifecycle.h"
#include "services/storage/open_database.h"
#include "services/whisper/gpu_probe.h"
#include "support/platform/memory_audio_input.h"
#include "support/platform/memory_clipboard.h"
#include "support/platform/memory_desktop_apps.h"
#include "support/platform/memory_desktop_services.h"
#include "support/platform/memory_shell.h"
#include "support/platform/memory_text_input.h"
#include "support/temp_folder.h"

namespace ferrowhistle {
namespace {

using Steady = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

// Measures how soon a take records, and how soon the engine is back, when the press finds no
// engine loaded. The application state, its areas and the dispatcher are built once over in-memory
// desktop parts. Each iteration then prepares, with the timer paused, an open microphone, an empty
// engine slot and the model to reload, before it dispatches the press and waits first for the
// answer and then for the engine. Both spans start at the press, so the loaded figures include the
// recording ones. The sums are divided by the number of presses at the end.
double process_cpu_ms() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  // Seconds and microseconds to milliseconds: 2 s and 500,000 µs give 2,000 + 500 = 2,500.
  const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + t.tv_usec / 1e3; };
  // User and system time of all the process's threads together, so it can exceed the wall time.
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void BM_PressAfterIdleUnload(benchmark::State& bench) {
  spdlog::set_level(spdlog::level::warn);
  const char* model_variable = std::getenv("FW_BENCH_MODEL");
  const std::string model = model_variable != nullptr ? model_variable : FW_TINY_MODEL_PATH;
  test::TempFolder folder;
  ::setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
  ::setenv(whisper::kDisableGpuVariable, "1", 1);

  // Created after the environment is set, so what reads those variables from here on sees the
  // temporary folder and the disabled GPU.
  auto state = AppState::create();
  TaskRuntime runtime{2, 2};
  platform::MemoryShell shell;
  platform::MemoryAccessibility accessibility;
  platform::MemoryDesktopApps apps;
  platform::MemoryClipboard clipboard;
  platform::MemoryFields fields;
  platform::MemoryInputEvents input;
  platform::MemoryKeyboard keys{runtime.clock(), apps, clipboard, fields, input};
  platform::MemoryAudioHost host;
  // Holds pointers to the parts above, which are declared earlier and so outlive it.
  platform::Desktop desktop{shell, {.accessibility = &accessibility, .clipboard = &clipboard, .keys = &keys}};
  commands::Areas areas{*state, desktop, runtime};
  commands::Dispatcher dispatcher{commands::CommandContext{*state, areas, runtime}, commands::build_command_registry()};
  if (!areas.library().ensure(folder.path() / "db")) {
    bench.SkipWithError("no database");
    return;
  }
  auto& recording = areas.dictation().recording;
  // Opens a capture on a new in-memory device. The capture thread gets the take's own is_recording
  // and audio_buffer, so both sides work on the same state.
  const auto open_microphone = [&] {
    auto capture = audio::launch_capture_thread(
        audio::CaptureOpening{host.add_device({}), {48000, 1}, platform::SampleFormat::F32, "Memory Microphone", {}},
        recording.is_recording, recording.audio_buffer);
    if (capture) *areas.microphone().lock_capture() = std::move(*capture);
    // Moving the value out does not empty capture, so this still tells whether the opening worked.
    return capture.has_value();
  };
  // Sends the command and blocks until its answer arrives; there is no time limit.
  const auto press = [&] {
    // Shared, because a promise cannot be copied while the callback holding it may be; the
    // callback's own reference also keeps it alive.
    auto answered = std::make_shared<std::promise<commands::CommandAnswer>>();
    auto future = answered->get_future();
    dispatcher.dispatch(commands::CommandCall{"start_recording", commands::CallPayload(nlohmann::json::object()),
                                              [answered](commands::CommandAnswer a) { answered->set_value(a); }});
    return future.get().ok;
  };

  double recording_wall = 0, recording_cpu = 0, loaded_wall = 0, loaded_cpu = 0;
  std::int64_t presses = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    // Looks first, since the microphone may still be open from the previous round. The lock is a
    // temporary gone by the end of this line, so open_microphone can take it again.
    const bool opened = areas.microphone().lock_capture()->has_value();
    if (!opened && !open_microphone()) {
      bench.SkipWithError("no microphone");
      return;
    }
    state->engine->set(nullptr);  // dropped by the idle unload
    // Says which model to bring back. The wait below ends only once an engine is set again.
    areas.engine_life().engine_reload.set({model, "general", "en"});
    bench.ResumeTiming();

    const auto began = Steady::now();
    const double cpu_began = process_cpu_ms();
    if (!press()) {
      bench.SkipWithError("the take did not start");
      return;
    }
    const auto recording_at = Steady::now();
    const double cpu_recording = process_cpu_ms();
    while (!state->engine->get()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The load's last steps are done once its lock is let go.
    { const std::lock_guard loaded(areas.engine_life().engine_load_lock); }
    // The engine is polled every millisecond, so this moment may be about that much late.
    const auto loaded_at = Steady::now();
    const double cpu_loaded = process_cpu_ms();

    bench.PauseTiming();
    recording_wall += Ms(recording_at - began).count();
    recording_cpu += cpu_recording - cpu_began;
    // Counted from the press, not from the recording: an answer at 40 ms and an engine at 900 ms
    // add 40 and 900.
    loaded_wall += Ms(loaded_at - began).count();
    loaded_cpu += cpu_loaded - cpu_began;
    ++presses;
    // Ends this take's hold on the microphone outside the timed part, so the next press starts a
    // new take.
    dictation::release_microphone(recording, areas.microphone());
    bench.ResumeTiming();
  }
  // Average per press, or 0 when none was completed.
  const auto each = [presses](double total) { return benchmark::Counter(presses > 0 ? total / presses : 0.0); };
  bench.counters["recording_wall_ms"] = each(recording_wall);
  bench.counters["recording_cpu_ms"] = each(recording_cpu);
  bench.counters["loaded_wall_ms"] = each(loaded_wall);
  bench.counters["loaded_cpu_ms"] = each(loaded_cpu);
  // Stopped while the state, areas and desktop parts its tasks may use still exist.
  runtime.stop();
  *areas.microphone().lock_capture() = std::nullopt;
}
// A fixed count, as each press loads a whole model; otherwise the library would choose the number
// of iterations itself.
BENCHMARK(BM_PressAfterIdleUnload)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace ferrowhistle
