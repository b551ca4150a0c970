#pragma once
// Process-wide set-up of whisper.cpp and ggml, done once before the first model load.
namespace ferrowhistle::whisper {

// Routes the libraries' own log output into the program's log and registers ggml's back ends
// from the program's own back-end folder (the private prefix's, or else the program's folder;
// never the working folder). Safe to call from several threads; only the first call does the work.
void prepare_whisper_library();

// ggml also loads the library that GGML_BACKEND_PATH names: the program takes back ends from its
// own folder only, so it drops that variable. Call first thing in main, before any thread exists
// (it changes the environment).
void ignore_backend_path_variable();

}  // namespace ferrowhistle::whisper
