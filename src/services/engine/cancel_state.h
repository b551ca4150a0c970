#pragma once
// How the user's cancel reaches work already running: the file import's state and the flag that
// abandons a dictation take, in one object built once and handed to the work it cancels.
//
// Only a thread carrying the import's mark honours its cancel, so a dictation recognising on
// another thread at the same moment is never cut short by it. The mark is the thread's own, so
// it stays a thread-local; it names the import's object, which the recognition then reads.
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

class CancelState {
 public:
  CancelState() = default;
  CancelState(const CancelState&) = delete;
  CancelState& operator=(const CancelState&) = delete;

  // Idle -> Running, when an import starts.
  void begin_file_import();
  // Running -> CancelRequested; whether a running import took the request.
  bool request_file_import_cancel();
  // Running -> Finishing; false when a cancel was requested first.
  bool commit_file_import();
  // Back to Idle when the import ends; gives the state it left.
  FileImportState end_file_import();
  // Read with acquire ordering.
  FileImportState file_import_state() const;
  bool file_import_cancel_requested() const;

  // Set when the user abandons the current take; the next stop clears it.
  void cancel_transcription();
  void clear_transcription_cancel();
  bool transcription_cancelled() const;

 private:
  bool change_running_to(FileImportState next);

  std::atomic<FileImportState> file_import_{FileImportState::Idle};
  std::atomic<bool> transcription_cancelled_{false};
};

// Marks the current thread as working for the import whose cancels are `import_cancels`, for the
// guard's lifetime.
class FileImportThreadMark {
 public:
  explicit FileImportThreadMark(const CancelState& import_cancels);
  ~FileImportThreadMark();
  FileImportThreadMark(const FileImportThreadMark&) = delete;
  FileImportThreadMark& operator=(const FileImportThreadMark&) = delete;

 private:
  const CancelState* previous_;
};

// The import the calling thread works for; none when it carries no mark.
const CancelState* file_import_of_this_thread();
// Whether recognition on the calling thread must stop for a cancelled import.
bool file_import_cancelled_on_this_thread();

}  // namespace ferrowhistle::engine
