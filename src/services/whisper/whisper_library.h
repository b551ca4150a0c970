#pragma once
// Process-wide set-up of whisper.cpp and ggml, done once before the first model load.
namespace ferrowhistle::whisper {

// Routes the libraries' own log output into the program's log and registers ggml's back ends.
// Safe to call from several threads; only the first call does the work.
void prepare_whisper_library();

}  // namespace ferrowhistle::whisper
