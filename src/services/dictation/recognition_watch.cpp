/*
 * Runs one recognition on a detached thread and waits for it at most twice: up to the deadline,
 * then, once the engine has been asked to abandon it, up to the abandon wait. A future brings back
 * the answer or the exception, and the wait in which it becomes ready decides the reported end.
 */
#include "services/dictation/recognition_watch.h"

#include <pthread.h>

#include <future>
#include <thread>
#include <utility>

#include "core/log.h"

namespace ferrowhistle::dictation {
namespace {

constexpr log::Logger kLog{"ferrowhistle::commands::transcription"};

using RecognitionAnswer = engine::EngineResult<std::string>;

}  // namespace

WatchedRecognition recognise_within(std::shared_ptr<const engine::SpeechEngine> engine, RecognitionCall call,
                                    const RecognitionLimits& limits) {
  // The closure holds its own reference to the engine, so the engine stays alive for a thread that
  // is left behind.
  std::packaged_task<RecognitionAnswer()> task([engine, call = std::move(call)] { return call(*engine); });
  std::future<RecognitionAnswer> answer = task.get_future();
  // Detached: a thread whose engine never answers can be neither joined nor ended.
  std::thread([task = std::move(task)]() mutable {
    pthread_setname_np(pthread_self(), "take-recognise");
    task();
  }).detach();

  if (answer.wait_for(limits.deadline) == std::future_status::ready) return {RecognitionEnd::Answered, answer.get()};
  kLog.warn("The take's recognition ran past its deadline of {}s; asking the speech engine to abandon it",
            std::chrono::duration_cast<std::chrono::seconds>(limits.deadline).count());
  engine->abandon_calls();
  if (answer.wait_for(limits.abandon_wait) == std::future_status::ready) {
    try {
      // A result that arrives during this second wait is dropped, even a good one. An exception
      // from the call is rethrown by get() and only logged here.
      const RecognitionAnswer ended = answer.get();
      kLog.warn("The speech engine abandoned the take's recognition ({}); it goes on serving",
                ended ? "it had just ended" : ended.error());
    } catch (const std::exception& error) {
      kLog.warn("The speech engine abandoned the take's recognition ({}); it goes on serving", error.what());
    }
    // Pairs with abandon_calls before the engine is reported as usable; the stuck path returns
    // without it.
    engine->resume_calls();
    return {RecognitionEnd::Abandoned, std::unexpected(std::string("abandoned past its deadline"))};
  }
  kLog.error("The speech engine did not end the take's recognition {}s after it was asked to: it has stopped answering",
             std::chrono::duration_cast<std::chrono::seconds>(limits.abandon_wait).count());
  // Destroying a packaged_task's future does not block, so this returns while the thread may still
  // run.
  return {RecognitionEnd::Stuck, std::unexpected(std::string("the engine stopped answering"))};
}

}  // namespace ferrowhistle::dictation
