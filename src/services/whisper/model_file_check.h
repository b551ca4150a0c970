#pragma once
// whisper.cpp accepts a model file that ends early (it warns and loads an empty or partial model,
// and the first pass then fails or kills the process), so the engine reads the file's layout
// itself before handing it over: header, mel filters, vocabulary and every tensor complete, and
// nothing after the last tensor.
#include <expected>
#include <filesystem>
#include <string>

namespace ferrowhistle::whisper {

// Nothing when the layout is whole; otherwise what is wrong with it.
std::expected<void, std::string> check_model_file(const std::filesystem::path& path);

}  // namespace ferrowhistle::whisper
