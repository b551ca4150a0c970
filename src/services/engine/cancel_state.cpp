/*
 * Keeps two separate cancels, one for a file import and one for a dictation take, in atomics that
 * different threads can set and poll. The import moves through a small state machine, and a
 * thread-local pointer tells recognition code which import, if any, its thread is working for.
 */
#include "services/engine/cancel_state.h"

namespace ferrowhistle::engine {
namespace {

// Set on the threads that work for a file import.
thread_local const CancelState* file_import_thread_mark = nullptr;

}  // namespace

bool CancelState::change_running_to(FileImportState next) {
  FileImportState expected = FileImportState::Running;
  // Both cancel and commit must start from Running, so only one of them can win. If the commit
  // comes first, a later cancel finds Finishing and returns false; if the cancel comes first, the
  // commit fails.
  return file_import_.compare_exchange_strong(expected, next, std::memory_order_acq_rel, std::memory_order_acquire);
}

void CancelState::begin_file_import() { file_import_.store(FileImportState::Running, std::memory_order_release); }

bool CancelState::request_file_import_cancel() { return change_running_to(FileImportState::CancelRequested); }

bool CancelState::commit_file_import() { return change_running_to(FileImportState::Finishing); }

FileImportState CancelState::end_file_import() {
  // Reading and resetting in one step means a cancel that lands just before the end still shows in
  // the returned state.
  return file_import_.exchange(FileImportState::Idle, std::memory_order_acq_rel);
}

FileImportState CancelState::file_import_state() const { return file_import_.load(std::memory_order_acquire); }

bool CancelState::file_import_cancel_requested() const {
  return file_import_state() == FileImportState::CancelRequested;
}

void CancelState::cancel_transcription() { transcription_cancelled_.store(true, std::memory_order_release); }

void CancelState::clear_transcription_cancel() { transcription_cancelled_.store(false); }

bool CancelState::transcription_cancelled() const { return transcription_cancelled_.load(std::memory_order_acquire); }

FileImportThreadMark::FileImportThreadMark(const CancelState& import_cancels) : previous_(file_import_thread_mark) {
  // Only the address is kept, so the CancelState must outlive this guard.
  file_import_thread_mark = &import_cancels;
}

// Puts back the earlier mark instead of null, so guards can nest. It must run on the thread that
// created the guard.
FileImportThreadMark::~FileImportThreadMark() { file_import_thread_mark = previous_; }

const CancelState* file_import_of_this_thread() { return file_import_thread_mark; }

bool file_import_cancelled_on_this_thread() {
  // An unmarked thread has null here and is never told to stop.
  const CancelState* import_cancels = file_import_thread_mark;
  return import_cancels != nullptr && import_cancels->file_import_cancel_requested();
}

}  // namespace ferrowhistle::engine
