#include "services/engine/cancel_state.h"

namespace ferrowhistle::engine {

std::atomic<FileImportState> file_import_state{FileImportState::Idle};
thread_local bool file_import_thread_mark = false;
std::atomic<bool> transcription_cancelled{false};

namespace {

bool change_running_to(FileImportState next) {
  FileImportState expected = FileImportState::Running;
  return file_import_state.compare_exchange_strong(expected, next, std::memory_order_acq_rel,
                                                   std::memory_order_acquire);
}

}  // namespace

void begin_file_import() { file_import_state.store(FileImportState::Running, std::memory_order_release); }

bool request_file_import_cancel() { return change_running_to(FileImportState::CancelRequested); }

bool commit_file_import() { return change_running_to(FileImportState::Finishing); }

FileImportState end_file_import() {
  return file_import_state.exchange(FileImportState::Idle, std::memory_order_acq_rel);
}

bool file_import_cancel_requested() {
  return file_import_state.load(std::memory_order_acquire) == FileImportState::CancelRequested;
}

bool file_import_cancelled_on_this_thread() { return file_import_thread_mark && file_import_cancel_requested(); }

}  // namespace ferrowhistle::engine
