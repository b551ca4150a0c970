#pragma once
// The decisions every recognition pass makes before it calls the library: how many threads,
// which language, and what a failing call means.
#include <string>
#include <string_view>

namespace ferrowhistle::whisper {

enum class ThreadShare { All, AllButOne, Half };

// The processors recognition threads are counted from: the physical cores this process may run
// on, never more than the operating system reports as configured, at least 1.
unsigned recognition_processor_count();
// N, N - 1 or N / 2 of `processors`, at least 1.
int pass_thread_count(unsigned processors, ThreadShare share);

// "en" for English-only models; else the engine's language, or "auto" when it is blank.
std::string pass_language(bool multilingual, std::string_view engine_language);

// The text of a failed whisper_full_with_state call by its return code.
std::string whisper_failure_text(int code);

inline constexpr std::string_view kStateCreationFailure = "Failed to create a new whisper context.";

}  // namespace ferrowhistle::whisper
