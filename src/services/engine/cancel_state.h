#pragma once
// How the user's cancel reaches work already running: the file import's state, the mark of the
// threads that work for the import, and the flag that abandons a dictation take.
//
// Only a thread carrying the mark honours an import cancel, so a dictation recognising on
// another thread at the same moment is never cut short by it.
#include <atomic>
#include <cstdint>
#include <string_view>

namespace ferrowhistle::engine {

// What a cancelled import answers.
inline constexpr std::string_view kImportCancelledText = "Import cancelled.";

enum class FileImportState : std::uint8_t {
  Idle = 0,
  Running = 1,
  CancelRequested = 2,
  Finishing = 3,  // past the last point at which a cancel is honoured
};

// The process-wide import state. Checks read it with acquire ordering.
extern std::atomic<FileImportState> file_import_state;
// Set on the threads that work for a file import; false by default.
extern thread_local bool file_import_thread_mark;
// Set when the user abandons the current take; the next stop clears it.
extern std::atomic<bool> transcription_cancelled;

// Idle -> Running, when an import starts.
void begin_file_import();
// Running -> CancelRequested; whether a running import took the request.
bool request_file_import_cancel();
// Running -> Finishing; false when a cancel was requested first.
bool commit_file_import();
// Back to Idle when the import ends; gives the state it left.
FileImportState end_file_import();

bool file_import_cancel_requested();
// Whether recognition on the calling thread must stop for a cancelled import.
bool file_import_cancelled_on_this_thread();

// Marks the current thread as working for a file import for the guard's lifetime.
class FileImportThreadMark {
 public:
  FileImportThreadMark() : previous_(file_import_thread_mark) { file_import_thread_mark = true; }
  ~FileImportThreadMark() { file_import_thread_mark = previous_; }
  FileImportThreadMark(const FileImportThreadMark&) = delete;
  FileImportThreadMark& operator=(const FileImportThreadMark&) = delete;

 private:
  bool previous_;
};

}  // namespace ferrowhistle::engine
