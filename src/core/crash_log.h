#pragma once
// The crash log "ferrowhistle-crash.log" in the temporary folder: "PANIC at {}: {}" records from
// the panic hook (terminate handler and fatal signals) and "SETUP ERROR: {}" from the setup step.
// The temporary folder is shared with other users, who may have put something at that name first:
// the file is written only when it is a regular file of this user with a single link, otherwise
// the record goes to "ferrowhistle-crash.log" in the private folder (the log folder).
#include <cstdint>
#include <filesystem>
#include <source_location>
#include <string>
#include <string_view>

namespace ferrowhistle::crash_log {

// TEMP, else TMPDIR (each only when valid UTF-8; empty counts), else "/tmp"; joined as text.
std::string crash_log_path();
// "2026-03-01 09:15:02.250 UTC": fraction only when non-zero, with 3, 6 or 9 digits.
std::string format_panic_time(std::int64_t unix_seconds, std::uint32_t nanoseconds);
// "panicked at file:line:column" and, with a message, ":\n" and the message.
std::string panic_description(const std::source_location& where, std::string_view message);
// Appends one line (a newline is added) to the crash log; failures are ignored.
void append_record(std::string_view line);

// The folder of the per-user crash log used when the shared one cannot be trusted.
void set_private_folder(const std::filesystem::path& folder);

// Terminate handler plus SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT: each appends a panic record,
// prints it to standard error and lets the process die as it would have.
void install_panic_hook();

// A programming error: records it like any other panic and ends the process.
[[noreturn]] void panic(std::string_view message, std::source_location where = std::source_location::current());

}  // namespace ferrowhistle::crash_log
