/*
 * Runs one callable on a new pthread and blocks until it ends, turning pthread error codes and the
 * work's exceptions into the returned error text. The job sits on the caller's stack and is lent
 * to the thread by pointer, which holds because the join comes before the job is read or goes out
 * of scope.
 */
#include "shell/context_thread.h"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <optional>

namespace ferrowhistle::shell {
namespace {

struct ThreadJob {
  std::string name;
  std::function<void()> work;
  std::optional<std::string> failure;
};

void* run_job(void* argument) {
  auto* job = static_cast<ThreadJob*>(argument);
  pthread_setname_np(pthread_self(), job->name.c_str());
  // An exception that left a thread's start function would terminate the process.
  try {
    job->work();
  } catch (const std::exception& error) {
    job->failure = error.what();
  } catch (...) {
    job->failure = "unknown exception";
  }
  return nullptr;
}

}  // namespace

std::expected<void, std::string> run_on_thread(const std::string& name, std::size_t stack_bytes,
                                               std::function<void()> work) {
  // pthread_setname_np refuses a longer name outright instead of shortening it.
  ThreadJob job{name.substr(0, 15), std::move(work), std::nullopt};
  pthread_attr_t attributes;
  if (const int error = pthread_attr_init(&attributes); error != 0) return std::unexpected(std::strerror(error));
  int error = pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread{};
  // Skipped when the stack size was refused, so that first error is the one reported.
  if (error == 0) error = pthread_create(&thread, &attributes, run_job, &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) return std::unexpected(std::strerror(error));
  pthread_join(thread, nullptr);
  if (job.failure) return std::unexpected(*job.failure);
  return {};
}

}  // namespace ferrowhistle::shell
