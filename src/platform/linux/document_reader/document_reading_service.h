#pragma once
// The document reading helper's side: it limits its own memory and processor time, opens one
// file with the system readers and answers the program's requests until its input ends.
#include <cstdint>
#include <filesystem>
#include <istream>
#include <ostream>
#include <string_view>

namespace ferrowhistle::platform {

// Limits this process: address space (not in a sanitizer build), processor seconds, no files
// written, no core dumps. False when the system refuses.
bool limit_this_process(std::uint64_t memory_bytes, unsigned cpu_seconds);

// Opens the file as kind ("pdf" or "picture") and answers the requests read from in on out.
void serve_document_reading(std::string_view kind, const std::filesystem::path& path, std::istream& in,
                            std::ostream& out);

}  // namespace ferrowhistle::platform
